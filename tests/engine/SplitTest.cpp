#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

#include "EngineFixture.h"
#include "RunTimeError.h"

namespace tovik::test {
namespace {

using Op = FailingFiles::Op;
namespace fs = std::filesystem;

class SplitTest : public EngineTest {
 protected:
  // The source's bytes from `offset`, `count` of them.
  static std::vector<char> Range(const std::vector<char>& bytes, std::size_t offset,
                                 std::size_t count) {
    // Nothing is checked here: offset + count must not pass the end of `bytes`, or the iterators
    // are invalid.
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + count)};
  }
};

TEST_F(SplitTest, CutsTheSourceIntoNumberedPiecesOfTheSize) {
  constexpr std::size_t S = 1454080;
  const auto source = MakeSource("movie.avi", 3000000);
  const auto bytes = Bytes("movie.avi");
  fs::create_directory(folder / "Out");

  engine.Split_File(source, folder / "Out/", S, 0);

  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(Bytes("Out/movie.avi001.kVx"), Range(bytes, 0, S));
  EXPECT_EQ(Bytes("Out/movie.avi002.kVx"), Range(bytes, S, S));
  // Two full pieces take 2 * 1454080 = 2908160 bytes, which leaves 3000000 - 2908160 = 91840 for
  // the third.
  EXPECT_EQ(Bytes("Out/movie.avi003.kVx"), Range(bytes, 2 * S, 91840));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "Out"), fs::directory_iterator()), 3);
  EXPECT_EQ(bar.bytes, 3000000);
  EXPECT_EQ(Bytes("movie.avi"), bytes) << "the source is only read";
}

TEST_F(SplitTest, AnOldPieceWithContentIsReplacedAndAnEmptyOneReused) {
  const auto source = MakeSource("data.bin", 25);
  // The old piece is longer than the new one on purpose: written over in place without being cut,
  // it would keep 90 stale bytes after the 10 new ones, and the comparison of whole contents would
  // fail.
  TempFolder::Write(folder / "data.bin001.kVx", RandomBytes(100, 99));
  TempFolder::Write(folder / "data.bin002.kVx", {});

  engine.Split_File(source, folder.Path(), 10, 0);

  const auto bytes = Bytes("data.bin");
  EXPECT_EQ(Bytes("data.bin001.kVx"), Range(bytes, 0, 10));
  EXPECT_EQ(Bytes("data.bin002.kVx"), Range(bytes, 10, 10));
  EXPECT_EQ(Bytes("data.bin003.kVx"), Range(bytes, 20, 5));
}

struct ProgressCase {
  std::int64_t pieces;
  std::int32_t step;
};

void PrintTo(const ProgressCase& c, std::ostream* out) {
  *out << c.pieces << " pieces, step " << c.step;
}

class ProgressTest : public EngineTest, public ::testing::WithParamInterface<ProgressCase> {};

// 435 / pieces, rounded half to even; the bar grows by step - 1.8 a piece, then is set full.
TEST_P(ProgressTest, TheBarGrowsByStepLessOnePointEightAPieceAndEndsFull) {
  // The source has one byte for each piece and is split at size 1, so the parameter is the piece
  // count itself.
  const auto [pieces, step] = GetParam();
  const auto source = MakeSource("p.bin", static_cast<std::size_t>(pieces));

  engine.Split_File(source, folder.Path(), 1, 0);

  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(engine.lngStep, step);
  // This has to stop the test, not just record a failure, since the loop below indexes `widths` up
  // to the piece count.
  ASSERT_GE(bar.widths.size(), static_cast<std::size_t>(pieces));
  float expected = 1.0F;
  for (std::size_t i = 0; i < static_cast<std::size_t>(pieces); ++i) {
    // The sum is made in double and narrowed to float after each piece, so that rounding builds up
    // piece by piece and is not left to the end. With a step of 0 the width falls by 1.8 each time
    // and is already -0.8 after the first piece.
    expected = static_cast<float>(static_cast<double>(expected) + step - 1.8);
    EXPECT_FLOAT_EQ(bar.widths[i], expected) << "piece " << i + 1;
  }
  EXPECT_FLOAT_EQ(bar.widths.back(), 430.0F);
  EXPECT_EQ(bar.widths.size(), static_cast<std::size_t>(pieces) + 1) << "set full once at the end";
}

