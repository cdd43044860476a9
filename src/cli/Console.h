#pragma once
// The engine's UI services on a terminal. A message box becomes a line on stderr prefixed
// "kvx: "; the one question (make the missing target folder?) is answered by --make-folder, asked
// on the terminal when stdin is one, and answered No otherwise, so that a script never hangs on
// it. The progress bar becomes a line on stderr that moves with the bytes copied.

#include <chrono>
#include <cstdint>
#include <string>

#include "MessageBoxes.h"
#include "ProgressBar.h"

namespace tovik::cli {

bool IsTerminal(int fd);
// Writes "kvx: " + text as one line on stderr.
void Say(const std::string& text);

class ConsoleProgress : public ProgressBar {
 public:
  // `shown` false keeps the line off (-q, or stderr not a terminal).
  explicit ConsoleProgress(bool shown);
  // Ends the line, so that whatever is printed next starts on a line of its own.
  ~ConsoleProgress() override;
  ConsoleProgress(const ConsoleProgress&) = delete;
  ConsoleProgress& operator=(const ConsoleProgress&) = delete;

  float Width() const override { return width_; }
  void SetWidth(float width) override { width_ = width; }
  void BytesCopied(std::int64_t total) override;
  bool Interrupted() const override;

  // `pieceBytes`, the size of every piece but the last, tells which piece the bytes copied so far
  // are in.
  void Expect(std::int64_t totalBytes, std::int64_t pieceBytes, std::int64_t pieces) override;

  bool Shown() const { return shown_; }
  // Ends the line if one is drawn; called before any other text goes to stderr.
  void BreakLine();

 private:
  bool shown_;
  std::int64_t totalBytes_ = 1;
  std::int64_t pieceBytes_ = 1;
  std::int64_t pieces_ = 1;
  float width_ = 1.0F;
  bool lineOpen_ = false;
  std::string lastLine_;
  std::chrono::steady_clock::time_point start_;
};

class ConsoleBoxes : public MessageBoxes {
 public:
  ConsoleBoxes(ConsoleProgress& progress, bool makeFolder, bool quiet);

  Answer MsgBox(const std::string& text, const std::string& title, Icon icon,
                Buttons buttons) override;

 private:
  Answer Ask(const std::string& text, Buttons buttons);

  ConsoleProgress& progress_;
  bool makeFolder_;
  bool quiet_;
};

}  // namespace tovik::cli
