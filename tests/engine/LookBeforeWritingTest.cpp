// What the engine finds at a split's and a merge's paths before anything is written, in a folder
// holding a file of 10,000 bytes, an empty file, a folder, and where the host makes them, a pipe
// and links.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EngineFixture.h"
#include "RunTimeError.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;
using Fault = modSplit_Merge::Split_Fault;
using Check = modSplit_Merge::Piece_Check;

class LookBeforeWritingTest : public EngineTest {
 protected:
  void SetUp() override {
    MakeSource("movie.avi", 10'000);
    MakeSource("empty.bin", 0);
    fs::create_directory(folder / "sub");
    specials_ = MakePipe(folder / "pipe") && MakeLink(folder / "movie.avi", folder / "link") &&
                MakeLink(folder / "sub", folder / "sublink") &&
                MakeLink(folder / "nowhere", folder / "dangling");
  }
  // True when `name` begins with a pipe or link that this host did not make.
  bool Lacks(std::string_view name) const {
    return !specials_ && (name.starts_with("pipe") || name.starts_with("link") ||
                          name.starts_with("sublink") || name.starts_with("dangling"));
  }

 private:
  bool specials_ = false;
};

struct PlanCase {
  const char* source;
  const char* target;  // as Split_File takes it, ending in a separator
  std::int64_t size;
  Fault fault;
  std::int64_t length;
  std::int64_t count;
};

void PrintTo(const PlanCase& c, std::ostream* out) {
  *out << "splitting " << c.source << " into " << c.target << " by " << c.size;
}

class PlanSplitTest : public LookBeforeWritingTest,
                      public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanSplitTest, FindsTheFirstFaultAndWhatTheSplitWouldWrite) {
  const auto& c = GetParam();
  if (Lacks(c.source) || Lacks(c.target)) GTEST_SKIP() << "no pipes or links on this host";

  const auto plan = engine.Plan_Split(folder / c.source, folder / c.target, c.size);

  EXPECT_EQ(plan.fault, c.fault);
  EXPECT_EQ(plan.length, c.length);
  EXPECT_EQ(plan.count, c.count);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, PlanSplitTest,
    ::testing::Values(PlanCase{"movie.avi", "sub/", 4096, Fault::None, 10'000, 3},
                      PlanCase{"link", "sublink/", 4096, Fault::None, 10'000, 3},
                      PlanCase{"movie.avi", "new/", 4096, Fault::None, 10'000, 3},
                      PlanCase{"movie.avi", "", 10'000, Fault::None, 10'000, 1},
                      PlanCase{"absent.avi", "sub/", 4096, Fault::No_Source, 0, 0},
                      PlanCase{"dangling", "sub/", 4096, Fault::No_Source, 0, 0},
                      PlanCase{"missing/movie.avi", "sub/", 4096, Fault::No_Source, 0, 0},
                      PlanCase{"sub", "sub/", 4096, Fault::Not_A_File, 0, 0},
                      PlanCase{"pipe", "sub/", 4096, Fault::Not_A_File, 0, 0},
                      PlanCase{"empty.bin", "sub/", 4096, Fault::Empty_Source, 0, 0},
                      PlanCase{"movie.avi", "sub/", 10, Fault::Too_Many_Pieces, 10'000, 1000},
                      PlanCase{"movie.avi", "sub/", 11, Fault::None, 10'000, 910},
                      PlanCase{"movie.avi", "empty.bin/", 4096, Fault::Not_A_Folder, 10'000, 3},
                      PlanCase{"movie.avi", "pipe/", 4096, Fault::Not_A_Folder, 10'000, 3},
                      PlanCase{"movie.avi", "link/", 4096, Fault::Not_A_Folder, 10'000, 3},
                      // The first fault in the order checked is the one named.
                      PlanCase{"absent.avi", "empty.bin/", 4096, Fault::No_Source, 0, 0},
                      PlanCase{"movie.avi", "empty.bin/", 10, Fault::Too_Many_Pieces, 10'000,
                               1000}));

// Under the Windows rules, pieces named as devices are refused however the host names files: a
// set cut on Linux from con.txt would be the console once copied to Windows.
TEST_F(LookBeforeWritingTest, UnderWindowsRulesPiecesNamedAsDevicesAreRefused) {
  if (!Path_Rules::Host().CanHold("con.txt")) GTEST_SKIP() << "no file of that name here";
  for (const char* name : {"con.txt", "Aux.tar.gz", "nul"}) MakeSource(name, 10'000);
  modSplit_Merge windows(files, boxes, bar, Path_Rules::Windows());
  const auto plan = [&](const char* source) {
    return windows.Plan_Split(folder / source, folder / "sub/", 4096).fault;
  };

  EXPECT_EQ(plan("con.txt"), Fault::Unholdable_Name);
  EXPECT_EQ(plan("Aux.tar.gz"), Fault::Unholdable_Name);
  EXPECT_EQ(plan("nul"), Fault::None) << "nul001.kVx is a file's name";
  EXPECT_EQ(engine.Plan_Split(folder / "con.txt", folder / "sub/", 4096).fault, Fault::None)
      << "a host that holds the name splits it";
}

TEST_F(LookBeforeWritingTest, PlanSplitWritesNothing) {
  const auto before = folder.Names();
  engine.Plan_Split(folder / "movie.avi", folder / "new/", 4096);
  EXPECT_EQ(folder.Names(), before);
  EXPECT_TRUE(boxes.shown.empty());
}

struct PieceCase {
  const char* piece;
  Check check;
  Check folded;  // where names ignore case (Windows), when that changes the answer
};

void PrintTo(const PieceCase& c, std::ostream* out) { *out << c.piece; }

class CheckPieceTest : public LookBeforeWritingTest,
                       public ::testing::WithParamInterface<PieceCase> {
 protected:
  void SetUp() override {
    LookBeforeWritingTest::SetUp();
    for (const char* name : {"m001.kVx", "001.kVx", "ab.kVx", "x.kVx", "movie.avi001.kVX"})
      MakeSource(name, 10);
    MakeSource("movie.avi002.kVx", 0);
    fs::create_directory(folder / "dir001.kVx");
  }
};

TEST_P(CheckPieceTest, TellsAPieceNameWithSomethingBehindIt) {
  const auto& c = GetParam();
  EXPECT_EQ(engine.Check_Piece(folder / c.piece),
            Path_Rules::Host().foldsCase ? c.folded : c.check);
}

constexpr auto kFound = Check::Found;
constexpr auto kNoSuchPiece = Check::No_Such_Piece;
constexpr auto kNotAPieceName = Check::Not_A_Piece_Name;
INSTANTIATE_TEST_SUITE_P(
    Names, CheckPieceTest,
    ::testing::Values(PieceCase{"m001.kVx", kFound, kFound},
                      // Whether it can be merged is the set check's to say.
                      PieceCase{"movie.avi002.kVx", kFound, kFound},
                      PieceCase{"dir001.kVx", kFound, kFound},
                      PieceCase{"movie.avi003.kVx", kNoSuchPiece, kNoSuchPiece},
                      PieceCase{"missing/movie.avi001.kVx", kNoSuchPiece, kNoSuchPiece},
                      PieceCase{"001.kVx", kNotAPieceName, kNotAPieceName},
                      PieceCase{"ab.kVx", kNotAPieceName, kNotAPieceName},
                      PieceCase{"x.kVx", kNotAPieceName, kNotAPieceName},
                      // As copies through FAT or Windows spell it.
                      PieceCase{"movie.avi001.kVX", kFound, kFound},
                      PieceCase{"MOVIE.AVI001.KVX", kNoSuchPiece, kFound},
                      PieceCase{"movie.avi", kNotAPieceName, kNotAPieceName}));

TEST_F(LookBeforeWritingTest, PieceLengthsAreZeroWhereNoFileHoldsThePiece) {
  const auto piece = [&](int number) {
    return folder / modSplit_Merge::Piece_Name("movie.avi", number);
  };
  MakeSource(modSplit_Merge::Piece_Name("movie.avi", 1), 10);
  MakeSource("movie.avi002.KVX", 7);
  MakeSource(modSplit_Merge::Piece_Name("movie.avi", 3), 0);
  fs::create_directory(piece(4));
  MakeSource(modSplit_Merge::Piece_Name("movie.avi", 5), 4);

  const auto lengths = [&](int count) {
    return modSplit_Merge::Lengths_Of(
        engine.Piece_Identities(engine.List_Set(folder / "movie.avi"), count, false));
  };
  EXPECT_EQ(lengths(6), (std::vector<std::int64_t>{10, 7, 0, 0, 4, 0}));
  EXPECT_EQ(lengths(1), std::vector<std::int64_t>{10});
  EXPECT_EQ(operations.List(piece(1)).lengths, (std::vector<std::int64_t>{10, 7, 0, 0, 4}));
}

// Copied through FAT or Windows, a piece's extension may come back in another case; two files
// that differ in that alone are two candidates for one piece, and neither is taken.
TEST_F(LookBeforeWritingTest, APieceIsFoundUnderAnySpellingOfItsExtensionAndTwoAreRefused) {
  for (const char* name : {"s001.kVx", "s002.kvx", "s003.KVX", "s004.kVX"}) MakeSource(name, 10);
  for (const auto& [number, name] : std::vector<std::pair<int, std::string>>{
           {1, "s001.kVx"}, {2, "s002.kvx"}, {3, "s003.KVX"}, {4, "s004.kVX"}, {5, "s005.kVx"}})
    EXPECT_EQ(engine.List_Set(folder / "s").Piece_Path(number), folder / name) << number;
  EXPECT_EQ(engine.Find_Last_Piece(folder / "s001.kVx"), "4");

  // Where names ignore case, the stem is found in any case too.
  const Set_Listing windows(files, Path_Rules::Windows(), folder / "S");
  EXPECT_EQ(windows.Piece_Path(2), folder / "s002.kvx");
  EXPECT_EQ(windows.Piece_Path(5), folder / "S005.kVx");

  if (Path_Rules::Host().foldsCase) return;  // no two spellings of one name here
  MakeSource("s003.kVx", 10);
  try {
    engine.List_Set(folder / "s").Piece_Path(3);
    ADD_FAILURE() << "one of two taken";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.Description(), StandardText(failure::kPathFileAccess) + ": " +
                                         folder / "s003.kVx and " + folder / "s003.KVX" +
                                         " differ only in the case of the extension");
  }
  engine.Merge_Files(folder / "s001.kVx", "", 4, 1);
  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_NE(boxes.shown[0].text.find(folder / "s003.KVX"), std::string::npos) << boxes.shown[0];
  EXPECT_TRUE(Exists("s003.kVx") && Exists("s003.KVX") && !Exists("s"));
}

// A set of two pieces of 10 bytes in "set", and what may stand at the merged file: a file with
// content is replaced only when asked, and only once the new one is complete; nothing else is.
struct MergedCase {
  const char* merged;
  bool replace;
  Merge_Outcome::Result result;
  bool boxed;  // the merge's failure report was shown
};

void PrintTo(const MergedCase& c, std::ostream* out) {
  *out << "merging onto " << c.merged << (c.replace ? ", replacing" : "");
}

class MergeOntoFixture : public LookBeforeWritingTest {
 protected:
  void SetUp() override {
    LookBeforeWritingTest::SetUp();
    fs::create_directory(folder / "set");
    MakeSource("set/movie.avi001.kVx", 10, 1);
    MakeSource("set/movie.avi002.kVx", 7, 2);
    MakeSource("old", 50, 3);
  }
  std::string Piece(int number) const {
    return folder / ("set/" + modSplit_Merge::Piece_Name("movie.avi", number));
  }
};

class MergeOntoTest : public MergeOntoFixture, public ::testing::WithParamInterface<MergedCase> {};

TEST_P(MergeOntoTest, ChecksTheSetThenWhatIsThereAndReplacesOnlyAFileItMay) {
  using Result = Merge_Outcome::Result;
  const auto& c = GetParam();
  if (Lacks(c.merged)) GTEST_SKIP() << "no links on this host";
  const auto merged = folder / c.merged;
  auto joined = TempFolder::Read(Piece(1));
  const auto second = TempFolder::Read(Piece(2));
  joined.insert(joined.end(), second.begin(), second.end());
  const bool file = fs::is_regular_file(merged);
  const auto content = file ? TempFolder::Read(merged) : std::vector<char>{};

  const auto outcome =
      operations.Merge({.piece = Piece(2), .merged = merged, .replace = c.replace});

  EXPECT_EQ(outcome.result, c.result);
  EXPECT_EQ(engine.blnSuccess, c.result == Result::Merged);
  if (c.result == Result::Merged) {
    EXPECT_EQ(TempFolder::Read(merged), joined);
  } else if (file) {
    EXPECT_EQ(TempFolder::Read(merged), content);
  }
  EXPECT_EQ(!boxes.shown.empty(), c.boxed);
  EXPECT_EQ(TempFolder::Read(Piece(2)), second);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, MergeOntoTest,
    ::testing::Values(MergedCase{"out", false, Merge_Outcome::Result::Merged, false},
                      MergedCase{"dangling", false, Merge_Outcome::Result::Merged, false},
                      MergedCase{"empty.bin", false, Merge_Outcome::Result::Merged, false},
                      MergedCase{"old", false, Merge_Outcome::Result::Kept, false},
                      MergedCase{"old", true, Merge_Outcome::Result::Merged, false},
                      MergedCase{"sub", true, Merge_Outcome::Result::Onto_A_Folder, false},
                      MergedCase{"set/movie.avi001.kVx", true, Merge_Outcome::Result::Refused,
                                 true}));

// A set with a gap cannot be merged: the old merged file that it would replace stays.
TEST_F(MergeOntoFixture, ASetWithAGapLeavesTheOldMergedFile) {
  fs::remove(Piece(2));
  MakeSource("set/movie.avi003.kVx", 10, 3);

  const auto outcome =
      operations.Merge({.piece = Piece(1), .merged = folder / "old", .replace = true});

  EXPECT_EQ(outcome.result, Merge_Outcome::Result::Refused);
  EXPECT_EQ(Bytes("old"), RandomBytes(50, 3));
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_NE(boxes.shown[0].text.find(Piece(2)), std::string::npos) << boxes.shown[0];
}

}  // namespace
}  // namespace tovik::test