// Most counts fall on a half, where the rounding rule shows: 435 / 2 = 217.5 goes up to 218 and
// 435 / 10 = 43.5 to 44, but 435 / 6 = 72.5 goes down to 72, 435 / 30 = 14.5 to 14 and 435 / 870 =
// 0.5 to 0.
INSTANTIATE_TEST_SUITE_P(Pieces, ProgressTest,
                         ::testing::Values(ProgressCase{2, 218}, ProgressCase{3, 145},
                                           ProgressCase{6, 72}, ProgressCase{10, 44},
                                           ProgressCase{30, 14}, ProgressCase{290, 2},
                                           ProgressCase{870, 0}, ProgressCase{999, 0}),
                         [](const auto& param) {
                           return std::to_string(param.param.pieces) + "pieces";
                         });

TEST_F(SplitTest, TheWidthsOfTwoPiecesAreThoseOfTheWorkedExample) {
  engine.Split_File(MakeSource("two", 2), folder.Path(), 1, 0);
  ASSERT_EQ(bar.widths.size(), 3U);
  // The step is 218, so the widths are 1 + 218 - 1.8 = 217.2 and 217.2 + 216.2 = 433.4. The second
  // is past the full width of 430, which is why the final setting can also bring the bar back.
  EXPECT_NEAR(bar.widths[0], 217.2, 1e-4);
  EXPECT_NEAR(bar.widths[1], 433.4, 1e-4);
  EXPECT_EQ(bar.widths[2], 430.0F);
}

// Every missing level of the target is made, as a user who said yes to making it expects.
TEST_F(SplitTest, AMissingTargetAnsweredYesIsMadeAndTheSplitCompletes) {
  const auto source = MakeSource("movie.avi", 30);
  boxes.answers = {Answer::Yes};

  engine.Split_File(source, folder / "new/deeper/", 10, 0);

  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0],
            (ShownBox{"Specify target path NOT found! Would you like to create it?",
                      "Target path NOT found!", Icon::Question, Buttons::YesNo, Answer::Yes}));
  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_EQ(Bytes("new/deeper/movie.avi001.kVx").size(), 10U);
  EXPECT_EQ(Bytes("new/deeper/movie.avi003.kVx").size(), 10U);
  EXPECT_FLOAT_EQ(bar.width, 430.0F);
}

TEST_F(SplitTest, AMissingTargetAnsweredNoIsReportedAndNothingIsWritten) {
  const auto source = MakeSource("movie.avi", 30);
  boxes.answers = {Answer::No};
  // Set to true beforehand so that the check for false shows that the split cleared it, and not
  // that it was never set.
  engine.blnSuccess = true;
  const auto descriptors = OpenDescriptors();

  engine.Split_File(source, folder / "new/", 10, 1);

  ASSERT_EQ(boxes.shown.size(), 2U);
  // The second box names the first piece and not the folder, because the missing folder comes to
  // light as the failure to open that piece.
  EXPECT_EQ(
      boxes.shown[1],
      (ShownBox{"Splitting progress error encounter at: Tovik_Splitter " +
                    StandardText(failure::kPathNotFound) + ": " + folder / "new/movie.avi001.kVx",
                "Splitting file ERROR!", Icon::Warning, Buttons::Ok, Answer::Ok}));
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_FALSE(Exists("new"));
  EXPECT_EQ(OpenDescriptors(), descriptors) << "the source is closed";
}

