// Checksum sidecars: the split writes what sha256sum writes, every merge refuses a set that does
// not match its sidecar before it writes anything, and the sidecar's text reads as sha256sum's.

#include <gtest/gtest.h>

#include <filesystem>

#include "Checksums.h"
#include "EngineFixture.h"
#include "RunTimeError.h"
#include "SidecarSet.h"

namespace tovik::test {
namespace {

using Op = FailingFiles::Op;

template <typename Case>
std::string Label(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.label;
}

class ChecksumTest : public EngineTest {
 protected:
  std::string Piece(int number) const {
    return folder / modSplit_Merge::Piece_Name("movie.avi", number);
  }
  // Every file in the folder with its bytes, to show that a refusal changed nothing.
  std::vector<std::pair<std::string, std::vector<char>>> Contents() const {
    std::vector<std::pair<std::string, std::vector<char>>> contents;
    for (const auto& name : folder.Names()) contents.emplace_back(name, Bytes(name));
    return contents;
  }
};

TEST_F(ChecksumTest, ASplitWritesTheLinesOfSha256sumForEachPieceThenTheWholeFile) {
  // Small pieces share a buffer of the hashes' queue; large ones span buffers, and their set
  // more than the queue holds.
  for (const std::size_t size : {std::size_t{1000}, (std::size_t{3} << 20) + 1}) {
    TempFolder out;
    // A target made after the question: the split goes on from the piece it could not open.
    const auto target = out / "new/";
    boxes.answers = {Answer::Yes};
    const auto source = MakeSource("movie.avi", size * 3 - 7);
    engine.blnWriteSidecar = true;
    engine.Split_File(source, target, static_cast<std::int64_t>(size), 0);
    ASSERT_TRUE(engine.blnSuccess);

    std::filesystem::copy_file(source, target + "movie.avi");
    const auto expected = Sha256sumOf(
        target, {"movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.kVx", "movie.avi"});
    EXPECT_EQ(TempFolder::Read(target + "movie.avi.sha256"),
              std::vector<char>(expected.begin(), expected.end()))
        << size;
  }
}

TEST_F(ChecksumTest, ASplitWritesNoSidecarUnlessAskedOrWhenItFails) {
  const auto source = MakeSource("movie.avi", 3000);
  TempFolder plain;
  engine.Split_File(source, plain.Path(), 1000, 0);
  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_FALSE(std::filesystem::exists(plain / "movie.avi.sha256"));

  // A sidecar must never vouch for a set that the split did not finish.
  TempFolder failed;
  engine.blnWriteSidecar = true;
  files.FillDiskAfter(1500);
  engine.Split_File(source, failed.Path(), 1000, 0);
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_FALSE(std::filesystem::exists(failed / "movie.avi.sha256"));

  // Nor one whose writing failed half way: each piece is one write, the sidecar the fourth.
  TempFolder cut;
  files.FillDiskAfter(3000 + 100);
  engine.Split_File(source, cut.Path(), 1000, 0);
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_NE(boxes.shown.back().text.find("Disk full"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(cut / "movie.avi.sha256"));
}

TEST_F(ChecksumTest, ASplitWithoutSidecarRemovesTheOldSetsSidecarButNotAChecksumOfTheSource) {
  const auto source = MakeSource("movie.avi", 3000);
  TempFolder out;
  engine.blnWriteSidecar = true;
  engine.Split_File(source, out.Path(), 1000, 0);
  ASSERT_TRUE(std::filesystem::exists(out / "movie.avi.sha256"));
  engine.blnWriteSidecar = false;
  engine.Split_File(source, out.Path(), 1500, 0);
  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_FALSE(std::filesystem::exists(out / "movie.avi.sha256"));

  std::filesystem::copy_file(source, out / "movie.avi");
  const auto own = Sha256sumOf(out.Path(), {"movie.avi"});
  TempFolder::Write(out / "movie.avi.sha256", {own.begin(), own.end()});
  engine.Split_File(source, out.Path(), 1000, 0);
  EXPECT_EQ(TempFolder::Read(out / "movie.avi.sha256"), std::vector<char>(own.begin(), own.end()));
}

TEST_F(ChecksumTest, AWholeSetWithItsSidecarMerges) {
  const auto source = WriteSetWithSidecar(folder.Path());
  engine.Merge_Files(Piece(2), "", 3, 1);
  EXPECT_TRUE(engine.blnSuccess) << (boxes.shown.empty() ? "" : boxes.shown.front().text);
  EXPECT_EQ(Bytes("movie.avi"), source);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"movie.avi", "movie.avi.sha256"}));
}

