#pragma once
// Runs a program as a subprocess, the way a shell or a script would, and captures what it says.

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

}  // namespace tovik::test
