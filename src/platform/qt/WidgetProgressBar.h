#pragma once
// The engine's progress bar drawn as a widget's width: the widget is the bar. The width the
// engine sets is kept as given, since the engine adds to it; what is drawn is clamped to the
// frame, full above the full width. Below zero, where the engine's width goes in a set of 291
// pieces or more, the bar draws the share of the operation's bytes copied so far instead. A
// screen reader reads the widget as a progress bar with the width drawn as its value.
//
// The engine lets no events run while it works, so a width is drawn by painting at once, a round
// trip to the display about as long as the copy of a 1420 KB piece, and by telling a screen
// reader there and then, a message on the accessibility bus. So the bar draws a change only when
// it changes what is drawn, and at most once every kRedrawInterval: a change held back is drawn by
// the next one after the interval, or when events run again. A full bar, the end of an operation,
// is drawn at once.
//
// Whether the user asked the running operation to stop is the window's to say, once the input
// waiting has reached it: the bar asks its poll at most once every kRedrawInterval, so that the
// engine's look after every chunk costs next to nothing, and holds a change back through the
// poll, so that the drawing keeps its pace.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ProgressBar.h"

class QTimer;
class QWidget;

namespace tovik {

class WidgetProgressBar : public ProgressBar {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Lets the events waiting run, the user's input among them, and says whether the user asked
  // the running operation to stop.
  using Poll = std::function<bool()>;
  // Fast enough for the eye, and for a screen reader to follow.
  static constexpr std::chrono::milliseconds kRedrawInterval{40};

  // `bar` is not owned; it outlives this object (both belong to one window). `clock` paces the
  // drawing and the poll; without a poll the bar is never interrupted.
  WidgetProgressBar(QWidget& bar, int fullWidth, Clock clock, Poll poll = {});
  ~WidgetProgressBar() override;
  WidgetProgressBar(const WidgetProgressBar&) = delete;
  WidgetProgressBar& operator=(const WidgetProgressBar&) = delete;

  float Width() const override { return width_; }
  void SetWidth(float width) override;
  void BytesCopied(std::int64_t total) override;

  // The bytes the coming operation copies in all are the share drawn below zero.
  void Expect(std::int64_t totalBytes, std::int64_t pieceBytes, std::int64_t pieces) override;

  // Once the poll said yes, always. Only the bar's own thread polls; the workers of a long
  // operation read what it last said.
  bool Interrupted() const override;

 private:
  // The width in whole pixels that the bar should show now.
  int Wanted() const;
  // Draws what is wanted, now or once the interval has passed.
  void Show();
  void Draw(std::chrono::steady_clock::time_point now);

  QWidget& bar_;
  int fullWidth_;
  Clock clock_;
  Poll poll_;
  float width_;
  std::int64_t totalBytes_ = 0;
  std::int64_t bytesCopied_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastDrawn_;
  // Draws a change held back when events run next.
  std::unique_ptr<QTimer> heldBack_;
  mutable std::optional<std::chrono::steady_clock::time_point> lastPolled_;
  mutable std::atomic<bool> stopAsked_ = false;
};

}  // namespace tovik