// The window and kvx check the set before they delete an old merged file, then merge: the set
// is hashed once, and only for the merge that follows the check.
TEST_F(ChecksumTest, AMergeRightAfterAPassedCheckDoesNotHashTheSetAgain) {
  WriteSetWithSidecar(folder.Path());
  ASSERT_TRUE(engine.Check_Set(Piece(1), "", 3));
  const auto checked = files.Calls(Op::OpenRead);
  engine.Merge_Files(Piece(1), "", 3, 0);
  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(files.Calls(Op::OpenRead) - checked, 3);  // each piece once, to append it

  SetDamages().front().apply(folder.Path());
  std::filesystem::remove(folder / "movie.avi");
  engine.Merge_Files(Piece(1), "", 3, 0);
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_FALSE(Exists("movie.avi"));
}

// The hashes run beside the reading: a read that fails while they work stops them, and the merge
// reports that read's own failure, as it was raised.
TEST_F(ChecksumTest, AReadThatFailsDuringTheCheckIsReportedAsItWasRaised) {
  WriteSetWithSidecar(folder.Path());
  const auto before = Contents();
  // Read 1 is the sidecar's, 2 to 4 the pieces'.
  for (const int nth : {2, 4}) {
    FailingFiles failing{*system};
    modSplit_Merge checking{failing, boxes, bar, Path_Rules::Posix()};
    failing.FailOn(Op::Read, nth, failure::kDeviceIo);
    boxes.shown.clear();

    checking.Merge_Files(Piece(1), "", 3, 0);

    EXPECT_FALSE(checking.blnSuccess);
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown.front().text,
              "Merging progress error encounter at: Tovik_Splitter "
              "Device I/O error: " +
                  Piece(nth - 1));
    EXPECT_EQ(Contents(), before);
  }
}

class SidecarRefusal : public ChecksumTest, public ::testing::WithParamInterface<SetDamage> {};

TEST_P(SidecarRefusal, TheMergeRefusesNamingTheFileAndWritesOrDeletesNothing) {
  WriteSetWithSidecar(folder.Path());
  GetParam().apply(folder.Path());
  const auto before = Contents();
  const auto count = std::stoi(engine.Find_Last_Piece(Piece(1)));

  engine.Merge_Files(Piece(1), "", count, 1);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  const auto& box = boxes.shown.front();
  EXPECT_TRUE(box.text.starts_with("Merging progress error encounter at: Tovik_Splitter "))
      << box.text;
  EXPECT_NE(box.text.find(folder / GetParam().named), std::string::npos) << box.text;
  EXPECT_EQ(box.title, "Merging file ERROR!");
  EXPECT_EQ(Contents(), before);  // pieces kept, no merged file
  EXPECT_EQ(files.Calls(Op::OpenReadWrite), 0);
}

