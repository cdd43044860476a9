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

// `command` is the program (found on PATH when it has no "/") and its arguments, run in `folder`
// with stdin at /dev/null, so that nothing sees a terminal.
Outcome RunProgram(const std::string& folder, const std::vector<std::string>& command);

// Runs `command` in `folder` on a new pseudo-terminal, types `input` into it, and returns
// everything that the program wrote to the terminal (stdout and stderr together) once it ended.
Outcome RunProgramOnTerminal(const std::string& folder, const std::vector<std::string>& command,
                             const std::string& input = {});

}  // namespace tovik::test