// After Yes the split has no trap of its own left: the failure itself reaches the caller.
TEST_F(SplitTest, AFailureAfterYesReachesTheCaller) {
  const struct {
    const char* target;
    std::int64_t diskBytes;
    int number;
  } cases[] = {
      // A file where a folder of the target should be: no folder can be made below it.
      {"plain/levels/", -1, failure::kPathNotFound},
      {"one/", 15, failure::kDiskFull},
  };
  MakeSource("plain", 1);
  for (const auto& c : cases) {
    const auto source = MakeSource("movie.avi", 30);
    ScriptedBoxes asked;
    asked.answers = {Answer::Yes};
    FailingFiles failing(*system);
    if (c.diskBytes >= 0) failing.FillDiskAfter(c.diskBytes);
    modSplit_Merge split(failing, asked, bar, Path_Rules::Host());
    split.blnSuccess = true;

    try {
      split.Split_File(source, folder / c.target, 10, 0);
      ADD_FAILURE() << c.target << ": no failure";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Number(), c.number) << c.target;
    }
    EXPECT_EQ(asked.shown.size(), 1U) << "only the question, no report: " << c.target;
    EXPECT_TRUE(split.blnSuccess) << "left as it was: " << c.target;
  }
}

// Whole pieces left by a failed split would merge into a part of the source that looks complete,
// alone or with what is left of an older set of the name.
TEST_F(SplitTest, ADiskThatFillsAtAPieceEndsInTheReportAndLeavesNoPieceOfTheName) {
  for (const bool older : {false, true}) {
    TempFolder out;
    if (older)
      for (const int number : {1, 2, 3, 4, 5})
        TempFolder::Write(out / modSplit_Merge::Piece_Name("movie.avi", number), RandomBytes(10));
    TempFolder::Write(out / "other.bin001.kVx", RandomBytes(10));
    const auto source = MakeSource("movie.avi", 30);
    FailingFiles failing(*system);
    failing.FillDiskAfter(14);
    ScriptedBoxes reported;
    modSplit_Merge split(failing, reported, bar, Path_Rules::Host());
    const auto descriptors = OpenDescriptors();

    split.Split_File(source, out.Path(), 10, 1);

    ASSERT_EQ(reported.shown.size(), 1U);
    EXPECT_EQ(reported.shown[0].text, "Splitting progress error encounter at: Tovik_Splitter " +
                                          StandardText(failure::kDiskFull) + ": " +
                                          out / "movie.avi002.kVx could not be written");
    EXPECT_FALSE(split.blnSuccess);
    EXPECT_EQ(out.Names(), std::vector<std::string>{"other.bin001.kVx"}) << older;
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(Bytes("movie.avi"), RandomBytes(30, 7)) << "the source is kept";
  }
}

// A split refused before it wrote or deleted a piece leaves an older set of the name whole.
TEST_F(SplitTest, ASymbolicLinkUnderAPieceNameIsRefusedBeforeAnythingIsWritten) {
  const auto source = MakeSource("movie.avi", 30);
  TempFolder out;
  // Each piece is seeded with its number, so the checks below can tell an untouched piece from one
  // that was rewritten or swapped. Piece 003 is then replaced by the link.
  for (const int number : {1, 2, 3, 4})
    TempFolder::Write(out / modSplit_Merge::Piece_Name("movie.avi", number),
                      RandomBytes(10, static_cast<std::uint32_t>(number)));
  TempFolder elsewhere;
  TempFolder::Write(elsewhere / "precious", RandomBytes(5, 9));
  // The second target does not exist: opening a piece through such a link could create the file in
  // the other folder, which the list of names there would show.
  for (const char* target : {"precious", "nothing-yet"}) {
    const auto link = out / "movie.avi003.kVx";
    fs::remove(PathOf(link));
    if (!MakeLink(elsewhere / target, link)) GTEST_SKIP() << "no links on this host";
    ScriptedBoxes reported;
    modSplit_Merge split(files, reported, bar, Path_Rules::Host());

    split.Split_File(source, out.Path(), 10, 0);

    EXPECT_FALSE(split.blnSuccess) << target;
    ASSERT_EQ(reported.shown.size(), 1U) << target;
    EXPECT_EQ(reported.shown[0].text, "Splitting progress error encounter at: Tovik_Splitter " +
                                          StandardText(failure::kPathFileAccess) + ": " + link +
                                          " is a symbolic link")
        << target;
    // Piece 001 comes before the link in writing order, so its old bytes show that the names are
    // checked before the first write. Piece 004 is above the new count of 3 and shows that the
    // removal of leftovers did not run either.
    EXPECT_EQ(TempFolder::Read(out / "movie.avi001.kVx"), RandomBytes(10, 1)) << target;
    EXPECT_EQ(TempFolder::Read(out / "movie.avi004.kVx"), RandomBytes(10, 4)) << target;
    EXPECT_TRUE(fs::is_symlink(PathOf(link))) << target;
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"precious"}) << target;
    EXPECT_EQ(TempFolder::Read(elsewhere / "precious"), RandomBytes(5, 9)) << target;
  }
}

