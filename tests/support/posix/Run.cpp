#include "Run.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <utility>

namespace tovik::test {

namespace {

std::vector<char*> Arguments(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// In the child: never returns.
[[noreturn]] void Exec(const std::string& folder, const std::vector<std::string>& command) {
  auto argv = Arguments(command);
  if (::chdir(folder.c_str()) == 0) ::execvp(argv[0], argv.data());
  ::_exit(127);
}

int Status(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const auto got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;  // end, or EIO once the terminal's last user is gone
    text.append(chunk, static_cast<std::size_t>(got));
  }
}

}  // namespace

StartedProgram::StartedProgram(const std::string& folder, const std::vector<std::string>& command)
    : out_(::memfd_create("kvx-out", 0)), err_(::memfd_create("kvx-err", 0)) {
  if (out_ < 0 || err_ < 0) throw std::runtime_error("memfd_create failed");
  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(out_, STDOUT_FILENO);
    ::dup2(err_, STDERR_FILENO);
    Exec(folder, command);
  }
}

StartedProgram::~StartedProgram() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    Status(child_);
  }
  ::close(out_);
  ::close(err_);
}

void StartedProgram::Signal(int signal) const { ::kill(child_, signal); }

Outcome StartedProgram::Wait() {
  Outcome outcome;
  outcome.code = Status(std::exchange(child_, -1));
  for (const auto& [fd, text] : {std::pair{out_, &outcome.out}, std::pair{err_, &outcome.err}}) {
    ::lseek(fd, 0, SEEK_SET);
    *text = ReadAll(fd);
  }
  return outcome;
}

Outcome RunProgram(const std::string& folder, const std::vector<std::string>& command) {
  return StartedProgram(folder, command).Wait();
}

bool WaitUntil(const std::function<bool()>& holds, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

ProgramOnTerminal::ProgramOnTerminal(const std::string& folder,
                                     const std::vector<std::string>& command)
    : child_(::forkpty(&terminal_, nullptr, nullptr, nullptr)) {
  if (child_ < 0) throw std::runtime_error("forkpty failed");
  if (child_ == 0) Exec(folder, command);
}

ProgramOnTerminal::~ProgramOnTerminal() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    Status(child_);
  }
  ::close(terminal_);
}

bool ProgramOnTerminal::ReadUntil(const std::string& text) {
  char chunk[4096];
  while (shown_.find(text) == std::string::npos) {
    const auto got = ::read(terminal_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    shown_.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

void ProgramOnTerminal::Type(const std::string& input) const {
  if (!input.empty() && ::write(terminal_, input.data(), input.size()) < 0)
    throw std::runtime_error("cannot type into the terminal");
}

void ProgramOnTerminal::Signal(int signal) const { ::kill(child_, signal); }

Outcome ProgramOnTerminal::Finish() {
  Outcome outcome;
  outcome.out = shown_ + ReadAll(terminal_);
  outcome.code = Status(std::exchange(child_, -1));
  return outcome;
}

std::vector<std::string> WithoutDisplay(const std::vector<std::string>& command) {
  std::vector<std::string> unset{
      "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
  unset.insert(unset.end(), command.begin(), command.end());
  return unset;
}

bool HasPeerTools() { return true; }

bool HasTerminals() { return true; }

Outcome RunProgramOnTerminal(const std::string& folder, const std::vector<std::string>& command,
                             const std::string& input) {
  ProgramOnTerminal program(folder, command);
  program.Type(input);
  return program.Finish();
}

}  // namespace tovik::test
