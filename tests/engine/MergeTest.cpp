#include <gtest/gtest.h>

#include <functional>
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

// The merged file takes its name only when complete: an old file of that name is replaced then,
// and a merge that fails leaves it as it was, with no trace of the new one.
TEST_F(MergeTest, AnOldMergedFileIsReplacedOnlyByACompleteOne) {
  for (const bool fails : {false, true}) {
    MakePieces({1, 2, 3});
    const std::vector<char> old(50, 'o');  // longer than the set: no old byte may survive
    TempFolder::Write(folder / "out.bin", old);
    FailingFiles failing(*system);
    // Each piece is one copy, counted as one write: this is the copy of piece 3.
    if (fails) failing.FailOn(Op::Write, 3, failure::kDeviceIo);
    ScriptedBoxes reported;
    modSplit_Merge merge(failing, reported, bar, Path_Rules::Host());

    merge.Merge_Files(Piece(1), folder / "out.bin", 3, 0);

    EXPECT_EQ(merge.blnSuccess, !fails);
    EXPECT_EQ(Bytes("out.bin"), fails ? old : Joined({1, 2, 3})) << fails;
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{Name(1), Name(2), Name(3), "out.bin"}))
        << "no file under the incomplete name";
  }
}

// Until the last piece is in and the whole is flushed, the bytes go to a file whose name says it
// is incomplete; the merged file's own name is not there yet.
TEST_F(MergeTest, TheMergedFileIsWrittenUnderAnIncompleteNameAndRenamedWhenComplete) {
  MakePieces({1, 2, 3});
  std::vector<std::string> during;
  files.Before(Op::Write, 3, [&] { during = folder.Names(); });  // the copy of the last piece

  engine.Merge_Files(Piece(1), "", 3, 1);

  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(during, (std::vector<std::string>{"movie.avi.incomplete", Name(1), Name(2), Name(3)}));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
  EXPECT_EQ(Bytes("movie.avi"), Joined({1, 2, 3}));
}

// A killed merge leaves its incomplete file behind; the next merge onto that name removes it,
// unless the merge that writes it is still at work and holds it.
TEST_F(MergeTest, AnIncompleteFileLeftByAKilledMergeIsRemovedByTheNext) {
  MakePieces({1, 2});
  const auto left = folder / "movie.avi.incomplete";
  TempFolder::Write(left, RandomBytes(7, 9));
  {
    const HeldLock working(left);
    engine.Merge_Files(Piece(1), "", 2, 1);
    EXPECT_FALSE(engine.blnSuccess);
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "Merging progress error encounter at: Tovik_Splitter " +
                                       StandardText(failure::kPermissionDenied) + ": " + left +
                                       " is in use by another split or merge");
    EXPECT_EQ(Bytes("movie.avi.incomplete"), RandomBytes(7, 9));
  }
  engine.Merge_Files(Piece(1), "", 2, 1);
  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
  EXPECT_EQ(Bytes("movie.avi"), Joined({1, 2}));
}

