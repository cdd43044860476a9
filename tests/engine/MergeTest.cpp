#include <gtest/gtest.h>

#include <optional>

#include "EngineFixture.h"
#include "RunTimeError.h"

namespace tovik::test {
namespace {

using Op = FailingFiles::Op;

class MergeTest : public EngineTest {
 protected:
  // Pieces `numbers` of the set of "movie.avi", piece i holding `length` bytes of seed i.
  void MakePieces(std::initializer_list<int> numbers, std::size_t length = 10) {
    for (const int number : numbers)
      TempFolder::Write(folder / modSplit_Merge::Piece_Name("movie.avi", number),
                        RandomBytes(length, static_cast<std::uint32_t>(number)));
  }
  std::vector<char> Joined(std::initializer_list<int> numbers, std::size_t length = 10) const {
    std::vector<char> joined;
    for (const int number : numbers) {
      const auto piece = RandomBytes(length, static_cast<std::uint32_t>(number));
      joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
  }
  static std::string Name(int number) { return modSplit_Merge::Piece_Name("movie.avi", number); }
  std::string Piece(int number) const {
    return folder / modSplit_Merge::Piece_Name("movie.avi", number);
  }
};

TEST_F(MergeTest, AnyPieceOfASetJoinsAllIntoTheBasePath) {
  MakePieces({1, 2, 3});

  EXPECT_EQ(engine.Find_Last_Piece(Piece(2)), "3");
  engine.Merge_Files(Piece(2), "", 3, 0);

  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Bytes("movie.avi"), Joined({1, 2, 3}));
  EXPECT_EQ(engine.lngStep, 145);
  ASSERT_EQ(bar.widths.size(), 4U);
  EXPECT_NEAR(bar.widths[0], 144.2, 1e-4);
  EXPECT_NEAR(bar.widths[1], 287.4, 1e-4);
  EXPECT_NEAR(bar.widths[2], 430.6, 1e-4);
  EXPECT_EQ(bar.widths[3], 430.0F);
  for (const int number : {1, 2, 3}) EXPECT_TRUE(Exists(Name(number)));
}

TEST_F(MergeTest, FindLastPieceGivesTheHighestNumberPresentFrom999To2) {
  const struct {
    std::initializer_list<int> present;
    std::initializer_list<int> empty;
    int chosen;
    const char* last;
  } cases[] = {
      {{1, 2, 3, 4, 5, 7}, {}, 1, "7"}, {{1, 2, 3, 4}, {5}, 2, "4"},
      {{1, 2, 3, 4, 5}, {}, 3, "5"},    {{1}, {}, 1, ""},
      {{1, 999}, {}, 1, "999"},
  };
  for (const auto& c : cases) {
    TempFolder here;
    for (const int number : c.present)
      TempFolder::Write(here / modSplit_Merge::Piece_Name("movie.avi", number), {'x'});
    for (const int number : c.empty)
      TempFolder::Write(here / modSplit_Merge::Piece_Name("movie.avi", number), {});
    EXPECT_EQ(engine.Find_Last_Piece(here / modSplit_Merge::Piece_Name("movie.avi", c.chosen)),
              c.last);
  }
  EXPECT_THROW(engine.Find_Last_Piece(folder / "ab.kVx"), RunTimeError);
}

TEST_F(MergeTest, DeleteOneRemovesEachPieceAndOtherValuesKeepThem) {
  for (const int flag : {1, 0, 2}) {
    MakePieces({1, 2, 3, 4});
    std::filesystem::remove(folder / "movie.avi");

    engine.Merge_Files(Piece(4), folder / "movie.avi", 4, flag);

    EXPECT_TRUE(engine.blnSuccess);
    EXPECT_EQ(Bytes("movie.avi"), Joined({1, 2, 3, 4})) << flag;
    for (const int number : {1, 2, 3, 4}) EXPECT_EQ(Exists(Name(number)), flag != 1);
  }
}

TEST_F(MergeTest, PiecesAreAppendedAfterWhatTheMergedFileHolds) {
  MakePieces({1, 2});
  TempFolder::Write(folder / "out.bin", {'o', 'l', 'd'});

  engine.Merge_Files(Piece(1), folder / "out.bin", 2, 0);

  auto expected = std::vector<char>{'o', 'l', 'd'};
  const auto joined = Joined({1, 2});
  expected.insert(expected.end(), joined.begin(), joined.end());
  EXPECT_EQ(Bytes("out.bin"), expected);
}

// Every failure ends in the report, with the state on disk that the failure leaves.
TEST_F(MergeTest, AMergedFileInAMissingFolderIsReportedAndNoPieceIsDeleted) {
  MakePieces({1, 2});
  engine.blnSuccess = true;

  engine.Merge_Files(Piece(1), folder / "no/such/movie.avi", 2, 1);

  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0],
            (ShownBox{"Merging progress error encounter at: Tovik_Splitter " +
                          StandardText(failure::kPathNotFound) + ": " + folder.Path() +
                          "no/such/movie.avi",
                      "Merging file ERROR!", Icon::Warning, Buttons::Ok, Answer::Ok}));
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_TRUE(Exists(Name(1)));
  EXPECT_TRUE(Exists(Name(2)));
}

