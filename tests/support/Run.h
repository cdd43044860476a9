#pragma once
// Runs a program as a subprocess, the way a shell or a script would, and captures what it says.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tovik::test {

struct Outcome {
  int code = -1;  // exit status; 128 + signal number when a signal ended it
  std::string out;
  std::string err;
};

// `command` is the program (found on PATH when it has no separator) and its arguments, run in
// `folder` with stdin at /dev/null (NUL on Windows), so that nothing sees a terminal.
Outcome RunProgram(const std::string& folder, const std::vector<std::string>& command);

// A program started as RunProgram starts it, left to work while the test looks at its files or
// stops it, as another program or a person would.
class StartedProgram {
 public:
  StartedProgram(const std::string& folder, const std::vector<std::string>& command);
  // Kills and waits for a program that is still running.
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Ends the program at once, so that it cleans up nothing, as a crash or a power cut would.
  void Kill() const;
  // Asks the program to stop as a user does, all at one instant: `signal` SIGINT (Ctrl-C) or
  // SIGTERM on POSIX hosts; on Windows either is the console's Ctrl-Break, which reaches only a
  // program on a console. False when it could not be sent (under Wine, which gives the programs
  // it starts no console).
  bool Interrupt(int signal) const;
  // Waits for the program to end.
  Outcome Wait();

 private:
  struct Running;  // the host's process and what it writes
  std::unique_ptr<Running> running_;
};

// The exit status of a program that Kill ended: 128 + SIGKILL on POSIX hosts, 1 on Windows.
int KilledStatus();
// The exit status of a program that ended itself, as the host's programs do, after Interrupt
// with `signal`: 128 + the signal's number on POSIX hosts, STATUS_CONTROL_C_EXIT on Windows.
int InterruptedStatus(int signal);

// Waits, looking every millisecond, until `holds` gives true; false when it has not after
// `seconds`.
bool WaitUntil(const std::function<bool()>& holds, int seconds = 60);

// `command` as run where no display is, and no Qt platform chosen: on POSIX hosts through env,
// without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM; on Windows, whose windows need no
// display, as it stands.
std::vector<std::string> WithoutDisplay(const std::vector<std::string>& command);

// Whether GNU split, cat, cmp, sha256sum, sh and bash, and par2, the peers of the tests, run here
// (they do on POSIX hosts; a Windows program under Wine cannot wait for a Linux one).
bool HasPeerTools();

// Whether this host runs programs on pseudo-terminals (POSIX hosts do; Windows has none, and
// the tests that need one are skipped there).
bool HasTerminals();

// Where HasTerminals(): runs `command` in `folder` on a new pseudo-terminal, types `input` into it,
// and returns everything that the program wrote to the terminal (stdout and stderr together) once
// it ended.
Outcome RunProgramOnTerminal(const std::string& folder, const std::vector<std::string>& command,
                             const std::string& input = {});

// A program on a new pseudo-terminal, as a person at a terminal runs it: the test reads what it
// shows, types, and presses Ctrl-C.
class ProgramOnTerminal {
 public:
  ProgramOnTerminal(const std::string& folder, const std::vector<std::string>& command);
  ~ProgramOnTerminal();
  ProgramOnTerminal(const ProgramOnTerminal&) = delete;
  ProgramOnTerminal& operator=(const ProgramOnTerminal&) = delete;

  // Reads what the program shows until `text` has appeared; false when it ended first.
  bool ReadUntil(const std::string& text);
  // Typed ahead: the terminal keeps the line until the program reads it.
  void Type(const std::string& input) const;
  void Signal(int signal) const;
  // Everything the program showed, once it has ended, and how it ended.
  Outcome Finish();

 private:
  struct Terminal;  // the host's terminal and the program on it
  std::unique_ptr<Terminal> terminal_;
  std::string shown_;
};

}  // namespace tovik::test
