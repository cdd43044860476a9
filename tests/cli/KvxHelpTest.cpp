// kvx --help in the layout of GNU tools, which help2man makes the manual page from: a Usage line
// for every command, options as "-b, --bytes=SIZE", and the exit status.

#include <algorithm>
#include <string>
#include <vector>

#include "KvxFixture.h"

namespace tovik::test {
namespace {

// Each newline ends one line, and text after the last newline is dropped, so "a\nb" gives only
// "a". Empty text gives an empty vector, which is why callers check the size before they index.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// With a start position of 0, rfind can match only at the beginning of the line, so this is a
// prefix test and text further along never counts.
bool Has(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(),
                     [&prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

TEST_F(KvxTest, HelpStartsWithAUsageLineForEachCommand) {
  const auto help = Kvx({"--help"});
  ASSERT_EQ(help.code, 0) << help.err;
  const auto lines = Lines(help.out);
  // An ASSERT, because the six lines indexed below would be out of range in a shorter help text.
  ASSERT_GE(lines.size(), 6U);
  EXPECT_EQ(lines[0], "Usage: kvx split [OPTION]... SOURCE");
  EXPECT_EQ(lines[1], "  or:  kvx merge [OPTION]... PIECE");
  EXPECT_EQ(lines[2], "  or:  kvx list PIECE");
  EXPECT_EQ(lines[3], "  or:  kvx verify [OPTION]... PIECE");
  EXPECT_EQ(lines[4], "  or:  kvx repair [OPTION]... PIECE");
  EXPECT_EQ(lines[5], "  or:  kvx OPTION");
}

TEST_F(KvxTest, HelpNamesOptionsAsGnuToolsDoAndEndsWithTheExitStatus) {
  const auto lines = Lines(Kvx({"--help"}).out);
  // The space at the end of most entries pins the whole spelling: "--json " would not match a
  // longer option that merely starts with "--json". The option -o is looked for twice, once with
  // DIR and once with FILE.
  for (const char* option :
       {"  -b, --bytes=SIZE ", "  -n, --number=N ", "      --name=NAME ", "      --json ",
        "  -o, --output=DIR ", "  -o, --output=FILE ", "      --batch ", "      --checksum ",
        "      --no-checksum ", "      --recovery=PERCENT", "      --recovery-block=SIZE",
        "  -q, --quiet ", "  -h, --help ", "      --version "})
    EXPECT_TRUE(Has(lines, option)) << option;
  EXPECT_TRUE(Has(lines, "Exit status:"));
  EXPECT_TRUE(Has(lines, " 2  if the command line was wrong"));
  EXPECT_TRUE(Has(lines, "ends by that signal (130, 143)."));
}

TEST_F(KvxTest, HelpOfOneCommandShowsItsUsageAndOptions) {
  const auto help = Kvx({"split", "--help"});
  ASSERT_EQ(help.code, 0) << help.err;
  const auto lines = Lines(help.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Usage: kvx split [OPTION]... SOURCE");
  EXPECT_TRUE(Has(lines, "  -b, --bytes=SIZE "));
  // The general help does hold this line, so its absence shows that the text was cut down to the
  // one command.
  EXPECT_FALSE(Has(lines, "  or:  kvx merge"));
}

}  // namespace
}  // namespace tovik::test
