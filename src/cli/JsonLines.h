#pragma once
// kvx --json: the console UI services for programs. Each line on stdout is one JSON object:
// progress events while the work runs, at most ten a second, and one result object, the last
// line, with what was written and what the human output would have said. README.md ("Output for
// programs") gives the schema, which stays stable.

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "MessageBoxes.h"
#include "ProgressBar.h"

namespace tovik::cli {

// `text` as a JSON string, quotes included: quotes, backslashes and control characters escaped,
// UTF-8 as it is, and each byte that is not part of UTF-8 (a Linux file name may hold any) as
// \ufffd, so that every line is valid JSON.
std::string Json_Text(std::string_view text);

class JsonProgress : public ProgressBar {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Writes to `out`; `clock` paces the events (steady_clock's, but for tests).
  explicit JsonProgress(std::ostream& out, Clock clock = std::chrono::steady_clock::now);

  float Width() const override { return width_; }
  void SetWidth(float width) override { width_ = width; }
  void Expect(std::int64_t totalBytes, std::int64_t pieceBytes, std::int64_t pieces) override;
  // {"event":"progress","bytes":N,"total":N,"piece":N,"pieces":N}, unless one was written less
  // than a tenth of a second before; total and pieces are null while unknown.
  void BytesCopied(std::int64_t total) override;
  bool Interrupted() const override;

 private:
  std::ostream& out_;
  Clock clock_;
  std::int64_t totalBytes_ = 0;
  std::int64_t pieceBytes_ = 1;
  std::int64_t pieces_ = 0;
  float width_ = 1.0F;
  std::chrono::steady_clock::time_point last_{};
  bool shown_ = false;  // an event was written
};

// Message boxes kept for the result: each text in `messages`, in order. The one question (make
// the missing target?) is answered by `makeFolder`, never asked: a program is at the terminal.
class JsonBoxes : public MessageBoxes {
 public:
  JsonBoxes(std::vector<std::string>& messages, bool makeFolder);
  Answer MsgBox(const std::string& text, const std::string& title, Icon icon,
                Buttons buttons) override;

 private:
  std::vector<std::string>& messages_;
  bool makeFolder_;
};

// What a command ended with, for its result object.
struct Json_Result {
  int code = 0;                       // kvx's exit status
  std::vector<std::string> written;   // files written, as paths
  std::vector<std::string> lines;     // what kvx prints on stdout without --json
  std::vector<std::string> messages;  // what it prints on stderr, without "kvx: "
  std::string message;                // why it failed or refused; "" when it did not
};

// {"event":"result","ok":B,"code":N,"written":[...],"lines":[...],"messages":[...],
// "message":"..."}
std::string Result_Line(const Json_Result& result);

}  // namespace tovik::cli
