#include "Console.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "HostProcess.h"

namespace tovik::cli {

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

bool ConsoleProgress::Interrupted() const { return tovik::Interrupted(); }

void Say(const std::string& text) { std::cerr << "kvx: " << text << '\n' << std::flush; }

ConsoleProgress::ConsoleProgress(bool shown) : shown_(shown) {}

void ConsoleProgress::Expect(std::int64_t totalBytes, std::int64_t pieceBytes,
                             std::int64_t pieces) {
  totalBytes_ = totalBytes;
  pieceBytes_ = std::max<std::int64_t>(pieceBytes, 1);
  pieces_ = pieces;
  start_ = std::chrono::steady_clock::now();
}

ConsoleProgress::~ConsoleProgress() { BreakLine(); }

void ConsoleProgress::BytesCopied(std::int64_t total) {
  if (!shown_) return;
  // Of standard input, neither the bytes nor the pieces are known before its end.
  const bool known = totalBytes_ > 0;
  const auto percent = known ? total * 100 / totalBytes_ : 0;
  // The piece that the last byte copied belongs to; a piece just finished still counts as its own.
  auto piece = total == 0 ? 1 : (total - 1) / pieceBytes_ + 1;
  if (known) piece = std::min(pieces_, piece);
  char key[64];
  if (known)
    std::snprintf(key, sizeof key, "%3lld%%  piece %lld of %lld", static_cast<long long>(percent),
                  static_cast<long long>(piece), static_cast<long long>(pieces_));
  else
    std::snprintf(key, sizeof key, "piece %lld", static_cast<long long>(piece));
  // Redrawn only when the percentage or the piece moves: a split into tiny pieces copies many
  // times a second, and the terminal need not see each one.
  if (lastLine_ == key) return;
  lastLine_ = key;

  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start_;
  const double mib = static_cast<double>(total) / (1024.0 * 1024.0);
  const double rate = elapsed.count() > 0 ? mib / elapsed.count() : 0.0;
  // "\r" returns to the start of the line, "\033[K" clears what a longer line left behind.
  if (known)
    std::fprintf(stderr, "\r%3lld%%  %8.1f MiB/s  piece %lld of %lld\033[K",
                 static_cast<long long>(percent), rate, static_cast<long long>(piece),
                 static_cast<long long>(pieces_));
  else
    std::fprintf(stderr, "\r%8.1f MiB  %8.1f MiB/s  piece %lld\033[K", mib, rate,
                 static_cast<long long>(piece));
  std::fflush(stderr);
  lineOpen_ = true;
}

void ConsoleProgress::BreakLine() {
  if (!lineOpen_) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  lineOpen_ = false;
}

ConsoleBoxes::ConsoleBoxes(ConsoleProgress& progress, bool makeFolder, bool quiet)
    : progress_(progress), makeFolder_(makeFolder), quiet_(quiet) {}

Answer ConsoleBoxes::MsgBox(const std::string& text, const std::string& /*title*/, Icon icon,
                            Buttons buttons) {
  if (buttons != Buttons::Ok) return Ask(text, buttons);
  // A notice (the batch script's) is news only to a person; failures are always shown.
  if (icon == Icon::Information && quiet_) return Answer::Ok;
  progress_.BreakLine();
  Say(text);
  return Answer::Ok;
}

Answer ConsoleBoxes::Ask(const std::string& text, Buttons buttons) {
  // --make-folder answers the one question that defaults to yes, whether to make the target.
  if (makeFolder_ && buttons == Buttons::YesNo) return Answer::Yes;
  // Without a person to answer, the safe answer is No: nothing is created that was not asked for.
  if (!IsTerminal(STDIN_FILENO)) return Answer::No;
  progress_.BreakLine();
  std::cerr << "kvx: " << text << " [y/N] " << std::flush;
  std::string reply;
  if (!std::getline(std::cin, reply)) return Answer::No;
  return reply == "y" || reply == "Y" || reply == "yes" || reply == "Yes" ? Answer::Yes
                                                                          : Answer::No;
}

}  // namespace tovik::cli
