// A POSIX program's arguments and terminal are bytes already, as the program reads them; a
// request to stop is a signal.

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "HostProcess.h"

namespace tovik {

namespace {
// The signal that asked the running operation to stop; 0 while none has. Atomic, so that the
// workers of a long operation see it as soon as the thread the signal came to has noted it.
std::atomic<int> interruption = 0;
static_assert(std::atomic<int>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// Notes the signal and no more (nothing else is safe in a handler); a second one takes its
// default course and ends the program at once.
extern "C" void Note_Interruption(int signal) {
  interruption = signal;
  std::signal(signal, SIG_DFL);
}
}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void UseUtf8Console() {}

void UseCallersConsole() {}

std::string AccountHome() {
  const passwd* account = ::getpwuid(::getuid());
  return account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "";
}

void CatchInterrupts() {
  for (const int signal : {SIGINT, SIGTERM}) std::signal(signal, Note_Interruption);
}

bool Interrupted() { return interruption != 0; }

void EndIfInterrupted() {
  const int signal = interruption;
  if (signal == 0) return;
  std::fflush(nullptr);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace tovik