// Every failure ends in the report, with the state on disk that the failure leaves.
TEST_F(MergeTest, AMergedFileInAMissingFolderIsReportedAndNoPieceIsDeleted) {
  MakePieces({1, 2});
  engine.blnSuccess = true;

  engine.Merge_Files(Piece(1), folder / "no/such/movie.avi", 2, 1);

  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(
      boxes.shown[0],
      (ShownBox{"Merging progress error encounter at: Tovik_Splitter " +
                    StandardText(failure::kPathNotFound) + ": " + folder / "no/such/movie.avi",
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

TEST_F(MergeTest, ADiskThatFillsAtAPieceRemovesTheMergedFileItMadeAndKeepsEveryPiece) {
  MakePieces({1, 2, 3});
  files.FillDiskAfter(14);
  const auto descriptors = OpenDescriptors();

  engine.Merge_Files(Piece(3), "", 3, 1);

  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "Merging progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kDiskFull) + ": " +
                                     folder / "movie.avi.incomplete could not be written");
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_FALSE(Exists("movie.avi")) << "no partial merged file that looks complete";
  for (const int number : {1, 2, 3}) EXPECT_TRUE(Exists(Name(number))) << number;
  EXPECT_EQ(OpenDescriptors(), descriptors) << "merged file and piece closed";
  EXPECT_GT(bar.width, 1.0F) << "the bar keeps the width it reached";
}

TEST_F(MergeTest, AFailedCloseOfTheMergedFileIsReportedNotSuccess) {
  MakePieces({1, 2});
  // Each piece closes after its copy; the merged file is opened to see that it is still the one
  // written, closed, renamed, then closed.
  files.FailOn(Op::Close, 4, failure::kDeviceIo);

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
    modSplit_Merge merge(failing, reported, bar, Path_Rules::Host());

    merge.Merge_Files(Piece(1), c.merged, c.count, 1);

    EXPECT_FALSE(merge.blnSuccess) << c.what;
    ASSERT_EQ(reported.shown.size(), 1U) << c.what;
    EXPECT_NE(reported.shown[0].text.find(StandardText(c.number)), std::string::npos)
        << c.what << ": " << reported.shown[0].text;
    EXPECT_TRUE(Exists(Name(2))) << c.what;
  }
}

// A set whose pieces do not fit together is refused, naming the piece and what is wrong with
// it, before the merged file is made or a piece deleted.
TEST_F(MergeTest, APieceOfTheWrongLengthIsRefusedByNameBeforeAnythingIsWrittenOrDeleted) {
  const struct {
    const char* what;
    std::size_t lengths[4];  // of pieces 1 to 4; 0 leaves the piece out
    int faulty;
    int number;
  } cases[] = {
      {"a short middle piece", {10, 4, 10, 3}, 2, failure::kBadRecordLength},
      {"a long middle piece", {10, 10, 12, 3}, 3, failure::kBadRecordLength},
      {"a last piece longer than piece 001", {10, 10, 10, 11}, 4, failure::kBadRecordLength},
      {"no piece 001", {0, 10, 10, 3}, 1, failure::kFileNotFound},
  };
  for (const auto& c : cases) {
    TempFolder here;
    for (int number = 1; number <= 4; ++number) {
      const auto length = c.lengths[number - 1];
      if (length != 0)
        TempFolder::Write(here / Name(number), RandomBytes(length, static_cast<unsigned>(number)));
    }
    ScriptedBoxes reported;
    modSplit_Merge merge(files, reported, bar, Path_Rules::Host());

    merge.Merge_Files(here / Name(4), "", 4, 1);

    EXPECT_FALSE(merge.blnSuccess) << c.what;
    ASSERT_EQ(reported.shown.size(), 1U) << c.what;
    const auto& text = reported.shown[0].text;
    EXPECT_TRUE(text.starts_with("Merging progress error encounter at: Tovik_Splitter " +
                                 StandardText(c.number) + ": " + here / Name(c.faulty)))
        << c.what << ": " << text;
    EXPECT_FALSE(std::filesystem::exists(here / "movie.avi")) << c.what;
    for (int number = 1; number <= 4; ++number)
      EXPECT_EQ(std::filesystem::exists(here / Name(number)), c.lengths[number - 1] != 0)
          << c.what << ", piece " << number;
  }
}

TEST_F(MergeTest, TheFaultsOfASetNameEveryMissingPieceAndEveryPieceOfTheWrongLength) {
  MakePieces({1, 3, 5});
  TempFolder::Write(Piece(2), RandomBytes(7));
  TempFolder::Write(Piece(6), RandomBytes(3));

  const auto lengths = [&](int count) {
    return modSplit_Merge::Lengths_Of(
        engine.Piece_Identities(engine.List_Set(folder / "movie.avi"), count, false));
  };
  const auto faults = modSplit_Merge::Faults_Of(lengths(6));

  std::vector<std::pair<std::int64_t, std::int64_t>> found;
  found.reserve(faults.size());
  for (const auto& fault : faults) found.emplace_back(fault.number, fault.length);
  EXPECT_EQ(found, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 7}, {4, 0}}));
  EXPECT_TRUE(modSplit_Merge::Faults_Of(lengths(1)).empty());
}

