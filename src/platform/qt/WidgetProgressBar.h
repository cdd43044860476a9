#pragma once
// The engine's progress bar drawn as a widget's width: the widget is the bar. The width the
// engine sets is kept as given, since the engine adds to it; what is drawn is clamped to the
// frame, empty below 0 and full above the full width. A screen reader reads the widget as a
// progress bar with the width drawn as its value.

#include "ProgressBar.h"

class QWidget;

namespace tovik {

class WidgetProgressBar : public ProgressBar {
 public:
  // `bar` is not owned; it outlives this object (both belong to one window).
  WidgetProgressBar(QWidget& bar, int fullWidth);

  float Width() const override { return width_; }
  // Resizes and repaints the widget at once, without running events: the engine lets none run
  // while it works.
  void SetWidth(float width) override;

 private:
  QWidget& bar_;
  int fullWidth_;
  float width_;
};

}  // namespace tovik
