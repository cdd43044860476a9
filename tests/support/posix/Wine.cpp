// Wine's cmd and Windows programs, with a prefix and a server of the test program's own.

#include "posix/Wine.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace tovik::test {

namespace {

namespace fs = std::filesystem;

// Where Debian's wine64 package puts the loader.
constexpr const char* kWine = "/usr/lib/wine/wine64";
constexpr const char* kWineServer = "/usr/lib/wine/wineserver";

// Runs `command` in a shell. The output goes through a file: Wine's own processes, which outlive
// the command, would keep a pipe open.
Ran Run(const std::string& command) {
  const TempFolder scratch;
  const auto log = scratch / "output.txt";
  const int status = std::system((command + " > '" + log + "' 2>&1").c_str());
  const auto printed = TempFolder::Read(log);
  return {std::string(printed.begin(), printed.end()),
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

std::string Windows_Path(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return "Z:" + path;
}

void Wine::SetUp() {
  ASSERT_TRUE(fs::exists(kWine)) << kWine << " is missing: make test installs wine64";
  prefix_ = std::make_unique<TempFolder>();
  // A server that stays between runs keeps Wine's own processes up: each run then takes a
  // fraction of a second instead of two.
  Run(Environment() + kWineServer + " -p");
  // The first run makes the prefix.
  const auto first = Run(Environment() + kWine + " cmd /c echo cmd-is-ready");
  ready_ = first.printed.find("cmd-is-ready") != std::string::npos;
  ASSERT_TRUE(ready_) << "Wine's cmd does not run:\n" << first.printed;
}

void Wine::TearDown() {
  if (prefix_) Run(Environment() + kWineServer + " -k");
  prefix_.reset();
}

Ran Wine::Cmd(const std::string& from, const std::string& script, const Start& start) {
  // A file that reaches the limit fails to grow instead of ending the program.
  const auto limit = start.fileBlocks
                         ? "trap '' XFSZ; ulimit -f " + std::to_string(*start.fileBlocks) + "; "
                         : std::string();
  return Run(limit + "cd '" + from + "' && " + Environment() + kWine + " cmd" +
             (start.delayed ? " /v:on" : "") + " /c '" + Started(from, script) + "'");
}

// Captured in files, as RunProgram captures, so that Wine's own processes, which outlive the
// program, hold nothing open that the test would wait on.
Outcome Wine::Program(const std::string& folder, const std::vector<std::string>& command) const {
  return RunProgram(folder, Command(command));
}

std::vector<std::string> Wine::Command(const std::vector<std::string>& command) const {
  std::vector<std::string> words{"env",
                                 "-u",
                                 "DISPLAY",
                                 "WINEPREFIX=" + prefix_->Path(),
                                 "WINEDEBUG=-all",
                                 "WINEDLLOVERRIDES=mscoree,mshtml=",
                                 kWine};
  words.insert(words.end(), command.begin(), command.end());
  return words;
}

// How `script` is named to cmd when started from `from`: by its name in its own folder;
// elsewhere by its full path (cmd /c Z:\tmp\...\rebuild.bat), typed in a batch file of its
// own when it needs quotes, since Wine passes no command line to cmd that keeps them.
std::string Wine::Started(const std::string& from, const std::string& script) {
  const auto at = script.rfind('/');
  if (script.substr(0, at + 1) == from) return script.substr(at + 1);
  auto path = Windows_Path(script);
  const bool plain = std::all_of(path.begin(), path.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 ||
           std::string_view(":\\._-").find(c) != std::string_view::npos;
  });
  if (plain) return path;
  std::string typed;
  for (const char c : path) typed += c == '%' ? std::string("%%") : std::string(1, c);
  const auto starter = starters_ / ("start" + std::to_string(++started_) + ".bat");
  const auto line = "@\"" + typed + "\"\r\n";
  TempFolder::Write(starter, {line.begin(), line.end()});
  return Windows_Path(starter);
}

// No display, no Mono or Gecko to install, no debug noise: cmd is all that is needed.
std::string Wine::Environment() const {
  return "env -u DISPLAY WINEPREFIX='" + prefix_->Path() +
         "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
}

}  // namespace tovik::test