TEST_F(MergeTest, TheMergeOfASetWithAGapReportsItAndTouchesNothing) {
  MakePieces({1, 2, 4});
  TempFolder::Write(folder / "movie.avi", {'o', 'l', 'd'});
  engine.blnSuccess = true;

  const auto outcome = operations.Merge({.piece = Piece(1), .replace = true});

  EXPECT_EQ(outcome.result, Merge_Outcome::Result::Refused);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0],
            (ShownBox{"Merging progress error encounter at: Tovik_Splitter " +
                          StandardText(failure::kFileNotFound) + ": " + Piece(3),
                      "Merging file ERROR!", Icon::Warning, Buttons::Ok, Answer::Ok}));
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_EQ(Bytes("movie.avi"), (std::vector<char>{'o', 'l', 'd'}));
  EXPECT_EQ(engine
                .Check_Set(engine.List_Set(folder / "movie.avi"), folder / "movie.avi",
                           files.WhatIs(folder / "movie.avi"), 2, true)
                .bytes,
            2 * std::ssize(Bytes(Name(1))));
}

// A power cut after the pieces are gone must find the merged file on disk under its name: it is
// flushed and renamed, and its folder flushed, before the first piece is deleted.
TEST_F(MergeTest, WithDeleteTheMergedFileAndItsNameAreOnDiskBeforeAnyPieceIsDeleted) {
  MakePieces({1, 2, 3});

  engine.Merge_Files(Piece(1), "", 3, 1);

  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(files.log, (std::vector<std::string>{
                           "Flush " + folder / "movie.avi.incomplete",
                           "Rename " + folder / "movie.avi", "FlushFolder " + folder.Path(),
                           "Delete " + Piece(1), "Delete " + Piece(2), "Delete " + Piece(3)}));
  EXPECT_EQ(Bytes("movie.avi"), Joined({1, 2, 3}));
}

TEST_F(MergeTest, AMergedFileInUseByAnotherOperationIsRefusedAndLeftAlone) {
  MakePieces({1, 2});
  const auto merged = folder / "out.bin";
  TempFolder::Write(merged, {});
  const HeldLock other(merged);

  engine.Merge_Files(Piece(1), merged, 2, 1);

  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "Merging progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kPermissionDenied) + ": " + merged +
                                     " is in use by another split or merge");
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_TRUE(Bytes("out.bin").empty());
  EXPECT_TRUE(Exists(Name(1)));
  EXPECT_TRUE(Exists(Name(2)));
}

TEST_F(MergeTest, HoldingTheMergedFileRefusesOneInUseAndDeletesNothing) {
  TempFolder::Write(folder / "movie.avi", {'o', 'l', 'd'});
  {
    const HeldLock other(folder / "movie.avi");
    EXPECT_THROW(engine.Hold_Merged(folder / "movie.avi", files.WhatIs(folder / "movie.avi")),
                 RunTimeError);
  }
  EXPECT_NE(engine.Hold_Merged(folder / "movie.avi", files.WhatIs(folder / "movie.avi")), nullptr);
  EXPECT_EQ(engine.Hold_Merged(folder / "absent", files.WhatIs(folder / "absent")), nullptr);
  EXPECT_EQ(Bytes("movie.avi"), (std::vector<char>{'o', 'l', 'd'}));
}

