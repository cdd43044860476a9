/*
 * Runs two sets of path rules, Windows() and Posix(), over tables of paths and names with the
 * answers each must give. Both sets are asked on whatever system runs the tests, so Windows
 * answers are also checked on a POSIX host and the reverse; the default targets and Host() are
 * where the machine itself matters. A table row is a small struct that gtest hands to a TEST_P
 * body through GetParam(), and the body passes its text to the rules and compares the result. Rows
 * share no state and may run in any order.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>

#include "Path_Rules.h"

namespace tovik {
namespace {

// One typed target judged by both rule sets.
struct TargetCase {
  const char* typed;
  // The answer expected from the Windows rules. No row has both flags true: a target that suits
  // one host is refused by the other.
  bool windows;
  bool posix;
};

// gtest finds PrintTo through the namespace of its argument, so it must stay in the same namespace
// as the struct. Without it a failing row would be shown as raw bytes.
void PrintTo(const TargetCase& c, std::ostream* out) {
  *out << '"' << c.typed << "\" Windows " << (c.windows ? "valid" : "invalid") << ", POSIX "
       << (c.posix ? "valid" : "invalid");
}

// Empty, since TestWithParam supplies GetParam(). The class ties the tables to the test body: both
// suites instantiated below run the same TEST_P, told apart by their prefixes.
class IsValidTargetTest : public ::testing::TestWithParam<TargetCase> {};

TEST_P(IsValidTargetTest, JudgesTheTypedTargetByEachHostsRule) {
  const auto& [typed, windows, posix] = GetParam();
  EXPECT_EQ(Path_Rules::Windows().IsValidTarget(typed), windows) << "Windows, typed: " << typed;
  EXPECT_EQ(Path_Rules::Posix().IsValidTarget(typed), posix) << "POSIX, typed: " << typed;
}

// Windows takes a letter from C to Z in either case, then a colon and a backslash. "@" and "[" are
// the neighbours of "A" and "Z" in ASCII, and "`" and "{" those of "a" and "z", so a range check
// that is off by one fails here. "C:/" is refused although WithSeparator accepts "/" as an ending,
// and a share is refused although RootLength can read one.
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

// A leading "/" is what POSIX asks for. " /tmp" shows that spaces are not trimmed first, and
// "~/out" that the tilde is not expanded.
INSTANTIATE_TEST_SUITE_P(
    Folders, IsValidTargetTest,
    ::testing::Values(TargetCase{"/", false, true}, TargetCase{"/x", false, true},
                      TargetCase{"/home/user/Out/", false, true},
                      TargetCase{"//server/share", false, true}, TargetCase{"x/", false, false},
                      TargetCase{"./out", false, false}, TargetCase{"~/out", false, false},
                      TargetCase{" /tmp", false, false}, TargetCase{"\\tmp", false, false}));

struct SeparatorCase {
  // Holds the accessor rather than the rule set: the test body calls it, and PrintTo compares its
  // address to name the host.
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

// Windows takes either slash as an ending, so "C:\Out/" stays as it is, but it adds a backslash
// where none is found. To POSIX a backslash is an ordinary character, so "/tmp/out\" still gets
// its "/". An empty folder becomes the separator alone, which is a root and no longer the current
// folder.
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
  // Each default already ends in a separator its own rules accept, so a file name can be appended
  // directly and joining must not double it.
  EXPECT_EQ(windows.WithSeparator(windows.defaultTarget), windows.defaultTarget);
  EXPECT_EQ(posix.WithSeparator(posix.defaultTarget), posix.defaultTarget);
}

// The POSIX default target is the user's home folder: $HOME, or the account's home when $HOME is
// no absolute path, or "/" when neither is; the account is looked up only when it is needed.
TEST(PathRulesTest, ThePosixDefaultTargetIsTheHomeFolderWithATrailingSlash) {
  struct Case {
    const char* home;
    const char* account;
    const char* target;
    // Whether HomeTarget must have called the account lookup to reach its answer.
    bool accountRead;
  };
  // In the first row $HOME is absolute, so the differing account home is ignored. "home/ann" is
  // relative, so the account's folder wins. With "~" and "ann" neither begins with "/", which
  // leaves "/". A home of "/" is not given a second slash.
  const Case cases[] = {
      {"/home/ann", "/home/other", "/home/ann/", false},
      {"/home/ann/", "", "/home/ann/", false},
      {"/", "", "/", false},
      {"", "/var/lib/ann", "/var/lib/ann/", true},
      {"home/ann", "/home/ann", "/home/ann/", true},
      {"", "", "/", true},
      {"~", "ann", "/", true},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that each row starts unread. The lambda sets it by reference
    // while HomeTarget runs, so it can be checked only after that call.
    bool read = false;
    const auto account = [&] {
      read = true;
      return std::string(c.account);
    };
    EXPECT_EQ(Path_Rules::HomeTarget(c.home, account), c.target) << c.home << ", " << c.account;
    EXPECT_EQ(read, c.accountRead) << c.home << ", " << c.account;
  }
  // The rules themselves, from this process's $HOME.
  const auto& target = Path_Rules::Posix().defaultTarget;
  EXPECT_TRUE(target.ends_with('/')) << target;
  const char* home = std::getenv("HOME");
  // The null test must come first, because a string_view may not be built from a null pointer.
  // With $HOME unset or relative the target comes from elsewhere, and this test has no value to
  // compare it with.
  if (home != nullptr && std::string_view(home).starts_with('/')) {
    EXPECT_EQ(target, Path_Rules::Posix().WithSeparator(home));
  }
}

// Compares addresses, not contents: Host() must return the very object that Windows() or Posix()
// returns, and an equal copy would fail.
TEST(PathRulesTest, TheHostRulesAreThoseOfThisSystem) {
#ifdef _WIN32
  EXPECT_EQ(&Path_Rules::Host(), &Path_Rules::Windows());
#else
  EXPECT_EQ(&Path_Rules::Host(), &Path_Rules::Posix());
#endif
}

// Paths as users and the system spell them on each host: where the root ends and which name is
// last, for the engine's folder and name of a path and for the file primitives' checks.
struct RootCase {
  const Path_Rules& (*rules)();
  const char* path;
  // Number of leading characters that form the root, including the separator after it where there
  // is one: 3 for "D:\" but 2 for "D:movie.avi".
  std::size_t root;
  // The last name after the root, without trailing separators; empty when the path is nothing but
  // a root.
  const char* last;
};

void PrintTo(const RootCase& c, std::ostream* out) {
  *out << (c.rules == &Path_Rules::Windows ? "Windows" : "POSIX") << " \"" << c.path << '"';
}

class RootTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(RootTest, FindsTheRootAndTheLastName) {
  const auto& [rules, path, root, last] = GetParam();
  EXPECT_EQ(rules().RootLength(path), root) << path;
  EXPECT_EQ(rules().LastName(path), last) << path;
}

// A share's root covers both server and share: in "\\server\share\Out\x.kVx" that is 2 + 6 + 1 + 5
// + 1 = 15, and 14 when no separator follows, with no last name since the share is not one.
// Prefixes count as well: "\\?\C:\" is 4 + 3 = 7, and "\\?\UNC\server\share\" is 8 + 13 = 21.
INSTANTIATE_TEST_SUITE_P(
    WindowsPaths, RootTest,
    ::testing::Values(RootCase{&Path_Rules::Windows, R"(D:\Out\movie.avi)", 3, "movie.avi"},
                      RootCase{&Path_Rules::Windows, "d:/out/movie.avi", 3, "movie.avi"},
                      RootCase{&Path_Rules::Windows, R"(D:\Out/sub\)", 3, "sub"},
                      RootCase{&Path_Rules::Windows, "D:movie.avi", 2, "movie.avi"},
                      RootCase{&Path_Rules::Windows, R"(D:\)", 3, ""},
                      RootCase{&Path_Rules::Windows, R"(\\server\share\Out\x.kVx)", 15, "x.kVx"},
                      RootCase{&Path_Rules::Windows, "//server/share/x", 15, "x"},
                      RootCase{&Path_Rules::Windows, R"(\\server\share)", 14, ""},
                      RootCase{&Path_Rules::Windows, R"(\\?\C:\Out\x)", 7, "x"},
                      RootCase{&Path_Rules::Windows, R"(\\?\UNC\server\share\x)", 21, "x"},
                      RootCase{&Path_Rules::Windows, R"(\Out\x)", 1, "x"},
                      RootCase{&Path_Rules::Windows, R"(Out\x)", 0, "x"},
                      RootCase{&Path_Rules::Windows, "movie.avi", 0, "movie.avi"}));

// Here neither a backslash nor a drive letter has a meaning, so "C:\x" is a single relative name
// with a root of 0.
INSTANTIATE_TEST_SUITE_P(PosixPaths, RootTest,
                         ::testing::Values(RootCase{&Path_Rules::Posix, "/home/x", 1, "x"},
                                           RootCase{&Path_Rules::Posix, "/out/sub/", 1, "sub"},
                                           RootCase{&Path_Rules::Posix, R"(a\b)", 0, R"(a\b)"},
                                           RootCase{&Path_Rules::Posix, R"(C:\x)", 0, R"(C:\x)"},
                                           RootCase{&Path_Rules::Posix, "/", 1, ""}));

struct ExtendedCase {
  const char* path;
  const char* extended;  // "" where only the current folder completes the path
};

void PrintTo(const ExtendedCase& c, std::ostream* out) { *out << '"' << c.path << '"'; }

class ExtendedPathTest : public ::testing::TestWithParam<ExtendedCase> {};

// ExtendedPath is called on the class, without a rule set, so its result is the same on each host.
// Win32 does not normalise a path that starts with "\\?\", so slashes, "." and ".." must be
// resolved before the prefix is added.
TEST_P(ExtendedPathTest, WritesThePathAsWin32TakesItPastMaxPath) {
  EXPECT_EQ(Path_Rules::ExtendedPath(GetParam().path), GetParam().extended);
}

// In "d:/out/./sub/../movie.avi" the "." is dropped, ".." cancels "sub", slashes turn into
// backslashes and the drive letter keeps its case. ".." cannot climb above the root, which for a
// share includes the share name. Repeated separators shrink to one, while a trailing one is kept.
// "D:" alone is taken as the drive's root, but "D:movie.avi" is given up as relative, and
// "\\server" gives an empty result too, having no share.
INSTANTIATE_TEST_SUITE_P(
    WindowsPaths, ExtendedPathTest,
    ::testing::Values(ExtendedCase{R"(D:\Out\movie.avi)", R"(\\?\D:\Out\movie.avi)"},
                      ExtendedCase{"d:/out/./sub/../movie.avi", R"(\\?\d:\out\movie.avi)"},
                      ExtendedCase{R"(D:\Out\\\x)", R"(\\?\D:\Out\x)"},
                      ExtendedCase{R"(D:\Out\)", R"(\\?\D:\Out\)"},
                      ExtendedCase{"D:", R"(\\?\D:\)"}, ExtendedCase{R"(D:\..\x)", R"(\\?\D:\x)"},
                      ExtendedCase{R"(\\server\share\Out\x)", R"(\\?\UNC\server\share\Out\x)"},
                      ExtendedCase{"//server/share/x", R"(\\?\UNC\server\share\x)"},
                      ExtendedCase{R"(\\server\share\..\x)", R"(\\?\UNC\server\share\x)"},
                      ExtendedCase{R"(\\server\share)", R"(\\?\UNC\server\share\)"},
                      // The extended form is Win32's own: taken as it stands, "/" and all.
                      ExtendedCase{R"(\\?\C:\a/b)", R"(\\?\C:\a/b)"}, ExtendedCase{"movie.avi", ""},
                      ExtendedCase{R"(\Out\x)", ""}, ExtendedCase{"D:movie.avi", ""},
                      ExtendedCase{R"(\\server)", ""}));

struct NameCase {
  const char* a;
  const char* b;
  bool windows;  // one name under the Windows rules
  bool posix;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << '"' << c.a << "\" \"" << c.b << '"'; }

class SameNameTest : public ::testing::TestWithParam<NameCase> {};

// A set is found whatever the case of its names on Windows: "MOVIE.AVI002.KVX" is a piece of
// movie.avi's set, whose sidecar lists movie.avi001.kVx.
TEST_P(SameNameTest, ComparesNamesAsTheHostsFileSystemsDo) {
  const auto& [a, b, windows, posix] = GetParam();
  EXPECT_EQ(Path_Rules::Windows().SameName(a, b), windows);
  EXPECT_EQ(Path_Rules::Posix().SameName(a, b), posix);
}

// Case is matched letter for letter, so "ß" never equals "SS". "[" and "{", like "@" and "`", lie
// 0x20 apart just as "A" and "a" do, and would match if folding merely flipped that bit. "Ё" and
// "Ÿ" lie at other distances from their small forms, so a fixed offset would miss them.
INSTANTIATE_TEST_SUITE_P(
    Names, SameNameTest,
    ::testing::Values(
        NameCase{"movie.avi", "movie.avi", true, true},
        NameCase{"MOVIE.AVI", "movie.avi", true, false},
        NameCase{"Movie.Avi001.KVX", "movie.avi001.kVx", true, false},
        NameCase{"ÜNÏ.TXT", "ünï.txt", true, false}, NameCase{"ŁÓDŹ", "łódź", true, false},
        NameCase{"ΑΘΗΝΑ", "αθηνα", true, false}, NameCase{"МОСКВА", "москва", true, false},
        NameCase{"ЁЖ", "ёж", true, false}, NameCase{"Ÿ", "ÿ", true, false},
        // Names differ, however their case is written.
        NameCase{"movie.avi", "movie.av", false, false}, NameCase{"a b", "a_b", false, false},
        NameCase{"Straße", "STRASSE", false, false}, NameCase{"[", "{", false, false},
        NameCase{"@", "`", false, false}));

TEST(PathRulesTest, AStartOrEndingIsFoundWhateverItsCaseOnlyWhereNamesIgnoreCase) {
  EXPECT_TRUE(Path_Rules::Windows().NameEndsWith("movie.avi001.KVX", ".kVx"));
  EXPECT_FALSE(Path_Rules::Posix().NameEndsWith("movie.avi001.KVX", ".kVx"));
  EXPECT_TRUE(Path_Rules::Posix().NameEndsWith("movie.avi001.kVx", ".kVx"));
  // An ending longer than the name is simply not found, as is the longer start in the last check;
  // neither may read outside the name.
  EXPECT_FALSE(Path_Rules::Windows().NameEndsWith("kVx", ".kVx"));
  EXPECT_TRUE(Path_Rules::Windows().NameStartsWith("MOVIE.AVI.vol0+1.par2", "movie.avi.vol"));
  EXPECT_FALSE(Path_Rules::Posix().NameStartsWith("MOVIE.AVI.vol0+1.par2", "movie.avi.vol"));
  EXPECT_TRUE(Path_Rules::Posix().NameStartsWith("movie.avi.vol0+1.par2", "movie.avi.vol"));
  EXPECT_FALSE(Path_Rules::Windows().NameStartsWith("movie", "movie.avi"));
}

struct HoldCase {
  const char* name;
  // The answer under the Windows rules. POSIX needs no field, because the test expects true there
  // for every row.
  bool holds;
};

void PrintTo(const HoldCase& c, std::ostream* out) { *out << '"' << c.name << '"'; }

class CanHoldTest : public ::testing::TestWithParam<HoldCase> {};

// Windows refuses these names for pieces, merged files and scripts alike; POSIX hosts hold them.
TEST_P(CanHoldTest, RefusesOnWindowsTheNamesWindowsReadsAsOthers) {
  EXPECT_EQ(Path_Rules::Windows().CanHold(GetParam().name), GetParam().holds);
  // The static form must agree with the member called through Windows().
  EXPECT_EQ(Path_Rules::WindowsCanHold(GetParam().name), GetParam().holds);
  EXPECT_TRUE(Path_Rules::Posix().CanHold(GetParam().name));
}

// Device names are matched in any case against the part before the first dot, ignoring spaces at
// its end: "con.txt001.kVx" and "Lpt9 .txt" are refused, while "nul001.kVx" and "com10" are not
// devices. Win32 drops a final dot or space, so "name." would reach "name". A colon selects a
// stream of another file, and either slash leads into another folder. The byte 0xFF cannot occur
// in UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Names, CanHoldTest,
    ::testing::Values(
        HoldCase{"movie.avi001.kVx", true}, HoldCase{"ünï.txt", true},
        HoldCase{"con.txt001.kVx", false}, HoldCase{"NUL", false}, HoldCase{"aux.c", false},
        HoldCase{"Prn.log", false}, HoldCase{"COM1.txt", false}, HoldCase{"lpt9", false},
        HoldCase{"Lpt9 .txt", false}, HoldCase{"com10", true}, HoldCase{"console", true},
        HoldCase{"nul001.kVx", true}, HoldCase{"name.", false}, HoldCase{"name ", false},
        HoldCase{"a?c", false}, HoldCase{"a*", false}, HoldCase{"x:stream", false},
        HoldCase{"a|b", false}, HoldCase{"say \"hi\"", false}, HoldCase{"tab\there", false},
        HoldCase{"\xff.txt", false}, HoldCase{R"(..\victim.txt)", false}, HoldCase{"a/b", false}));

}  // namespace
}  // namespace tovik