TEST_F(SplitTest, AnEmptyOrMissingSourceIsReportedAndNothingIsCreated) {
  const struct {
    const char* name;
    bool create;
    int number;
  } cases[] = {
      {"empty.bin", true, failure::kDivisionByZero},
      {"missing.bin", false, failure::kFileNotFound},
  };
  for (const auto& c : cases) {
    if (c.create) TempFolder::Write(folder / c.name, {});
    ScriptedBoxes reported;
    modSplit_Merge split(files, reported, bar, Path_Rules::Host());

    // The target folder is missing as well, yet the only box is the report: the source has to fail
    // before the question about the folder is reached.
    split.Split_File(folder / c.name, folder / "out/", 10, 0);

    ASSERT_EQ(reported.shown.size(), 1U) << c.name;
    EXPECT_EQ(reported.shown[0].title, "Splitting file ERROR!");
    EXPECT_NE(reported.shown[0].text.find(StandardText(c.number)), std::string::npos)
        << reported.shown[0].text;
    EXPECT_FALSE(split.blnSuccess);
    // Opening a missing source in a mode that creates files would leave an empty one under its
    // name.
    EXPECT_EQ(Exists(c.name), c.create) << "a missing source is not created";
  }
}

// Close is where a file system may first report that written bytes did not reach the disk.
TEST_F(SplitTest, AFailedCloseOfAPieceIsReportedNotSuccess) {
  const auto source = MakeSource("movie.avi", 30);
  // The second close belongs to piece 002, so piece 001 is complete by then and piece 003 must
  // never be opened.
  files.FailOn(Op::Close, 2, failure::kDeviceIo);  // pieces close in order, the source last

  engine.Split_File(source, folder.Path(), 10, 0);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].title, "Splitting file ERROR!");
  EXPECT_NE(boxes.shown[0].text.find(StandardText(failure::kDeviceIo)), std::string::npos)
      << boxes.shown[0].text;
  EXPECT_FALSE(Exists("movie.avi003.kVx")) << "no piece after the one that failed";
  EXPECT_EQ(Bytes("movie.avi"), RandomBytes(30, 7)) << "the source is kept";
}

TEST_F(SplitTest, AFailingPieceOpenOtherThanAMissingFolderAsksNothing) {
  const auto source = MakeSource("movie.avi", 30);
  // The second open of this kind is for piece 002, when piece 001 is already written. Only a path
  // that is not found leads to the question about making the folder; a denied permission goes
  // straight to the report.
  files.FailOn(Op::OpenReadWrite, 2, failure::kPermissionDenied);

  engine.Split_File(source, folder.Path(), 10, 0);

  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].title, "Splitting file ERROR!");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"}) << "piece 001 removed too";
}

