#include "Run.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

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

// A file in memory that the child writes and the parent reads back from its start.
class Capture {
 public:
  Capture() : fd_(::memfd_create("kvx-capture", 0)) {
    if (fd_ < 0) throw std::runtime_error("memfd_create failed");
  }
  ~Capture() { ::close(fd_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  int Fd() const { return fd_; }
  std::string Text() const {
    ::lseek(fd_, 0, SEEK_SET);
    return ReadAll(fd_);
  }

 private:
  int fd_;
};

}  // namespace

Outcome RunProgram(const std::string& folder, const std::vector<std::string>& command) {
  Capture out;
  Capture err;
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(out.Fd(), STDOUT_FILENO);
    ::dup2(err.Fd(), STDERR_FILENO);
    Exec(folder, command);
  }
  Outcome outcome;
  outcome.code = Status(child);
  outcome.out = out.Text();
  outcome.err = err.Text();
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
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) throw std::runtime_error("forkpty failed");
  if (child == 0) Exec(folder, command);
  // Typed ahead: the terminal keeps the line until the program reads it.
  if (!input.empty() && ::write(terminal, input.data(), input.size()) < 0)
    throw std::runtime_error("cannot type into the terminal");
  Outcome outcome;
  outcome.out = ReadAll(terminal);
  outcome.code = Status(child);
  ::close(terminal);
  return outcome;
}

}  // namespace tovik::test
