// --help and --version answer and end the program before any window, where no display exists:
// help2man makes the manual page that way on a build machine.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Run.h"
#include "TempFolder.h"

namespace tovik::test {
namespace {

struct AnswerCase {
  const char* label;
  std::vector<std::string> arguments;
  const char* firstLine;
};

std::ostream& operator<<(std::ostream& out, const AnswerCase& c) { return out << c.label; }

class StartupAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(StartupAnswers, PrintsAndEndsWithoutADisplay) {
  TempFolder folder;
  // Without a display and without Qt's offscreen platform a window could not even be created.
  std::vector<std::string> command{TOVIK_SPLITTER_PATH};
  command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());

  const auto outcome = RunProgram(folder.Path(), WithoutDisplay(command));
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(outcome.out.substr(0, outcome.out.find('\n')), GetParam().firstLine) << outcome.out;
  EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Options, StartupAnswers,
    ::testing::Values(
        AnswerCase{"Help", {"--help"}, "Usage: tovik-splitter [OPTION]... [FILE]"},
        AnswerCase{"ShortHelp", {"-h"}, "Usage: tovik-splitter [OPTION]... [FILE]"},
        AnswerCase{"Version", {"--version"}, "tovik-splitter (Tovik Splitter) " PROJECT_VERSION},
        AnswerCase{"AfterQtsOwnOptions",
                   {"-style", "fusion", "--version"},
                   "tovik-splitter (Tovik Splitter) " PROJECT_VERSION}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace tovik::test
