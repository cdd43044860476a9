#pragma once
// Windows' command interpreter and Windows programs as a POSIX host runs them: under Wine, in a
// Wine prefix of the test program's own, set up once for a whole test program (a GoogleTest
// environment), since making a prefix takes seconds.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Run.h"
#include "TempFolder.h"

namespace tovik::test {

struct Ran {
  std::string printed;  // standard output and error
  int status;           // the exit status, or -1 when the command did not end by itself
};

// Wine shows the host's root as drive Z:.
std::string Windows_Path(std::string path);

struct Start {
  bool delayed = false;                // cmd /v:on, as the registry may make it for all
  std::optional<int> fileBlocks = {};  // the most a file may grow to, in shell blocks
};

class Wine : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  bool Ready() const { return ready_; }

  // Runs the script at `script` with cmd, the current folder being `from`.
  Ran Cmd(const std::string& from, const std::string& script, const Start& start = {});
  // Runs the Windows program at `command`'s first word, a path on this host, with the rest as its
  // arguments, in `folder`.
  Outcome Program(const std::string& folder, const std::vector<std::string>& command) const;
  // The command that runs `command` so, for StartedProgram: Wine's process is the program's, and
  // Wine hands it SIGINT as the console's Ctrl-C.
  std::vector<std::string> Command(const std::vector<std::string>& command) const;

 private:
  std::string Started(const std::string& from, const std::string& script);
  std::string Environment() const;

  std::unique_ptr<TempFolder> prefix_;
  TempFolder starters_;
  int started_ = 0;
  bool ready_ = false;
};

}  // namespace tovik::test
