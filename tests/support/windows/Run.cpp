// Runs a program as Windows' command interpreter would: CreateProcessW with a command line quoted
// as the C runtime reads it back, standard output and error into files read once it ended.

#include "Run.h"

#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "windows/WidePaths.h"

namespace tovik::test {

namespace {

using windows::Utf8;
using windows::Wide;

// One argument as CommandLineToArgvW reads it back: quoted when it holds a blank or a quote,
// backslashes doubled only before a quote.
std::wstring Quoted(const std::wstring& argument) {
  // An empty argument is quoted as well, since a bare nothing between two spaces would vanish from
  // the command line and shift the arguments after it.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const auto c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote, n
    // of them become 2n+1, the odd one escaping the quote: a\"b gets three. Before anything else
    // they stay as they were.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// Owns one handle that the child receives, and closes this process's copy of it. Copying is ruled
// out because two owners would close the same handle twice.
class Inherited {
 public:
  explicit Inherited(HANDLE handle) : handle_(handle) {
    if (handle_ == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot make a standard handle");
  }
  ~Inherited() { ::CloseHandle(handle_); }
  Inherited(const Inherited&) = delete;
  Inherited& operator=(const Inherited&) = delete;
  HANDLE Get() const { return handle_; }

  // Everything the child wrote into this file.
  std::string Text() const {
    // The child's handle shares its file position with this one, so the position stands after the
    // last write and must go back to the start. Call this only once the child has ended, or the
    // move would shift where it writes next.
    std::string text;
    ::SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(handle_, chunk, sizeof chunk, &got, nullptr) != 0 && got > 0)
      text.append(chunk, got);
    return text;
  }

 private:
  HANDLE handle_;
};

SECURITY_ATTRIBUTES Inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// GetTempFileNameW already creates the file to reserve its name, hence CREATE_ALWAYS to open over
// it. The file disappears when its last handle closes. A failure comes back as
// INVALID_HANDLE_VALUE, which Inherited turns into an exception.
HANDLE Capture() {
  wchar_t folder[MAX_PATH + 1];
  wchar_t name[MAX_PATH + 1];
  ::GetTempPathW(MAX_PATH, folder);
  ::GetTempFileNameW(folder, L"run", 0, name);
  auto inherit = Inheritable();
  return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

// Each program gets a process group of its own, which the console's Ctrl-Break reaches alone.
struct StartedProgram::Running {
  Running()
      : nothing(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr)),
        out(Capture()),
        err(Capture()) {}

  // Must stay ahead of the handles: members are initialised in this order, and opening NUL reads
  // it.
  SECURITY_ATTRIBUTES inherit = Inheritable();
  Inherited nothing;
  Inherited out;
  Inherited err;
  PROCESS_INFORMATION process{};
  bool ended = false;
};

StartedProgram::StartedProgram(const std::string& folder, const std::vector<std::string>& command)
    : running_(std::make_unique<Running>()) {
  std::wstring line;
  for (const auto& word : command) line += (line.empty() ? L"" : L" ") + Quoted(Wide(word));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = running_->nothing.Get();
  startup.hStdOutput = running_->out.Get();
  startup.hStdError = running_->err.Get();
  const auto where = Wide(folder);
  // Wine now and then fails to start a process while many tests start theirs at once: a start is
  // tried again before it counts as the program's failure to start.
  constexpr DWORD kStarts = 3;
  for (DWORD start = 1;; ++start) {
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                         CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP, nullptr, where.c_str(),
                         &startup, &running_->process) != 0)
      break;
    const auto error = ::GetLastError();
    if (start == kStarts)
      throw std::runtime_error("cannot start " + Utf8(line) + " (error " + std::to_string(error) +
                               ")");
    ::Sleep(100 * start);
  }
}

StartedProgram::~StartedProgram() {
  // Without an earlier Wait() the program may still be running, and TerminateProcess returns
  // before it is gone, so the wait follows.
  if (!running_->ended) {
    Kill();
    ::WaitForSingleObject(running_->process.hProcess, INFINITE);
  }
  ::CloseHandle(running_->process.hThread);
  ::CloseHandle(running_->process.hProcess);
}

void StartedProgram::Kill() const {
  ::TerminateProcess(running_->process.hProcess, static_cast<UINT>(KilledStatus()));
}

bool StartedProgram::Interrupt(int /*signal*/) const {
  return ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, running_->process.dwProcessId) != 0;
}

Outcome StartedProgram::Wait() {
  ::WaitForSingleObject(running_->process.hProcess, INFINITE);
  running_->ended = true;
  DWORD code = 0;
  ::GetExitCodeProcess(running_->process.hProcess, &code);
  // A code above INT_MAX turns negative: 0xC000013A becomes -1073741510, the same conversion
  // InterruptedStatus() makes, so the two compare equal.
  return {static_cast<int>(code), running_->out.Text(), running_->err.Text()};
}

int KilledStatus() { return 1; }

int InterruptedStatus(int /*signal*/) { return static_cast<int>(STATUS_CONTROL_C_EXIT); }

Outcome RunProgram(const std::string& folder, const std::vector<std::string>& command) {
  try {
    return StartedProgram(folder, command).Wait();
  } catch (const std::runtime_error& refused) {
    // A failed start becomes an outcome with status 127 and the reason as error text, so callers
    // need not catch it.
    return {127, {}, std::string(refused.what()) + "\n"};
  }
}

std::vector<std::string> WithoutDisplay(const std::vector<std::string>& command) { return command; }

bool HasPeerTools() { return false; }

bool HasTerminals() { return false; }

Outcome RunProgramOnTerminal(const std::string& /*folder*/,
                             const std::vector<std::string>& /*command*/,
                             const std::string& /*input*/) {
  throw std::logic_error("Windows has no pseudo-terminals");
}

// Callers look at HasTerminals() first.
struct ProgramOnTerminal::Terminal {};

ProgramOnTerminal::ProgramOnTerminal(const std::string& /*folder*/,
                                     const std::vector<std::string>& /*command*/) {
  throw std::logic_error("Windows has no pseudo-terminals");
}

ProgramOnTerminal::~ProgramOnTerminal() = default;

// The constructor throws every time, so no object exists to call this or the members after it.
bool ProgramOnTerminal::ReadUntil(const std::string& /*text*/) { return false; }

void ProgramOnTerminal::Type(const std::string& /*input*/) const {}

void ProgramOnTerminal::Signal(int /*signal*/) const {}

Outcome ProgramOnTerminal::Finish() { return {}; }

}  // namespace tovik::test