// One set is left: the pieces of an earlier, longer split of the same name would be joined in,
// and so would an earlier piece under another spelling of the extension. Those above the count
// are removed only once the new set is complete.
TEST_F(SplitTest, PiecesOfTheSameNameAboveTheCountAreRemovedAndOthersLeft) {
  // The new split makes 4 pieces of 35 bytes, so these are all above its count. The gap from 7 to
  // 999 means that the removal cannot stop at the first number that is absent.
  for (const int number : {5, 6, 7, 999})
    TempFolder::Write(folder / modSplit_Merge::Piece_Name("data.bin", number), RandomBytes(10));
  TempFolder::Write(folder / "data.bin002.KVX", RandomBytes(10));
  TempFolder::Write(folder / "data.bin009.kvx", RandomBytes(10));
  TempFolder::Write(folder / "other.bin005.kVx", RandomBytes(10));
  // An empty file under a piece's name is not taken for a piece: it is still in the final list,
  // and the last piece found is 4.
  TempFolder::Write(folder / "data.bin008.kVx", {});
  const auto source = MakeSource("data.bin", 35);
  bool staleWhileWriting = false;
  // The fourth open is for the last piece of the new set. The callback looks at that moment
  // whether old piece 005 is still there, which the list of names after the split could not tell.
  files.Before(Op::OpenReadWrite, 4, [&] { staleWhileWriting = Exists("data.bin005.kVx"); });

  engine.Split_File(source, folder.Path(), 10, 0);

  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_TRUE(staleWhileWriting) << "until the last piece, an older set may still be wanted";
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{
                                "data.bin", "data.bin001.kVx", "data.bin002.kVx", "data.bin003.kVx",
                                "data.bin004.kVx", "data.bin008.kVx", "other.bin005.kVx"}));
  EXPECT_EQ(engine.Find_Last_Piece(folder / "data.bin001.kVx"), "4");
}

// The window checks the count it showed; a source that grew since is refused by the engine.
TEST_F(SplitTest, MoreThan999PiecesAreRefusedWithTheCountBoxBeforeAnythingIsWritten) {
  // At size 1 this makes 1000 pieces, one more than the most a set may have.
  const auto source = MakeSource("grown.bin", 1000);
  engine.blnSuccess = true;

  engine.Split_File(source, folder.Path(), 1, 1);

  EXPECT_EQ(boxes.shown, (std::vector<ShownBox>{{"Error! SPLIT file number too large! Please check",
                                                 "SPLIT number too large", Icon::Warning,
                                                 Buttons::Ok, Answer::Ok}}));
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"grown.bin"});
}

TEST_F(SplitTest, ASourceInUseByAnotherOperationIsRefusedAndNoPieceWritten) {
  const auto source = MakeSource("movie.avi", 30);
  // The lock has to outlive the call to Split_File, so it is a named object that lasts to the end
  // of the test.
  const HeldLock other(source);

  engine.Split_File(source, folder.Path(), 10, 0);

  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "Splitting progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kPermissionDenied) + ": " + source +
                                     " is in use by another split or merge");
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
}

// A power cut after the split, or after its source is gone, must find the pieces on disk, under
// their names; a write that fails when the disk writes it back is reported by the split.
TEST_F(SplitTest, TheSplitFlushesEveryPieceAndTheirFolderBeforeItIsDoneAndTheSourceGoes) {
  const auto source = MakeSource("movie.avi", 25);
  fs::create_directory(folder / "out");
  const auto done =
      engine.Split_Set({source, folder / "out/", 10}, engine.List_Set(folder / "out/movie.avi"));
  ASSERT_TRUE(done);

  engine.Delete_Source(*done);

  // The pieces are flushed by threads of their own, in whatever order they come to them.
  ASSERT_EQ(files.log.size(), 5U);
  std::vector<std::string> flushes(files.log.begin(), files.log.begin() + 3);
  std::sort(flushes.begin(), flushes.end());
  EXPECT_EQ(flushes, (std::vector<std::string>{"Flush " + folder / "out/movie.avi001.kVx",
                                               "Flush " + folder / "out/movie.avi002.kVx",
                                               "Flush " + folder / "out/movie.avi003.kVx"}));
  EXPECT_EQ(files.log[3], "FlushFolder " + folder / "out/");
  EXPECT_EQ(files.log[4], "Delete " + source);
}

