// The numbered piece rule and the split of standard input, below kvx: which names are pieces of
// which set, a set from NAME.000, and a stream that fails or is stopped half way, which leaves no
// piece, as a split of a file that fails does.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "PieceRule.h"
#include "RunTimeError.h"
#include "SetListing.h"

namespace tovik::test {
namespace {

// A numbered name needs three to five digits after the last dot and something before that dot, so
// 99999 is accepted while 100000, 01 and a bare .001 give no style. The kVx ending matches in
// either case, but 001.kVx has no base name and is refused.
TEST(PieceRule, TheChosenPiecesNameChoosesTheRule) {
  struct Case {
    const char* name;
    std::optional<Piece_Style> style;
  };
  const Case cases[] = {
      {"movie.avi001.kVx", Piece_Style::Kvx},
      {"movie.avi001.KVX", Piece_Style::Kvx},
      {"a.7z.001", Piece_Style::Numbered},
      {"a.7z.000", Piece_Style::Numbered},
      {"a.7z.1000", Piece_Style::Numbered},
      {"a.7z.99999", Piece_Style::Numbered},
      {"a.7z.100000", std::nullopt},
      {"a.7z.01", std::nullopt},
      {".001", std::nullopt},
      {"001.kVx", std::nullopt},
      {"a.7z.0x1", std::nullopt},
      {"movie.avi", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(Style_Of(c.name), c.style) << c.name;
}

// Numbers are padded to three digits and no further: 999 and 1000 are pieces, 0999 and 01000 give
// -1. Two files in one folder therefore can't claim the same number of a set. Since 0 is a valid
// suffix, -1 is what marks a name outside the set.
TEST(PieceRule, ANumberedNameHasOneSpellingForEachNumber) {
  struct Case {
    const char* name;
    std::int64_t suffix;
  };
  const Case cases[] = {{"a.7z.001", 1},     {"a.7z.000", 0},   {"a.7z.999", 999},
                        {"a.7z.1000", 1000}, {"a.7z.0999", -1}, {"a.7z.01000", -1},
                        {"b.7z.001", -1},    {"a.7z001", -1},   {"a.7z.001.kVx", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(Numbered_Suffix(c.name, "a.7z", Path_Rules::Posix()), c.suffix) << c.name;
  // The path rules decide whether case matters: under the Windows rules A.7Z.002 belongs to a.7z.
  EXPECT_EQ(Numbered_Suffix("A.7Z.002", "a.7z", Path_Rules::Windows()), 2);
  EXPECT_EQ(Numbered_Name("a.7z", 1000), "a.7z.1000");
  EXPECT_EQ(Base_Of("/out/a.7z.002", Piece_Style::Numbered), "/out/a.7z");
}

TEST_F(EngineTest, ASetFromZeroCountsItsFirstPieceAsPieceOne) {
  for (const auto* name : {"x.000", "x.001", "x.002", "x001.kVx", "x.1003"})
    TempFolder::Write(folder / name, {'a'});
  const Set_Listing numbered(files, Path_Rules::Host(), folder / "x", Piece_Style::Numbered);
  // With x.000 present each number is the suffix plus one, so x.1003 is piece 1004. The kVx file
  // shares the base x but stays out of this list.
  EXPECT_EQ(numbered.Numbers(), (std::vector<std::int64_t>{1, 2, 3, 1004}));
  EXPECT_EQ(numbered.Piece_Path(1), folder / "x.000");
  // No x.003 was written: the path is worked out from the number, whether or not the piece exists.
  EXPECT_EQ(numbered.Piece_Path(4), folder / "x.003");
  const Set_Listing kvx(files, Path_Rules::Host(), folder / "x");
  EXPECT_EQ(kvx.Numbers(), (std::vector<std::int64_t>{1}));
}

class StreamSplit : public EngineTest {
 protected:
  void SetUp() override {
    files.InputFrom(MakeSource("input", 10'000));
    // The output gets its own folder, apart from the input file, so a listing of it shows only
    // pieces and what the split adds.
    std::filesystem::create_directory(folder / "out");
  }
  Split_Outcome SplitInput() {
    return operations.Split_Stream({"x", folder / "out/", 1000, true, true, std::nullopt});
  }
};

TEST_F(StreamSplit, TheInputIsCutIntoThePiecesOfAFile) {
  const auto outcome = SplitInput();
  ASSERT_TRUE(outcome.complete) << (boxes.shown.empty() ? "" : boxes.shown[0].text);
  ASSERT_EQ(outcome.written.size(), 12U);  // ten pieces, the sidecar and the script
  std::vector<char> joined;
  for (int number = 1; number <= 10; ++number) {
    const auto piece =
        TempFolder::Read(folder / ("out/" + modSplit_Merge::Piece_Name("x", number)));
    EXPECT_EQ(piece.size(), 1000U);
    joined.insert(joined.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(joined, Bytes("input"));
}

TEST_F(StreamSplit, AReadThatFailsOrAStopHalfWayLeavesNoPiece) {
  // An older set of the name, which the split had begun to replace.
  for (int number = 1; number <= 12; ++number)
    TempFolder::Write(folder / ("out/" + modSplit_Merge::Piece_Name("x", number)), {'o'});
  // `number` is the failure whose standard text the report must contain.
  struct Case {
    const char* label;
    std::function<void()> arrange;
    int number;
  };
  const Case cases[] = {
      {"ReadError", [this] { files.FailOn(FailingFiles::Op::Read, 5, failure::kDeviceIo); },
       failure::kDeviceIo},
      {"Stopped", [this] { bar.stopAfter = 3; }, failure::kUserInterrupt},
  };
  for (const auto& c : cases) {
    c.arrange();
    // The fixture's boxes serve both cases, so the first report is cleared to let the count of one
    // hold for each.
    boxes.shown.clear();
    const auto outcome = SplitInput();
    EXPECT_FALSE(outcome.pieces) << c.label;
    // Pieces 11 and 12 of the older set lie beyond the ten this input would fill, yet they must be
    // gone too.
    EXPECT_TRUE(SortedNames(folder / "out").empty()) << c.label;
    ASSERT_EQ(boxes.shown.size(), 1U) << c.label;
    EXPECT_NE(boxes.shown[0].text.find(StandardText(c.number)), std::string::npos)
        << c.label << boxes.shown[0].text;
    // The case just run emptied the folder; without the old set put back, the next would start
    // with nothing to remove.
    for (int number = 1; number <= 12; ++number)
      TempFolder::Write(folder / ("out/" + modSplit_Merge::Piece_Name("x", number)), {'o'});
  }
}

}  // namespace
}  // namespace tovik::test
