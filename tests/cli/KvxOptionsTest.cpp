// The options that change what kvx leaves on disk, the listing of a set, and what a person sees
// on a terminal.

#include <string>
#include <vector>

#include "KvxFixture.h"

namespace tovik::test {
namespace {

// A source of three pieces split into set/ by kvx itself.
class KvxWithSet : public KvxTest {
 protected:
  // Cuts the 8292 bytes of the source at 4096, which gives pieces of 4096, 4096 and 100 bytes. The
  // source stays in the test folder, outside set/, so a merge beside the pieces does not meet it.
  void SetUp() override {
    Write("movie.avi", source);
    std::filesystem::create_directories(At("set"));
    ASSERT_EQ(Kvx({"split", "-q", "-b", "4K", "-o", "set", "movie.avi"}).code, 0);
  }

  // In ascending order, the order in which NamesIn is expected to return them when a test compares
  // the two.
  std::vector<std::string> Pieces() const {
    return {"movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.kVx"};
  }

  // Initialized with the fixture object, so it is ready before SetUp writes it out. The extra 100
  // bytes make the last piece shorter than the others.
  const std::vector<char> source = RandomBytes(2 * 4096 + 100);
};

TEST_F(KvxWithSet, ForceReplacesAnExistingMergedFile) {
  Write("out", RandomBytes(50'000, 7));  // longer than the source: no old byte may survive

  // Without --force an existing target is a failure, and the old bytes must still be there.
  // Calling RandomBytes again with the same length and seed gives the bytes to compare with.
  EXPECT_EQ(Kvx({"merge", "-q", "-o", "out", "set/movie.avi002.kVx"}).code, 1);
  EXPECT_EQ(Read("out"), RandomBytes(50'000, 7));

  const auto forced = Kvx({"merge", "-q", "--force", "-o", "out", "set/movie.avi002.kVx"});
  ASSERT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(Read("out"), source);
}

TEST_F(KvxWithSet, DeletePiecesLeavesOnlyTheMergedFile) {
  // No -o is given, so the merged file takes the source's name in the folder of the pieces. Once
  // the pieces are gone it must be the only entry there.
  const auto merged = Kvx({"merge", "-q", "--delete-pieces", "set/movie.avi003.kVx"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(NamesIn("set"), std::vector<std::string>{"movie.avi"});
  EXPECT_EQ(Read("set/movie.avi"), source);
}

TEST_F(KvxWithSet, ListShowsEachPieceAndTheTotal) {
  const auto listed = Kvx({"list", "set/movie.avi002.kVx"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  std::string expected;
  // Builds the rows from the sizes on disk: "001  4096", "002  4096", "003  100", then a total of
  // 8292 bytes. The fixed "00" is right only while the set has fewer than ten pieces.
  for (std::size_t i = 0; i < Pieces().size(); ++i)
    expected += "00" + std::to_string(i + 1) + "  " +
                std::to_string(std::filesystem::file_size(At("set/" + Pieces()[i]))) + "\n";
  expected += "total: 3 pieces, " + std::to_string(source.size()) + " bytes\n";
  EXPECT_EQ(listed.out, expected);
}

TEST_F(KvxWithSet, AGapIsListedAndStopsTheMergeBeforeAnythingIsWrittenOrDeleted) {
  std::filesystem::remove(At("set/movie.avi002.kVx"));

  const auto listed = Kvx({"list", "set/movie.avi003.kVx"});
  EXPECT_EQ(listed.code, 1);
  EXPECT_NE(listed.out.find("001  4096\n"), std::string::npos) << listed.out;
  // The two spaces after the number are the form of a piece's row, so this search does not hit the
  // "missing: 002" line that is expected next.
  EXPECT_EQ(listed.out.find("002  "), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("missing: 002\n"), std::string::npos) << listed.out;
  // The total counts only the pieces that are there: 4096 + 100 = 4196.
  EXPECT_NE(listed.out.find("total: 2 pieces, 4196 bytes"), std::string::npos) << listed.out;

  // Both --force and --delete-pieces are given, so nothing but the check of the set stands between
  // this command and a change on disk. The names afterwards show that neither a merged file
  // appeared nor a piece went.
  const auto merged = Kvx({"merge", "-q", "--delete-pieces", "--force", "set/movie.avi001.kVx"});
  EXPECT_EQ(merged.code, 1);
  EXPECT_NE(merged.err.find("movie.avi002.kVx"), std::string::npos) << merged.err;
  EXPECT_EQ(NamesIn("set"), (std::vector<std::string>{"movie.avi001.kVx", "movie.avi003.kVx"}));
}

TEST_F(KvxWithSet, ASetOfOnePieceListsAsCompleteAndMerges) {
  // Goes into the folder that already holds the three pieces of movie.avi, so the listing must
  // pick its pieces by name. Without -b the 100 bytes fit in one piece, and the total then says
  // "piece" in the singular.
  Write("small.bin", RandomBytes(100, 3));
  ASSERT_EQ(Kvx({"split", "-q", "-o", "set", "small.bin"}).code, 0);

  const auto listed = Kvx({"list", "set/small.bin001.kVx"});
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.out, "001  100\ntotal: 1 piece, 100 bytes\n");
  ASSERT_EQ(Kvx({"merge", "-q", "-o", "back", "set/small.bin001.kVx"}).code, 0);
  EXPECT_EQ(Read("back"), RandomBytes(100, 3));
}

// kvx list and kvx merge apply the engine's one check, with one message on a terminal or not.
TEST_F(KvxWithSet, AShortMiddlePieceIsListedAndStopsTheMergeWithOneMessage) {
  // Cut from 4096 to 100 bytes, a length that would be fine for the last piece. In the middle of a
  // set a piece has to be as long as the first.
  std::filesystem::resize_file(At("set/movie.avi002.kVx"), 100);

  const auto listed = Kvx({"list", "set/movie.avi001.kVx"});
  EXPECT_EQ(listed.code, 1);
  EXPECT_NE(listed.out.find("002  100\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("wrong length: 002\n"), std::string::npos) << listed.out;

  const std::string says =
      "Merging progress error encounter at: Tovik_Splitter Bad record length: " +
      At("set/movie.avi002.kVx") + " holds 100 bytes";
  const std::vector<std::string> merge = {KVX_PATH, "merge", "--delete-pieces",
                                          "-o",     "back",  "set/movie.avi003.kVx"};
  // The same command runs twice where the host has terminals. That works because a refused merge
  // leaves the set as it was, so the second run meets the same fault.
  std::vector<Outcome> outcomes = {RunProgram(folder.Path(), merge)};
  if (HasTerminals()) outcomes.push_back(RunProgramOnTerminal(folder.Path(), merge));
  for (const auto& outcome : outcomes) {
    EXPECT_EQ(outcome.code, 1);
    // Both streams are searched as one text, so the same check serves a run with a terminal and
    // one without, whichever stream carries the message.
    EXPECT_NE((outcome.err + outcome.out).find(says), std::string::npos)
        << outcome.err << outcome.out;
  }
  EXPECT_FALSE(Exists("back"));
  EXPECT_EQ(NamesIn("set"), Pieces());
}

// At 8192 bytes a piece the source now needs two pieces, of 8192 and 100 bytes. The old piece 003
// from SetUp has to go, or it would count as a third piece of the new set and spoil the merge.
TEST_F(KvxWithSet, ASplitIntoFewerPiecesLeavesOneSet) {
  const auto split = Kvx({"split", "-q", "-b", "8K", "-o", "set", "movie.avi"});
  ASSERT_EQ(split.code, 0) << split.err;
  EXPECT_EQ(NamesIn("set"), (std::vector<std::string>{"movie.avi001.kVx", "movie.avi002.kVx"}));
  ASSERT_EQ(Kvx({"merge", "-q", "-o", "back", "set/movie.avi001.kVx"}).code, 0);
  EXPECT_EQ(Read("back"), source);
}

TEST_F(KvxWithSet, AMergedFileInUseIsNeitherReplacedNorWritten) {
  Write("out", RandomBytes(50, 7));
  // Has to stay in scope until the end of the test, since the lock must be held while kvx runs.
  // The option --force permits replacing a file but does not override the lock.
  const HeldLock other(At("out"));

  const auto forced = Kvx({"merge", "-q", "--force", "-o", "out", "set/movie.avi002.kVx"});
  EXPECT_EQ(forced.code, 1);
  EXPECT_NE(forced.err.find(At("out") + " is in use by another split or merge"), std::string::npos)
      << forced.err;
  EXPECT_EQ(Read("out"), RandomBytes(50, 7));
}

// "link/.." is where the link leads: the file that is read is the one deleted.
TEST_F(KvxTest, DeleteSourceDeletesTheFileThatWasReadThroughALink) {
  // Shortening "link/../file" as text would lead to this file, while following the link leads to
  // sub/file. The two differ in length and seed, so both the deletion and the merged bytes show
  // which one was used.
  Write("file", RandomBytes(10'000, 1));
  Write("sub/file", RandomBytes(9'000, 2));
  std::filesystem::create_directories(At("sub/dir"));
  std::filesystem::create_directories(At("out"));
  if (!MakeLink(At("sub/dir"), At("link"))) GTEST_SKIP() << "no links on this host";

  const auto split =
      Kvx({"split", "-q", "--delete-source", "-b", "4K", "-o", "out", "link/../file"});
  ASSERT_EQ(split.code, 0) << split.err;
  EXPECT_FALSE(Exists("sub/file"));
  EXPECT_EQ(Read("file"), RandomBytes(10'000, 1));
  ASSERT_EQ(Kvx({"merge", "-q", "-o", "back", "out/file001.kVx"}).code, 0);
  EXPECT_EQ(Read("back"), RandomBytes(9'000, 2));
}

TEST_F(KvxTest, BatchAndDeleteSourceLeaveThePiecesAndTheScript) {
  Write("movie.avi", RandomBytes(10'000));
  std::filesystem::create_directories(At("out"));

  const auto split =
      Kvx({"split", "-q", "--batch", "--delete-source", "-b", "4K", "-o", "out", "movie.avi"});
  ASSERT_EQ(split.code, 0) << split.err;
  EXPECT_EQ(split.out, "");
  EXPECT_FALSE(Exists("movie.avi"));
  // 10000 bytes at 4096 make three pieces, the last of 1808 bytes. The script's name replaces the
  // extension .avi with .bat instead of adding to it.
  EXPECT_EQ(NamesIn("out"), (std::vector<std::string>{"movie.avi001.kVx", "movie.avi002.kVx",
                                                      "movie.avi003.kVx", "movie.bat"}));
}

// The question about a missing target folder: --make-folder answers yes; without it and without
// a terminal the answer is no, so that a script never waits for a person.
struct FolderCase {
  const char* label;
  std::vector<std::string> options;
  const char* target;
  int code;
  const char* says;  // on stderr, "" for nothing
  // Also tells whether the target folder exists afterwards, since a refused split must not leave
  // an empty folder behind.
  bool piecesWritten;
};

// GoogleTest prints a parameter through this operator, so a failure shows the label and not the
// raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const FolderCase& c) { return out << c.label; }

class KvxMissingFolder : public KvxTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(KvxMissingFolder, MakesTheFolderOnlyWhenAnsweredYes) {
  Write("movie.avi", RandomBytes(5000));
  // An ordinary file, so that the target "plain/deeper" cannot be made even when --make-folder
  // says yes.
  Write("plain", RandomBytes(10));
  auto arguments = GetParam().options;
  // Put in front of the case's own options, which gives for example: split -b 4K -o new
  // --make-folder movie.avi.
  arguments.insert(arguments.begin(), {"split", "-b", "4K", "-o", GetParam().target});
  arguments.emplace_back("movie.avi");

  const auto outcome = Kvx(arguments);
  EXPECT_EQ(outcome.code, GetParam().code);
  EXPECT_NE(outcome.err.find(GetParam().says), std::string::npos) << outcome.err;
  EXPECT_EQ(Exists(GetParam().target), GetParam().piecesWritten);
  if (GetParam().piecesWritten) {
    EXPECT_EQ(NamesIn(GetParam().target),
              (std::vector<std::string>{"movie.avi001.kVx", "movie.avi002.kVx"}));
  }
}

// The label becomes part of the test's name, so it has to be unique within the suite and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    Folders, KvxMissingFolder,
    ::testing::Values(FolderCase{"MakeFolderMakesIt", {"--make-folder"}, "new", 0, "", true},
                      FolderCase{"NoTerminalAnswersNo",
                                 {},
                                 "new",
                                 1,
                                 "kvx: Splitting progress error encounter at: Tovik_Splitter",
                                 false},
                      FolderCase{
                          "EveryMissingLevelIsMade", {"--make-folder"}, "new/deeper", 0, "", true},
                      FolderCase{"NoneBelowAFile",
                                 {"--make-folder"},
                                 "plain/deeper",
                                 1,
                                 "kvx: Error occur at: Path not found",
                                 false}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(KvxTest, OnATerminalTheQuestionIsAskedAndYesMakesTheFolder) {
  if (!HasTerminals()) GTEST_SKIP() << "no pseudo-terminals on this host";
  Write("movie.avi", RandomBytes(5000));
  // The last argument is what the person types, and the newline completes the answer. The option
  // -q does not suppress the question, and without -b the 5000 bytes stay in one piece.
  const auto outcome = RunProgramOnTerminal(
      folder.Path(), {KVX_PATH, "split", "-q", "-o", "new", "movie.avi"}, "y\n");
  EXPECT_EQ(outcome.code, 0) << outcome.out;
  EXPECT_NE(outcome.out.find("Would you like to create it? [y/N]"), std::string::npos)
      << outcome.out;
  EXPECT_EQ(NamesIn("new"), std::vector<std::string>{"movie.avi001.kVx"});
}

// The line moves inside a piece, not only from one piece to the next: a single piece larger
// than one copy chunk shows a percentage between 0 and 100 before it ends.
TEST_F(KvxTest, OnATerminalTheProgressLineMovesWithTheBytes) {
  if (!HasTerminals()) GTEST_SKIP() << "no pseudo-terminals on this host";
  // A sparse file gives 300 MiB to copy without writing them first. The piece size of 1G keeps
  // them all in a single piece.
  TempFolder::MakeSparse(At("big.bin"), std::int64_t{300} << 20);
  const auto outcome =
      RunProgramOnTerminal(folder.Path(), {KVX_PATH, "split", "-b", "1G", "big.bin"});
  ASSERT_EQ(outcome.code, 0) << outcome.out;

  std::vector<int> percents;
  // Each carriage return begins a repaint of the line, whose text runs to the next return or line
  // feed. For the last one there may be no end, and substr then takes what is left.
  for (auto at = outcome.out.find('\r'); at != std::string::npos;
       at = outcome.out.find('\r', at + 1)) {
    const auto line =
        outcome.out.substr(at + 1, outcome.out.find_first_of("\r\n", at + 1) - at - 1);
    // The filter comes first because stoi throws on text that does not begin with a number. It
    // reads the leading percentage and stops at the first character that is no digit.
    if (line.find("MiB/s  piece 1 of 1") != std::string::npos) percents.push_back(std::stoi(line));
  }
  ASSERT_FALSE(percents.empty()) << outcome.out;
  EXPECT_TRUE(std::any_of(percents.begin(), percents.end(), [](int p) { return p > 0 && p < 100; }))
      << outcome.out;
  EXPECT_EQ(percents.back(), 100) << outcome.out;
  // The percentage may repeat between two repaints but must not go back.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << outcome.out;
}

// Neither command gets -q, so the silence comes from the missing terminal alone.
TEST_F(KvxTest, WithoutATerminalSuccessIsSilent) {
  Write("movie.avi", RandomBytes(10'000));
  const auto split = Kvx({"split", "-b", "4K", "movie.avi"});
  EXPECT_EQ(split.code, 0);
  EXPECT_EQ(split.out, "");
  EXPECT_EQ(split.err, "");
  const auto merged = Kvx({"merge", "-o", "back", "movie.avi001.kVx"});
  EXPECT_EQ(merged.code, 0);
  EXPECT_EQ(merged.out + merged.err, "");
}

}  // namespace
}  // namespace tovik::test