TEST_P(SidecarRefusal, TheCheckNamesTheOneFaultyFile) {
  WriteSetWithSidecar(folder.Path());
  GetParam().apply(folder.Path());
  const auto check = [&] {
    return Sidecar_Faults(files, folder / "movie.avi", "movie.avi",
                          std::stoi(engine.Find_Last_Piece(Piece(1))), Path_Rules::Host());
  };
  try {
    const auto faults = check();
    ASSERT_EQ(faults.size(), 1U);
    EXPECT_NE(faults.front().Text().find(folder / GetParam().named), std::string::npos)
        << faults.front().Text();
  } catch (const RunTimeError& failure) {  // a sidecar that cannot be read as one at all
    EXPECT_EQ(failure.Number(), failure::kTypeMismatch);
    EXPECT_NE(failure.Description().find(folder / GetParam().named), std::string::npos)
        << failure.Description();
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, SidecarRefusal, ::testing::ValuesIn(SetDamages()), DamageName);

TEST_F(ChecksumTest, AMergeToldNotToCheckJoinsADamagedSetAsItIs) {
  const auto source = WriteSetWithSidecar(folder.Path());
  SetDamages().front().apply(folder.Path());  // a flipped byte
  engine.blnCheckSidecar = false;
  engine.Merge_Files(Piece(1), "", 3, 0);
  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_NE(Bytes("movie.avi"), source);
  EXPECT_EQ(Bytes("movie.avi").size(), source.size());
}

// The user's own checksum of the source, beside the pieces, is checked against the pieces joined.
TEST_F(ChecksumTest, ASidecarOfTheWholeFileAloneChecksThePiecesJoined) {
  for (const bool damaged : {false, true}) {
    TempFolder here;
    const auto source = WriteSetWithSidecar(here.Path());
    auto text = TempFolder::Read(here / "movie.avi.sha256");
    const auto lastLine = std::find(text.rbegin() + 1, text.rend(), '\n').base();
    text.erase(text.begin(), lastLine);
    if (damaged) text[0] = text[0] == '0' ? '1' : '0';
    TempFolder::Write(here / "movie.avi.sha256", text);

    const auto faults =
        Sidecar_Faults(files, here / "movie.avi", "movie.avi", 3, Path_Rules::Host());
    EXPECT_EQ(faults.size(), damaged ? 1U : 0U);
  }
}

struct LineCase {
  const char* label;
  const char* text;
  std::vector<Sidecar_Line> lines;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.label; }

const std::string kDigest(64, 'a');

class SidecarLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(SidecarLines, ReadAsSha256sumReadsThem) {
  EXPECT_EQ(Parse_Sidecar(GetParam().text, "/x/a.sha256"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SidecarLines,
    ::testing::Values(
        LineCase{"TextMode",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa  a b\n",
                 {{kDigest, "a b"}}},
        LineCase{"BinaryModeWithoutLastLineFeed",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa *x.kVx",
                 {{kDigest, "x.kVx"}}},
        LineCase{"UpperCaseOnWindowsLines",
                 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA  x\r\n\r\n",
                 {{kDigest, "x"}}},
        LineCase{"EscapedName",
                 "\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa  a\\\\b\\nc\n",
                 {{kDigest, "a\\b\nc"}}}),
    Label<LineCase>);

TEST(SidecarText, EscapesWhatSha256sumEscapesAndReadsBackTheSame) {
  const std::vector<Sidecar_Line> lines = {
      {kDigest, "plain.kVx"}, {kDigest, "back\\slash"}, {kDigest, "line\nbreak"}};
  const auto text = Sidecar_Text(lines);
  EXPECT_EQ(text, kDigest + "  plain.kVx\n\\" + kDigest + "  back\\\\slash\n\\" + kDigest +
                      "  line\\nbreak\n");
  EXPECT_EQ(Parse_Sidecar(text, "/x/a.sha256"), lines);
}

TEST(SidecarText, ALineThatIsNoChecksumLineFailsWithItsNumber) {
  for (const std::string& bad : {kDigest + " x", kDigest.substr(1) + "   x", kDigest + "  ",
                                 std::string(64, 'g') + "  x", "\\" + kDigest + "  a\\qb"}) {
    try {
      auto text = kDigest + "  ok\n";
      text += bad + "\n";
      Parse_Sidecar(text, "/x/a.sha256");
      ADD_FAILURE() << bad << " was read";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Number(), failure::kTypeMismatch) << bad;
      EXPECT_EQ(failure.Description(), "Type mismatch: /x/a.sha256 line 2 is no checksum line");
    }
  }
}

}  // namespace
}  // namespace tovik::test
