// The batch scripts run under a real command interpreter, Wine's cmd, as users run them: in the
// pieces' folder and from another one, twice, and with a piece missing or cut. A script rebuilds
// its source byte for byte beside itself, or reports the fault and leaves every file as it was.
// One Wine prefix serves the whole program, since making one takes seconds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "RunTimeError.h"
#include "posix/Wine.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;

Wine* wine = nullptr;

using Contents = std::map<std::string, std::vector<char>>;

Contents Read_All(const std::string& folder) {
  Contents contents;
  for (const auto& name : SortedNames(folder)) contents[name] = TempFolder::Read(folder + name);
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

std::string Shown(const Ran& ran) {
  const auto& text = ran.printed;
  return "cmd ended with " + std::to_string(ran.status) + " and printed:\n" +
         (text.size() > 3000 ? "..." + text.substr(text.size() - 3000) : text);
}

class WineTest : public EngineTest {
 protected:
  // Splits `bytes`, as a source named `name`, into `place` with a script, which is renamed
  // rebuild.bat so that the command line that starts it stays plain: the script's content is
  // what is tested here. Gives the script's path.
  std::string Split(const std::string& name, const std::vector<char>& bytes,
                    const std::string& place, std::int64_t size) {
    const auto source = sources / name;
    TempFolder::Write(source, bytes);
    engine.Split_File(source, place, size, 1);
    EXPECT_TRUE(engine.blnSuccess) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
    fs::rename(place + modSplit_Merge::Strip_Ext(name) + ".bat", place + "rebuild.bat");
    return place + "rebuild.bat";
  }

  TempFolder sources;
  TempFolder elsewhere;  // a folder the script is started from, holding a file of the same name
};

struct SetCase {
  const char* what;
  std::string name;
  std::int64_t pieces;
  bool delayed = false;
  std::string bystander = {};  // a file that a misread name would name
  std::string place = {};      // a folder of this name holds the pieces, when given
};

void PrintTo(const SetCase& c, std::ostream* out) {
  *out << c.what << " (" << c.pieces << " pieces)" << (c.delayed ? ", delayed expansion" : "");
}

class WineScriptTest : public WineTest, public ::testing::WithParamInterface<SetCase> {};

// Run in the pieces' folder, then again from another folder that holds a file of the source's
// name: each time the source is rebuilt beside the script, and nothing else changes.
TEST_P(WineScriptTest, RebuildsTheSourceBesideItselfAndChangesNothingElse) {
  ASSERT_TRUE(wine != nullptr && wine->Ready());
  const auto& c = GetParam();
  const auto place = c.place.empty() ? folder.Path() : folder / c.place + "/";
  fs::create_directory(place);
  // Two bytes a piece keep even 999 pieces small; the last piece holds one.
  const auto bytes = RandomBytes(static_cast<std::size_t>(c.pieces * 2 - 1), 11);
  if (!c.bystander.empty()) TempFolder::Write(place + c.bystander, RandomBytes(9, 5));
  const auto script = Split(c.name, bytes, place, 2);
  TempFolder::Write(elsewhere / c.name, RandomBytes(5, 9));
  auto expected = Read_All(place);
  expected[c.name] = bytes;
  const auto other = Read_All(elsewhere.Path());

  for (const auto& from : {place, elsewhere.Path()}) {
    const auto ran = wine->Cmd(from, script, {c.delayed});

    EXPECT_EQ(ran.status, 0) << "from " << from << "\n" << Shown(ran);
    EXPECT_EQ(Differing(expected, Read_All(place)), std::vector<std::string>{})
        << "from " << from << "\n"
        << Shown(ran);
    EXPECT_EQ(Differing(other, Read_All(elsewhere.Path())), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sets, WineScriptTest,
    ::testing::Values(
        SetCase{"a short set", "movie.avi", 3}, SetCase{"a single piece", "movie.avi", 1},
        SetCase{"a long set", "movie.avi", 739},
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
        SetCase{"bangs, a caret and a percent", "50% (a&b)^!c!.txt", 3, true, "50 (a&b).txt"},
        // The script's own folder reaches it whole; cmd reads it as written between quotes.
        SetCase{"a folder with blanks, & ( ) ^ ; , =", "movie.avi", 3, false, "", "my & (x) ^y;,="},
        SetCase{"a folder with a bang", "movie.avi", 3, false, "", "wow!"}));

// What is done to the pieces, in their folder, before the script runs.
struct FaultCase {
  const char* what;
  std::string name;
  std::int64_t pieces;
  std::function<void(const std::string& place, const std::string& name)> fault;
  std::vector<std::string> shown;  // lines the script must print
  Start start = {};
  std::int64_t size = 10;  // of a piece; the last holds 5 bytes less
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

bool Reports_A_Piece(const std::string& line) {
  return line.find(" is missing or not ") != std::string::npos;
}

// The lines of `printed` that report a piece.
std::vector<std::string> Reported(const std::string& printed) {
  std::vector<std::string> lines;
  for (std::size_t start = 0, end = 0; (end = printed.find("\r\n", start)) != std::string::npos;
       start = end + 2) {
    auto line = printed.substr(start, end - start);
    if (Reports_A_Piece(line)) lines.push_back(std::move(line));
  }
  return lines;
}

void Remove(const std::string& path) { fs::remove(path); }
void Grow(const std::string& path) { fs::resize_file(path, fs::file_size(path) + 1); }
void Shrink(const std::string& path) { fs::resize_file(path, fs::file_size(path) - 1); }

class WineFaultTest : public WineTest, public ::testing::WithParamInterface<FaultCase> {};

// The source stands beside its pieces, as after a split into its own folder: run twice, from the
// folder and from another one, the script names the fault, ends with error level 1, and every
// file, the source first, stays byte for byte as it was.
TEST_P(WineFaultTest, ReportsTheFaultAndLeavesEveryFileAsItWas) {
  ASSERT_TRUE(wine != nullptr && wine->Ready());
  const auto& c = GetParam();
  const auto bytes = RandomBytes(static_cast<std::size_t>(c.pieces * c.size - 5), 13);
  const auto script = Split(c.name, bytes, folder.Path(), c.size);
  TempFolder::Write(folder / c.name, bytes);
  c.fault(folder.Path(), c.name);
  const auto before = Read_All(folder.Path());
  const auto other = Read_All(elsewhere.Path());

  for (const auto& from : {folder.Path(), elsewhere.Path()}) {
    const auto ran = wine->Cmd(from, script, c.start);

    EXPECT_EQ(ran.status, 1) << Shown(ran);
    for (const auto& line : c.shown)
      EXPECT_NE(ran.printed.find(line + "\r\n"), std::string::npos) << line << "\n" << Shown(ran);
    std::vector<std::string> faulty;
    std::copy_if(c.shown.begin(), c.shown.end(), std::back_inserter(faulty), Reports_A_Piece);
    EXPECT_EQ(Reported(ran.printed), faulty) << "only the faulty pieces\n" << Shown(ran);
    EXPECT_EQ(Differing(before, Read_All(folder.Path())), std::vector<std::string>{})
        << "from " << from << "\n"
        << Shown(ran);
    EXPECT_EQ(Differing(other, Read_All(elsewhere.Path())), std::vector<std::string>{});
  }
}

std::string Kept(const std::string& name) {
  return '"' + name + "\" was not rebuilt; every file is left as it was";
}

std::string Wrong(const std::string& piece, int bytes) {
  return '"' + piece + "\" is missing or not " + std::to_string(bytes) + " bytes long";
}

// A name whose lists of pieces take several lines: 50 pieces a line. Its paths stay within the
// 260 characters that cmd reads.
const std::string kLong = std::string(146, 'n') + ".bin";
const std::string kOdd = "100% & (x)^y!.dat";

INSTANTIATE_TEST_SUITE_P(
    Faults, WineFaultTest,
    ::testing::Values(
        FaultCase{"a piece is missing",
                  "movie.avi",
                  3,
                  [](const std::string& place, const std::string& name) {
                    Remove(place + name + "002.kVx");
                  },
                  {Wrong("movie.avi002.kVx", 10), Kept("movie.avi")}},
        FaultCase{"the last piece is missing",
                  "movie.avi",
                  3,
                  [](const std::string& place, const std::string& name) {
                    Remove(place + name + "003.kVx");
                  },
                  {Wrong("movie.avi003.kVx", 5), Kept("movie.avi")}},
        FaultCase{"the first piece is a byte short, the last a byte long",
                  "movie.avi",
                  3,
                  [](const std::string& place, const std::string& name) {
                    Shrink(place + name + "001.kVx");
                    Grow(place + name + "003.kVx");
                  },
                  {Wrong("movie.avi001.kVx", 10), Wrong("movie.avi003.kVx", 5), Kept("movie.avi")}},
        FaultCase{"pieces on two check lines of a long set are missing and cut",
                  kLong,
                  100,
                  [](const std::string& place, const std::string& name) {
                    Remove(place + name + "030.kVx");
                    Shrink(place + name + "080.kVx");
                  },
                  {Wrong(kLong + "030.kVx", 10), Wrong(kLong + "080.kVx", 10), Kept(kLong)}},
        FaultCase{"a piece of a name with % & ^ ( ) ! is missing",
                  kOdd,
                  3,
                  [](const std::string& place, const std::string& name) {
                    Remove(place + name + "002.kVx");
                  },
                  {Wrong(kOdd + "002.kVx", 10), Kept(kOdd)},
                  {true}},
        // The disk fills while the pieces are joined, after the first of four copy lines: 8
        // blocks of 512 or 1024 bytes hold more than its 30 pieces of 100 bytes, and fewer than
        // 100. What was joined goes, and the source stays.
        FaultCase{"the copy fails halfway",
                  kLong,
                  100,
                  [](auto&&...) {},
                  {Kept(kLong)},
                  {false, 8},
                  100}));

// movie.avi and movie.mkv both name their script movie.bat: the second split keeps the first
// one's script, which still rebuilds movie.avi.
TEST_F(WineTest, TwoSourcesOfOneScriptNameKeepTheFirstScript) {
  ASSERT_TRUE(wine != nullptr && wine->Ready());
  const auto avi = RandomBytes(25, 3);
  TempFolder::Write(sources / "movie.avi", avi);
  TempFolder::Write(sources / "movie.mkv", RandomBytes(30, 4));
  engine.Split_File(sources / "movie.avi", folder.Path(), 10, 1);
  ASSERT_TRUE(engine.blnSuccess);
  const auto first = Bytes("movie.bat");
  boxes.shown.clear();

  engine.Split_File(sources / "movie.mkv", folder.Path(), 10, 1);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "Splitting progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kFileExists) + ": " +
                                     (folder / "movie.bat") +
                                     " is not a batch script of this program for movie.mkv");
  EXPECT_EQ(Bytes("movie.bat"), first);
  auto expected = Read_All(folder.Path());
  expected["movie.avi"] = avi;
  const auto ran = wine->Cmd(folder.Path(), folder / "movie.bat");
  EXPECT_EQ(ran.status, 0) << Shown(ran);
  EXPECT_EQ(Differing(expected, Read_All(folder.Path())), std::vector<std::string>{}) << Shown(ran);
}

}  // namespace
}  // namespace tovik::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tovik::test::wine = new tovik::test::Wine;  // owned by GoogleTest from here on
  ::testing::AddGlobalTestEnvironment(tovik::test::wine);
  return RUN_ALL_TESTS();
}
