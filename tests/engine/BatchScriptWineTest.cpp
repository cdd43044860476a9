// The batch scripts run under a real command interpreter, Wine's cmd: each rebuilds its source
// byte for byte and leaves every other file of the folder as it was. One Wine prefix serves the
// whole program, since making one takes seconds.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "EngineFixture.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;

// Where Debian's wine64 package puts the loader.
constexpr const char* kWine = "/usr/lib/wine/wine64";
constexpr const char* kWineServer = "/usr/lib/wine/wineserver";

// Runs `command` in a shell and gives what it printed, standard error included. The output goes
// through a file: Wine's own processes, which outlive the command, would keep a pipe open.
std::string Output(const std::string& command) {
  const TempFolder scratch;
  const auto log = scratch / "output.txt";
  const int status = std::system((command + " > '" + log + "' 2>&1").c_str());
  const auto printed = TempFolder::Read(log);
  return std::string(printed.begin(), printed.end()) +
         (status != 0 ? "\n(exit status " + std::to_string(status) + ")" : "");
}

class Wine : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kWine)) << kWine << " is missing: make test installs wine64";
    prefix_ = std::make_unique<TempFolder>();
    // A server that stays between runs keeps Wine's own processes up: each run then takes a
    // fraction of a second instead of two.
    Output(Environment() + kWineServer + " -p");
    // The first run makes the prefix.
    const auto first = Output(Environment() + kWine + " cmd /c echo cmd-is-ready");
    ready_ = first.find("cmd-is-ready") != std::string::npos;
    ASSERT_TRUE(ready_) << "Wine's cmd does not run:\n" << first;
  }

  void TearDown() override {
    if (prefix_) Output(Environment() + kWineServer + " -k");
    prefix_.reset();
  }

  bool Ready() const { return ready_; }

  // Runs `script` in `folder` with cmd, with delayed expansion on or off, and gives its output.
  std::string Cmd(const std::string& folder, const std::string& script, bool delayed) const {
    return Output("cd '" + folder + "' && " + Environment() + kWine + " cmd" +
                  (delayed ? " /v:on" : "") + " /c " + script);
  }

 private:
  // No display, no Mono or Gecko to install, no debug noise: cmd is all that is needed.
  std::string Environment() const {
    return "env -u DISPLAY WINEPREFIX='" + prefix_->Path() +
           "' WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' ";
  }

  std::unique_ptr<TempFolder> prefix_;
  bool ready_ = false;
};

Wine* wine = nullptr;

struct SetCase {
  const char* what;
  std::string name;
  std::int64_t pieces;
  bool delayed = false;        // cmd /v:on, as the registry may make it for every script
  std::string bystander = {};  // a file that a misread name would name
};

void PrintTo(const SetCase& c, std::ostream* out) {
  *out << c.what << " (" << c.pieces << " pieces)" << (c.delayed ? ", delayed expansion" : "");
}

using Contents = std::map<std::string, std::vector<char>>;

Contents Read_All(const TempFolder& folder) {
  Contents contents;
  for (const auto& name : folder.Names()) contents[name] = TempFolder::Read(folder / name);
  return contents;
}

// The names of the files that are missing, new or different in `actual`.
std::vector<std::string> Differing(const Contents& expected, const Contents& actual) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : expected) {
    const auto found = actual.find(name);
    if (found == actual.end() || found->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : actual)
    if (!expected.contains(name)) names.push_back(name);
  return names;
}

class WineScriptTest : public EngineTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(WineScriptTest, RebuildsTheSourceAndChangesNothingElse) {
  ASSERT_TRUE(wine != nullptr && wine->Ready());
  const auto& c = GetParam();
  TempFolder sources;
  const auto source = sources / c.name;
  // Two bytes a piece keep even 999 pieces small; the last piece holds one.
  const auto bytes = RandomBytes(static_cast<std::size_t>(c.pieces * 2 - 1), 11);
  TempFolder::Write(source, bytes);
  if (!c.bystander.empty()) TempFolder::Write(folder / c.bystander, RandomBytes(9, 5));
  engine.Split_File(source, folder.Path(), 2, 1);
  ASSERT_TRUE(engine.blnSuccess) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
  // Under a plain name, so that the shell and cmd's own parsing of its command line stay out
  // of the way: the script's content is what is tested here.
  const auto script = modSplit_Merge::Strip_Ext(c.name) + ".bat";
  fs::rename(folder / script, folder / "rebuild.bat");
  auto expected = Read_All(folder);

  const auto output = wine->Cmd(folder.Path(), "rebuild.bat", c.delayed);

  expected[c.name] = bytes;
  EXPECT_EQ(Differing(expected, Read_All(folder)), std::vector<std::string>{})
      << "cmd printed:\n"
      << (output.size() > 3000 ? "..." + output.substr(output.size() - 3000) : output);
}

INSTANTIATE_TEST_SUITE_P(
    Sets, WineScriptTest,
    ::testing::Values(
        SetCase{"a short set", "movie.avi", 3}, SetCase{"a long set", "movie.avi", 739},
        SetCase{"a long set of a 100-character name", std::string(96, 'n') + ".bin", 999},
        SetCase{"a long set of a name with % & ^ ( )", "100% & more (x)^y.dat", 300, false,
                "100 & more (x)^y.dat"},
        SetCase{"a percent and a blank", "100% sure.txt", 3, false, "100 sure.txt"},
        SetCase{"a variable's name between percents", "%PATH%.dat", 3},
        SetCase{"an ampersand", "Tom & Jerry.avi", 3, false, "Tom"},
        SetCase{"a caret", "x^y.txt", 3, false, "xy.txt"},
        SetCase{"parentheses and blanks", "my file (2).txt", 3},
        SetCase{"a plus, commas and semicolons", "a+b, c;d=e.txt", 3, false, "a"},
        SetCase{"a bang", "wow!.txt", 3, false, "wow.txt"},
        SetCase{"a bang", "wow!.txt", 3, true, "wow.txt"},
        SetCase{"bangs, a caret and a percent", "50% (a&b)^!c!.txt", 3, true, "50 (a&b).txt"}));

}  // namespace
}  // namespace tovik::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tovik::test::wine = new tovik::test::Wine;  // owned by GoogleTest from here on
  ::testing::AddGlobalTestEnvironment(tovik::test::wine);
  return RUN_ALL_TESTS();
}