// Another program at work on the pieces while the merge runs: whatever it changes, the merge
// joins only what it checked, or nothing. A piece kept open from the check to its copy is still
// the file checked, or refused: written to, cut or renamed over, its file is another file.
TEST_F(MergeTest, APieceChangedAfterTheCheckIsRefusedByNameAndNothingIsWrittenOrDeleted) {
  const auto append = [](const std::string& path) {
    auto bytes = TempFolder::Read(path);
    bytes.insert(bytes.end(), 5, '+');
    TempFolder::Write(path, bytes);
  };
  const auto rewrite = [](const std::string& path) { TempFolder::Rewrite(path, 4, "x"); };
  const auto replace = [](const std::string& path) {
    TempFolder::Replace(path, RandomBytes(10, 77));
  };
  const struct {
    const char* what;
    bool keptOpen;  // the pieces stay open from the check to their copies
    Op op;
    int nth;  // the call of `op` just before which the piece changes
    int piece;
    std::function<void(const std::string&)> change;
  } cases[] = {
      // The old merged file is opened to hold it, then each piece for its copy, the check having
      // kept none open: opens 2 to 4 are the copies.
      {"bytes appended to the last piece before its copy", false, Op::OpenRead, 4, 3, append},
      {"a byte of a piece rewritten before its copy, its length kept", false, Op::OpenRead, 3, 2,
       rewrite},
      {"another file of the same length put under the piece's name", false, Op::OpenRead, 3, 2,
       replace},
      // Each piece is one copy, counted as one write.
      {"a byte of a piece rewritten while it is copied", false, Op::Write, 2, 2, rewrite},
      // The pieces are opened for the check, then the old merged file to hold it.
      {"bytes appended to a piece kept open", true, Op::OpenRead, 4, 2, append},
      {"a byte rewritten in a piece kept open, the length kept", true, Op::OpenRead, 4, 2, rewrite},
      {"another file renamed onto the name of a piece kept open", true, Op::OpenRead, 4, 2,
       replace},
  };
  for (const auto& c : cases) {
    // Windows renames no file over one that a program holds open: the piece stays the one checked.
    const bool renames =
        std::string_view(c.what) == "another file renamed onto the name of a piece kept open";
    if (renames && &Path_Rules::Host() == &Path_Rules::Windows()) continue;
    TempFolder here;
    for (const int number : {1, 2, 3})
      TempFolder::Write(here / Name(number), RandomBytes(10, static_cast<std::uint32_t>(number)));
    const std::vector<char> old(20, 'o');
    TempFolder::Write(here / "movie.avi", old);
    FailingFiles changing(*system);
    // As when more pieces are checked than the host lets a process keep open.
    if (!c.keptOpen) changing.KeepOpenAtMost(0);
    changing.Before(c.op, c.nth, [&] { c.change(here / Name(c.piece)); });
    ScriptedBoxes reported;
    modSplit_Merge merge(changing, reported, bar, Path_Rules::Host());

    merge.Merge_Files(here / Name(1), "", 3, 1);

    EXPECT_FALSE(merge.blnSuccess) << c.what;
    ASSERT_EQ(reported.shown.size(), 1U) << c.what;
    EXPECT_EQ(reported.shown[0].text, "Merging progress error encounter at: Tovik_Splitter " +
                                          StandardText(failure::kPathFileAccess) + ": " +
                                          here / Name(c.piece) +
                                          " changed since the set was checked")
        << c.what;
    EXPECT_EQ(TempFolder::Read(here / "movie.avi"), old) << c.what;
    EXPECT_EQ(SortedNames(here.Path()),
              (std::vector<std::string>{"movie.avi", Name(1), Name(2), Name(3)}))
        << c.what;
  }
}

// Changed once its bytes are in the merged file, a piece holds what the merged file does not:
// it is kept, and the merge says so instead of reporting success.
TEST_F(MergeTest, APieceChangedAfterItWasMergedIsNotDeleted) {
  MakePieces({1, 2, 3});
  files.Before(Op::FlushFolder, 1, [&] { TempFolder::Rewrite(Piece(2), 0, "changed"); });

  engine.Merge_Files(Piece(1), "", 3, 1);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "Merging progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kPathFileAccess) + ": " + Piece(2) +
                                     " changed after it was merged, so it is kept");
  EXPECT_EQ(Bytes("movie.avi"), Joined({1, 2, 3}));
  EXPECT_EQ(std::string(Bytes(Name(2)).data(), 7), "changed");
  EXPECT_FALSE(Exists(Name(1)));
}

// Only a file is replaced by the merged file: a folder or a pipe under its name is refused
// before anything is written.
TEST_F(MergeTest, AMergedNameThatIsNoFileIsRefusedBeforeAnythingIsWritten) {
  MakePieces({1, 2});
  std::filesystem::create_directory(PathOf(folder / "folder"));
  std::vector<std::string> names = {"folder"};
  if (MakePipe(folder / "pipe")) names.emplace_back("pipe");
  for (const auto& name : names) {
    ScriptedBoxes reported;
    modSplit_Merge merge(files, reported, bar, Path_Rules::Host());
    const auto before = folder.Names();

    merge.Merge_Files(Piece(1), folder / name, 2, 1);

    EXPECT_FALSE(merge.blnSuccess) << name;
    ASSERT_EQ(reported.shown.size(), 1U) << name;
    EXPECT_EQ(reported.shown[0].text, "Merging progress error encounter at: Tovik_Splitter " +
                                          StandardText(failure::kPathFileAccess) + ": " +
                                          folder / name);
    EXPECT_EQ(folder.Names(), before) << name;
  }
  EXPECT_EQ(files.Calls(Op::OpenNew), 0);
}

}  // namespace
}  // namespace tovik::test