TEST_F(MergeTest, AGapInTheSetIsReportedByNameBeforeAnythingIsWrittenOrDeleted) {
  MakePieces({1, 2, 3, 4, 5, 7});
  const auto count = std::stoi(engine.Find_Last_Piece(Piece(1)));

  engine.Merge_Files(Piece(1), "", count, 1);

  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "Merging progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kFileNotFound) + ": " + Piece(6));
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_FALSE(Exists("movie.avi"));
  for (const int number : {1, 2, 3, 4, 5, 7}) EXPECT_TRUE(Exists(Name(number)));
}

TEST_F(MergeTest, ADiskThatFillsAtAPieceKeepsWhatWasAppendedAndDeleted) {
  MakePieces({1, 2, 3});
  files.FillDiskAfter(14);
  const auto descriptors = OpenDescriptors();

  engine.Merge_Files(Piece(3), "", 3, 1);

  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "Merging progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kDiskFull));
  EXPECT_FALSE(engine.blnSuccess);
  const auto joined = Joined({1, 2});
  EXPECT_EQ(Bytes("movie.avi"), std::vector<char>(joined.begin(), joined.begin() + 14));
  EXPECT_FALSE(Exists(Name(1))) << "appended before the failure, then deleted";
  EXPECT_TRUE(Exists(Name(2)));
  EXPECT_TRUE(Exists(Name(3)));
  EXPECT_EQ(OpenDescriptors(), descriptors) << "merged file and piece closed";
  EXPECT_GT(bar.width, 1.0F) << "the bar keeps the width it reached";
}

TEST_F(MergeTest, AFailedCloseOfTheMergedFileIsReportedNotSuccess) {
  MakePieces({1, 2});
  files.FailOn(Op::Close, 3, failure::kDeviceIo);  // each piece closes after its copy, then it

  engine.Merge_Files(Piece(1), "", 2, 0);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "Merging progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kDeviceIo));
}

TEST_F(MergeTest, OtherFailuresEndInTheReport) {
  const struct {
    const char* what;
    int count;
    std::string merged;
    std::optional<Op> op;
    int number;
  } cases[] = {
      {"a count of 0", 0, "", std::nullopt, failure::kDivisionByZero},
      {"a negative count", -2, "", std::nullopt, failure::kInvalidCall},
      {"a piece that cannot be read", 2, "", Op::OpenRead, failure::kDeviceIo},
      {"a piece that cannot be deleted", 2, "", Op::Delete, failure::kPermissionDenied},
      {"a merged file that is a piece of the set", 2, Piece(2), std::nullopt,
       failure::kPathFileAccess},
  };
  for (const auto& c : cases) {
    MakePieces({1, 2});
    FailingFiles failing(*system);
    if (c.op) failing.FailOn(*c.op, 1, c.number);
    ScriptedBoxes reported;
    modSplit_Merge merge(failing, reported, bar, Path_Rules::Posix());

    merge.Merge_Files(Piece(1), c.merged, c.count, 1);

    EXPECT_FALSE(merge.blnSuccess) << c.what;
    ASSERT_EQ(reported.shown.size(), 1U) << c.what;
    EXPECT_NE(reported.shown[0].text.find(StandardText(c.number)), std::string::npos)
        << c.what << ": " << reported.shown[0].text;
    EXPECT_TRUE(Exists(Name(2))) << c.what;
  }
}

}  // namespace
}  // namespace tovik::test
