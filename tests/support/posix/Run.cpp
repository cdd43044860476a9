/*
 * Starts programs by fork and exec, with their output in memory files or on a pseudo-terminal, and
 * turns their end into an exit status. The child's pid stays in the object until Wait or Finish
 * reaps it and leaves -1, which tells the destructor that nothing remains to be killed. Wait and
 * Finish therefore work once per object, and signals must be sent before them.
 */
#include "Run.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace tovik::test {

namespace {

// The pointers lead into the strings of `command`, which must outlive the result. The closing null
// is how exec finds the end.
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
  // execvp returns only when it fails. _exit then ends the child without running the exit handlers
  // or flushing the buffers it copied from the test process; 127 is also the shell's status for a
  // command not found.
  if (::chdir(folder.c_str()) == 0) ::execvp(argv[0], argv.data());
  ::_exit(127);
}

int Status(pid_t child) {
  int status = 0;
  // A signal to the test process can interrupt the wait, which is then simply repeated.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  // A program that exits with 3 gives 3; one ended by SIGKILL (9) gives 137.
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

struct StartedProgram::Running {
  int out;
  int err;
  pid_t child = -1;
};

// Memory files take the output without a reader, so a program that writes a lot does not block as
// it would on a full pipe.
StartedProgram::StartedProgram(const std::string& folder, const std::vector<std::string>& command)
    : running_(std::make_unique<Running>(
          Running{::memfd_create("kvx-out", 0), ::memfd_create("kvx-err", 0)})) {
  auto& running = *running_;
  if (running.out < 0 || running.err < 0) throw std::runtime_error("memfd_create failed");
  running.child = ::fork();
  if (running.child < 0) throw std::runtime_error("fork failed");
  if (running.child == 0) {
    const int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(running.out, STDOUT_FILENO);
    ::dup2(running.err, STDERR_FILENO);
    Exec(folder, command);
  }
}

StartedProgram::~StartedProgram() {
  if (running_->child > 0) {
    ::kill(running_->child, SIGKILL);
    Status(running_->child);
  }
  ::close(running_->out);
  ::close(running_->err);
}

// Valid only before Wait: afterwards the pid is -1, which kill takes as every process it may
// signal.
void StartedProgram::Kill() const { ::kill(running_->child, SIGKILL); }

bool StartedProgram::Interrupt(int signal) const {
  // Halted while the signal is sent, so that it arrives where the program was when asked.
  ::kill(running_->child, SIGSTOP);
  ::kill(running_->child, signal);
  ::kill(running_->child, SIGCONT);
  return true;
}

Outcome StartedProgram::Wait() {
  Outcome outcome;
  // The exchange marks the child as reaped, so the destructor does not signal a pid that may by
  // then belong to another process.
  outcome.code = Status(std::exchange(running_->child, -1));
  // The child wrote through the same open files and so moved their shared offset to the end; each
  // is rewound before it is read.
  for (const auto& [fd, text] :
       {std::pair{running_->out, &outcome.out}, std::pair{running_->err, &outcome.err}}) {
    ::lseek(fd, 0, SEEK_SET);
    *text = ReadAll(fd);
  }
  return outcome;
}

int KilledStatus() { return 128 + SIGKILL; }

int InterruptedStatus(int signal) { return 128 + signal; }

Outcome RunProgram(const std::string& folder, const std::vector<std::string>& command) {
  return StartedProgram(folder, command).Wait();
}

struct ProgramOnTerminal::Terminal {
  int fd = -1;
  pid_t child = -1;
};

ProgramOnTerminal::ProgramOnTerminal(const std::string& folder,
                                     const std::vector<std::string>& command)
    : terminal_(std::make_unique<Terminal>()) {
  // forkpty makes the new terminal the child's stdin, stdout, stderr and controlling terminal; the
  // parent keeps the other side in `fd`.
  terminal_->child = ::forkpty(&terminal_->fd, nullptr, nullptr, nullptr);
  if (terminal_->child < 0) throw std::runtime_error("forkpty failed");
  if (terminal_->child == 0) Exec(folder, command);
}

ProgramOnTerminal::~ProgramOnTerminal() {
  if (terminal_->child > 0) {
    ::kill(terminal_->child, SIGKILL);
    Status(terminal_->child);
  }
  ::close(terminal_->fd);
}

bool ProgramOnTerminal::ReadUntil(const std::string& text) {
  char chunk[4096];
  // Searching all that was shown finds a text split between two reads, and returns at once for one
  // that appeared earlier.
  while (shown_.find(text) == std::string::npos) {
    const auto got = ::read(terminal_->fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    shown_.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

void ProgramOnTerminal::Type(const std::string& input) const {
  if (!input.empty() && ::write(terminal_->fd, input.data(), input.size()) < 0)
    throw std::runtime_error("cannot type into the terminal");
}

void ProgramOnTerminal::Signal(int signal) const { ::kill(terminal_->child, signal); }

Outcome ProgramOnTerminal::Finish() {
  Outcome outcome;
  // Reading to the end comes before waiting, since a program with more to show would block on a
  // full terminal and never exit.
  outcome.out = shown_ + ReadAll(terminal_->fd);
  outcome.code = Status(std::exchange(terminal_->child, -1));
  return outcome;
}

std::vector<std::string> WithoutDisplay(const std::vector<std::string>& command) {
  // env replaces itself with the command, so the status and any signal are the command's own.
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
