#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "Path_Rules.h"

namespace tovik {
namespace {

// One typed target judged by both rule sets.
struct TargetCase {
  const char* typed;
  bool windows;
  bool posix;
};

void PrintTo(const TargetCase& c, std::ostream* out) {
  *out << '"' << c.typed << "\" Windows " << (c.windows ? "valid" : "invalid") << ", POSIX "
       << (c.posix ? "valid" : "invalid");
}

class IsValidTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(IsValidTargetTest, JudgesTheTypedTargetByEachHostsRule) {
  const auto& [typed, windows, posix] = GetParam();
  EXPECT_EQ(Path_Rules::Windows().IsValidTarget(typed), windows) << "Windows, typed: " << typed;
  EXPECT_EQ(Path_Rules::Posix().IsValidTarget(typed), posix) << "POSIX, typed: " << typed;
}

INSTANTIATE_TEST_SUITE_P(
    DriveLetters, IsValidTargetTest,
    ::testing::Values(TargetCase{"C:\\", true, false}, TargetCase{"c:\\", true, false},
                      TargetCase{"Z:\\", true, false}, TargetCase{"z:\\", true, false},
                      TargetCase{"d:\\work", true, false}, TargetCase{"M:\\a\\b\\", true, false},
                      // diskette drives and the characters around the letters
                      TargetCase{"A:\\", false, false}, TargetCase{"b:\\", false, false},
                      TargetCase{"B:\\Disk", false, false}, TargetCase{"@:\\", false, false},
                      TargetCase{"[:\\", false, false}, TargetCase{"`:\\", false, false},
                      TargetCase{"{:\\", false, false}, TargetCase{"1:\\", false, false},
                      // short or wrongly punctuated drive texts
                      TargetCase{"D:", false, false}, TargetCase{"c:", false, false},
                      TargetCase{"C", false, false}, TargetCase{"", false, false},
                      TargetCase{"C:/", false, false}, TargetCase{"C;\\", false, false},
                      TargetCase{"CD:\\", false, false},
                      TargetCase{"\\\\Server\\Share", false, false}));

INSTANTIATE_TEST_SUITE_P(
    Folders, IsValidTargetTest,
    ::testing::Values(TargetCase{"/", false, true}, TargetCase{"/x", false, true},
                      TargetCase{"/home/user/Out/", false, true},
                      TargetCase{"//server/share", false, true}, TargetCase{"x/", false, false},
                      TargetCase{"./out", false, false}, TargetCase{"~/out", false, false},
                      TargetCase{" /tmp", false, false}, TargetCase{"\\tmp", false, false}));

struct SeparatorCase {
  const Path_Rules& (*rules)();
  const char* folder;
  const char* joined;
};

void PrintTo(const SeparatorCase& c, std::ostream* out) {
  *out << (c.rules == &Path_Rules::Windows ? "Windows" : "POSIX") << " \"" << c.folder << "\" -> \""
       << c.joined << '"';
}

class WithSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(WithSeparatorTest, AddsTheJoinSeparatorUnlessOneEndsTheFolder) {
  const auto& [rules, folder, joined] = GetParam();
  EXPECT_EQ(rules().WithSeparator(folder), joined) << "folder: \"" << folder << '"';
}

INSTANTIATE_TEST_SUITE_P(
    BothHosts, WithSeparatorTest,
    ::testing::Values(SeparatorCase{&Path_Rules::Windows, "C:\\Out", "C:\\Out\\"},
                      SeparatorCase{&Path_Rules::Windows, "D:", "D:\\"},
                      SeparatorCase{&Path_Rules::Windows, "C:\\Out\\", "C:\\Out\\"},
                      SeparatorCase{&Path_Rules::Windows, "C:\\Out/", "C:\\Out/"},
                      SeparatorCase{&Path_Rules::Windows, "", "\\"},
                      SeparatorCase{&Path_Rules::Posix, "/tmp/out", "/tmp/out/"},
                      SeparatorCase{&Path_Rules::Posix, "/tmp/out/", "/tmp/out/"},
                      SeparatorCase{&Path_Rules::Posix, "/tmp/out\\", "/tmp/out\\/"},
                      SeparatorCase{&Path_Rules::Posix, "/", "/"},
                      SeparatorCase{&Path_Rules::Posix, "", "/"}));

// A refused target is put back to the default, which must then pass its own rule (and only it).
TEST(PathRulesTest, EachDefaultTargetIsValidUnderItsOwnRuleOnly) {
  const auto& windows = Path_Rules::Windows();
  const auto& posix = Path_Rules::Posix();
  EXPECT_TRUE(windows.IsValidTarget(windows.defaultTarget));
  EXPECT_TRUE(posix.IsValidTarget(posix.defaultTarget));
  EXPECT_FALSE(windows.IsValidTarget(posix.defaultTarget));
  EXPECT_FALSE(posix.IsValidTarget(windows.defaultTarget));
  EXPECT_EQ(windows.WithSeparator(windows.defaultTarget), windows.defaultTarget);
  EXPECT_EQ(posix.WithSeparator(posix.defaultTarget), posix.defaultTarget);
}

TEST(PathRulesTest, TheHostRulesAreThoseOfThisSystem) {
#ifdef _WIN32
  EXPECT_EQ(&Path_Rules::Host(), &Path_Rules::Windows());
#else
  EXPECT_EQ(&Path_Rules::Host(), &Path_Rules::Posix());
#endif
}

}  // namespace
}  // namespace tovik