// A flush that fails is a write the disk refused: the split fails naming the piece, and leaves
// none of its pieces, whether the piece was flushed while later ones were written or at the end.
TEST_F(SplitTest, AFlushThatFailsEndsTheSplitNamingThePieceAndLeavesNoPiece) {
  const auto source = MakeSource("movie.avi", 30);
  for (const int nth : {1, 30}) {
    FailingFiles failing(*system);
    failing.FailOn(Op::Flush, nth, failure::kDeviceIo);
    ScriptedBoxes reported;
    modSplit_Merge split(failing, reported, bar, Path_Rules::Host());

    split.Split_File(source, folder.Path(), 1, 0);

    EXPECT_FALSE(split.blnSuccess);
    ASSERT_EQ(reported.shown.size(), 1U) << nth;
    // The pieces are flushed by threads of their own: the nth flush is of one piece or another.
    const auto& text = reported.shown[0].text;
    EXPECT_TRUE(text.starts_with("Splitting progress error encounter at: Tovik_Splitter " +
                                 StandardText(failure::kDeviceIo) + ": " + folder / "movie.avi0"))
        << text;
    EXPECT_TRUE(text.ends_with(".kVx could not be flushed to the disk")) << text;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"}) << nth;
  }
}

// What is under the source's name when it is to be deleted, after the flush, must be the file
// that was split, as it was read.
TEST_F(SplitTest, ASourceThatChangedOrWasReplacedSinceTheSplitReadItIsKept) {
  const struct {
    const char* what;
    std::function<void(const std::string& source)> change;
  } cases[] = {
      {"bytes appended",
       [](const std::string& source) {
         auto bytes = TempFolder::Read(source);
         bytes.push_back('+');
         TempFolder::Write(source, bytes);
       }},
      {"a byte rewritten, the length kept",
       [](const std::string& source) { TempFolder::Rewrite(source, 3, "x"); }},
      {"another file renamed onto its name",
       [](const std::string& source) { TempFolder::Replace(source, RandomBytes(25, 8)); }},
  };
  for (const auto& c : cases) {
    const auto source = MakeSource("movie.avi", 25);
    const auto done = engine.Split_Set({source, folder.Path(), 10}, engine.List_Set(source));
    ASSERT_TRUE(done);
    c.change(source);

    try {
      engine.Delete_Source(*done);
      ADD_FAILURE() << c.what << ": deleted";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Description(), StandardText(failure::kPathFileAccess) + ": " + source +
                                           " changed while it was split, so it is kept")
          << c.what;
    }
    EXPECT_TRUE(Exists("movie.avi")) << c.what;
  }
}

// On POSIX "\" is a character of a name: a\b is one file, whose pieces are not those of b.
TEST_F(SplitTest, ABackslashIsPartOfTheNameOnPosix) {
  if (Path_Rules::Host().separators.find('\\') != std::string_view::npos)
    GTEST_SKIP() << "a separator on this host";
  // If the backslash were taken for a separator, the pieces of a\b would be named after b alone,
  // and the first would overwrite this file.
  TempFolder::Write(folder / "b001.kVx", RandomBytes(10, 5));
  const auto bytes = RandomBytes(15, 6);
  TempFolder::Write(folder / R"(a\b)", bytes);

  engine.Split_File(folder / R"(a\b)", folder.Path(), 10, 0);

  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(Bytes(R"(a\b001.kVx)"), Range(bytes, 0, 10));
  EXPECT_EQ(Bytes(R"(a\b002.kVx)"), Range(bytes, 10, 5));
  EXPECT_EQ(Bytes("b001.kVx"), RandomBytes(10, 5));
  // The merge is given piece 002 and still returns all 15 bytes, so the name shared by the set is
  // found again from a\b002.kVx with its backslash intact.
  engine.Merge_Files(folder / R"(a\b002.kVx)", folder / "back", 2, 0);
  EXPECT_EQ(Bytes("back"), bytes);
}

}  // namespace
}  // namespace tovik::test
