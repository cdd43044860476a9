// A Windows program's arguments and console in UTF-8: the wide command line read again, and the
// console switched to UTF-8 for what the program prints; a request to stop is one of the
// console's control events.

#include <windows.h>
// After windows.h, which they need.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <memory>

#include "HostProcess.h"
#include "WidePaths.h"

namespace tovik {

namespace {
// STATUS_CONTROL_C_EXIT: how Windows ends a program that Ctrl-C stops, and what cmd shows then.
constexpr UINT kControlCExit = 0xC000013A;

// Control events noted; the console calls the handler on a thread of its own.
std::atomic<int> interruptions = 0;

BOOL WINAPI Note_Interruption(DWORD event) {
  if (interruptions.fetch_add(1) > 0) ::ExitProcess(kControlCExit);  // the second one
  // Ctrl-C and Ctrl-Break leave the program running; a closed console, a logoff or a shutdown
  // end it once the handler returns, so the handler waits while the operation cleans up and
  // EndIfInterrupted ends the program (Windows ends it anyway after a few seconds).
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) ::Sleep(INFINITE);
  return TRUE;
}
}  // namespace

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<LPWSTR, decltype(&::LocalFree)> wide(
      ::CommandLineToArgvW(::GetCommandLineW(), &count), &::LocalFree);
  if (!wide || count != argc) return {argv, argv + argc};
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) arguments.push_back(windows::Utf8(wide.get()[i]));
  return arguments;
}

void UseUtf8Console() {
  ::SetConsoleOutputCP(CP_UTF8);
  // Line feeds as written, on a console and in a file alike, as on every other host.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The progress line clears what a longer line left behind with a terminal's escape.
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(error, &mode) != 0)
    ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void UseCallersConsole() {
  // Output that already goes somewhere (a file, a pipe) stays there.
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if ((out == nullptr || out == INVALID_HANDLE_VALUE) &&
      ::AttachConsole(ATTACH_PARENT_PROCESS) != 0) {
    FILE* ignored = nullptr;
    ::freopen_s(&ignored, "CONOUT$", "w", stdout);
    ::freopen_s(&ignored, "CONOUT$", "w", stderr);
  }
  UseUtf8Console();
}

std::string AccountHome() { return {}; }

void CatchInterrupts() { ::SetConsoleCtrlHandler(Note_Interruption, TRUE); }

bool Interrupted() { return interruptions != 0; }

void EndIfInterrupted() {
  if (interruptions == 0) return;
  std::fflush(nullptr);
  ::ExitProcess(kControlCExit);
}

}  // namespace tovik
