// Recovery files from a terminal: kvx split --recovery writes what par2 verifies, kvx repair
// rebuilds what was lost and says which pieces, or refuses naming them when too few blocks are
// left, and kvx verify and kvx merge of a damaged set say whether and how it can be repaired.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "KvxFixture.h"
#include "Path_Rules.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;

class KvxRecovery : public KvxTest {
 protected:
  void SetUp() override {
    Write("movie.avi", source);
    fs::create_directories(At("set"));
  }

  // kvx split of movie.avi into ten pieces of 4 KiB in set/, with `options`.
  Outcome Split(const std::vector<std::string>& options) const {
    std::vector<std::string> arguments{"split", "-q", "-b", "4K", "-o", "set"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.emplace_back("movie.avi");
    return Kvx(arguments);
  }
  std::string Path(int number) const {
    const auto digits = std::to_string(number);
    return At("set/movie.avi" + std::string(3 - digits.size(), '0') + digits + ".kVx");
  }
  std::vector<char> Joined() const {
    std::vector<char> joined;
    for (int number = 1; number <= 10; ++number) {
      const auto piece = TempFolder::Read(Path(number));
      joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
  }
  // Pieces 002 and 010 gone, a byte of 005 flipped.
  void Damage() const {
    fs::remove(Path(2));
    fs::remove(Path(10));
    TempFolder::Poke(Path(5), 77, "B");
  }

  const std::vector<char> source = RandomBytes(9 * 4096 + 1000, 5);
};

TEST_F(KvxRecovery, SplitWritesRawPiecesAndRecoveryFilesThatPar2AndVerifyAccept) {
  // What a killed split left under the temporary names of the new files goes, and takes none of
  // the new ones with it.
  Write("set/movie.avi.par2.tmp", RandomBytes(300, 6));
  Write("set/movie.avi.vol0+1.par2.tmp", RandomBytes(300, 7));
  const auto split = Split({"--recovery", "20"});
  ASSERT_EQ(split.code, 0) << split.err;
  EXPECT_EQ(split.out + split.err, "");
  const auto names = NamesIn("set");
  EXPECT_EQ(std::vector(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"movie.avi.par2", "movie.avi.vol0+1.par2",
                                      "movie.avi.vol1+1.par2"}));
  EXPECT_EQ(names.size(), 13U);
  EXPECT_EQ(Joined(), source);

  if (HasPeerTools()) {
    const auto par2 = RunProgram(At("set"), {"par2", "verify", "-q", "movie.avi.par2"});
    EXPECT_EQ(par2.code, 0) << par2.out << par2.err;
  }
  const auto verify = Kvx({"verify", "set/movie.avi004.kVx"});
  EXPECT_EQ(verify.code, 0) << verify.err;
  EXPECT_EQ(verify.out, "whole: every piece matches '" + At("set/movie.avi.par2") + "'\n");
}

TEST_F(KvxRecovery, RepairRebuildsLostAndDamagedPiecesAndSaysWhich) {
  ASSERT_EQ(Split({"--recovery-pieces", "3"}).code, 0);
  const auto written = NamesIn("set");
  Damage();

  // A piece that is gone still names its set.
  const auto repair = Kvx({"repair", "set/movie.avi002.kVx"});
  EXPECT_EQ(repair.code, 0) << repair.err;
  EXPECT_EQ(repair.out,
            "rebuilt: " + Path(2) + "\nrebuilt: " + Path(5) + "\nrebuilt: " + Path(10) + "\n");
  EXPECT_EQ(Joined(), source);
  EXPECT_EQ(NamesIn("set"), written) << "no temporary file is left";

  const auto again = Kvx({"repair", "set/movie.avi001.kVx"});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "whole: every piece matches '" + At("set/movie.avi.par2") + "'\n");
}

TEST_F(KvxRecovery, RepairRefusesNamingWhatIsMissingWhenTooFewBlocksRemain) {
  ASSERT_EQ(Split({"--recovery-pieces", "2"}).code, 0);
  Damage();
  const auto before = Everything();
  const auto repair = Kvx({"repair", "set/movie.avi001.kVx"});
  EXPECT_EQ(repair.code, 1);
  EXPECT_EQ(repair.out, "");
  EXPECT_EQ(repair.err,
            "kvx: cannot repair: 3 pieces (missing: 002 010; damaged: 005) need 3 recovery "
            "blocks; the recovery files hold 2\n");
  EXPECT_EQ(Everything(), before);

  fs::remove(At("set/movie.avi.par2"));
  fs::remove(At("set/movie.avi.vol0+1.par2"));
  fs::remove(At("set/movie.avi.vol1+1.par2"));
  const auto none = Kvx({"repair", "set/movie.avi001.kVx"});
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.err,
            "kvx: no recovery file '" + At("set/movie.avi.par2") + "' beside the pieces\n");
}

struct HintCase {
  const char* label;
  std::vector<std::string> options;  // of the split
};

std::ostream& operator<<(std::ostream& out, const HintCase& c) { return out << c.label; }

class KvxRepairHint : public KvxRecovery, public ::testing::WithParamInterface<HintCase> {};

TEST_P(KvxRepairHint, VerifyAndMergeOfADamagedSetSayWhetherAndHowToRepairIt) {
  auto options = GetParam().options;
  options.insert(options.end(), {"--recovery-pieces", "3"});
  ASSERT_EQ(Split(options).code, 0);
  Damage();
  const std::string repairable =
      "the recovery files can rebuild the 3 pieces missing or damaged: kvx repair "
      "'set/movie.avi001.kVx'";
  const auto verify = Kvx({"verify", "set/movie.avi001.kVx"});
  EXPECT_EQ(verify.code, 1);
  EXPECT_TRUE(verify.out.ends_with(repairable + "\n")) << verify.out;
  EXPECT_NE(verify.out.find(Path(2)), std::string::npos) << verify.out;
  const auto merge = Kvx({"merge", "-q", "set/movie.avi001.kVx"});
  EXPECT_EQ(merge.code, 1);
  EXPECT_TRUE(merge.err.ends_with("kvx: " + repairable + "\n")) << merge.err;
  EXPECT_FALSE(Exists("set/movie.avi"));

  fs::remove(Path(3));
  const std::string tooFew =
      "the 4 pieces missing or damaged need 4 recovery blocks; the recovery files hold 3, too few "
      "to repair them\n";
  EXPECT_TRUE(Kvx({"verify", "set/movie.avi001.kVx"}).out.ends_with(tooFew));
  EXPECT_TRUE(Kvx({"merge", "-q", "set/movie.avi001.kVx"}).err.ends_with("kvx: " + tooFew));
}

INSTANTIATE_TEST_SUITE_P(Sets, KvxRepairHint,
                         ::testing::Values(HintCase{"WithSidecar", {"--checksum"}},
                                           HintCase{"RecoveryFilesAlone", {}}),
                         [](const auto& test) { return std::string(test.param.label); });

// A piece there under two spellings makes no set to repair: each command names both and writes
// nothing, the merge's repair hint included.
TEST_F(KvxRecovery, APieceUnderTwoSpellingsIsNamedAndNothingIsRebuilt) {
  if (Path_Rules::Host().foldsCase) GTEST_SKIP() << "no two spellings of one name on this host";
  ASSERT_EQ(Split({"--recovery-pieces", "3"}).code, 0);
  fs::copy_file(Path(4), At("set/movie.avi004.KVX"));
  fs::remove(Path(2));
  const auto before = Everything();
  const auto both = Path(4) + " and " + At("set/movie.avi004.KVX") +
                    " differ only in the case of the extension\n";
  for (const auto& command : {std::vector<std::string>{"repair", "set/movie.avi001.kVx"},
                              std::vector<std::string>{"verify", "set/movie.avi001.kVx"},
                              std::vector<std::string>{"merge", "-q", "set/movie.avi001.kVx"}}) {
    const auto outcome = Kvx(command);
    EXPECT_EQ(outcome.code, 1) << command.front();
    EXPECT_TRUE(outcome.err.ends_with(both)) << outcome.err;
  }
  EXPECT_EQ(Everything(), before);
}

TEST_F(KvxRecovery, ASplitWithoutRecoveryRemovesTheEarlierSplitsRecoveryFiles) {
  ASSERT_EQ(Split({"--recovery", "20"}).code, 0);
  ASSERT_EQ(Split({}).code, 0);
  EXPECT_EQ(NamesIn("set").size(), 10U);
  EXPECT_EQ(Joined(), source);
}

// par2's own recovery files for the source, made beside it under the names a split would give
// its recovery files: kvx split --recovery refuses before it writes a piece, a split without it
// keeps them.
TEST_F(KvxRecovery, TheUsersOwnPar2FilesOfTheSourceAreNeverReplaced) {
  if (!HasPeerTools()) GTEST_SKIP() << "no par2 on this host";
  Write("set/movie.avi", source);
  const auto made =
      RunProgram(At("set"), {"par2", "create", "-q", "-q", "movie.avi.par2", "movie.avi"});
  ASSERT_EQ(made.code, 0) << made.err;
  std::map<std::string, std::vector<char>> par2Files;
  for (const auto& name : NamesIn("set"))
    if (name.ends_with(".par2")) par2Files[name] = Read("set/" + name);
  const auto before = Everything();
  const auto split =
      Kvx({"split", "-q", "-b", "4K", "--recovery", "20", "-o", "set", "set/movie.avi"});
  EXPECT_EQ(split.code, 1);
  EXPECT_EQ(split.err, "kvx: Error occur at: File already exists: " + At("set/movie.avi.par2") +
                           " is not a recovery file of this program for movie.avi\n");
  EXPECT_EQ(Everything(), before);

  ASSERT_EQ(Kvx({"split", "-q", "-b", "4K", "-o", "set", "set/movie.avi"}).code, 0);
  for (const auto& [name, bytes] : par2Files) EXPECT_EQ(Read("set/" + name), bytes) << name;
  EXPECT_EQ(Joined(), source);
}

// A piece beside the set that its recovery files do not describe: verify says so, and repair
// refuses naming it.
TEST_F(KvxRecovery, APieceTheRecoveryFilesDoNotDescribeIsNamed) {
  ASSERT_EQ(Split({"--recovery-pieces", "3"}).code, 0);
  Write("set/movie.avi011.kVx", RandomBytes(10, 1));
  const auto verify = Kvx({"verify", "set/movie.avi001.kVx"});
  EXPECT_EQ(verify.code, 1);
  EXPECT_EQ(verify.out, Path(11) +
                            " is a piece that movie.avi.par2 does not describe\n"
                            "the recovery files describe another set than the pieces beside "
                            "them, and cannot repair it\n");
  const auto before = Everything();
  const auto repair = Kvx({"repair", "set/movie.avi001.kVx"});
  EXPECT_EQ(repair.code, 1);
  EXPECT_EQ(repair.err, "kvx: cannot repair: '" + Path(11) + "' is a piece that '" +
                            At("set/movie.avi.par2") +
                            "' does not describe, so it describes "
                            "another set\n");
  EXPECT_EQ(Everything(), before);
}

// The most pieces a set has, under a limit of 256 open files a process (bash's `ulimit -n 256`
// sets it for good): kvx holds few of them open at once.
TEST_F(KvxTest, ASetOf999PiecesIsProtectedAndRepairedUnderALowLimitOfOpenFiles) {
  if (!HasPeerTools()) GTEST_SKIP() << "no sh to set the limit on this host";
  const auto source = RandomBytes(std::size_t{999} * 100, 3);
  Write("movie.avi", source);
  const auto limited = [this](const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"sh", "-c", R"(ulimit -n 256 && exec "$0" "$@")", KVX_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(folder.Path(), command);
  };
  const auto split = limited({"split", "-q", "-b", "100", "--recovery-pieces", "3", "--make-folder",
                              "-o", "set", "movie.avi"});
  ASSERT_EQ(split.code, 0) << split.err;
  fs::remove(At("set/movie.avi001.kVx"));
  fs::remove(At("set/movie.avi999.kVx"));
  TempFolder::Poke(At("set/movie.avi500.kVx"), 7, "x");

  const auto repair = limited({"repair", "set/movie.avi500.kVx"});
  EXPECT_EQ(repair.code, 0) << repair.err;
  const auto merge = Kvx({"merge", "-q", "-o", "back", "set/movie.avi001.kVx"});
  ASSERT_EQ(merge.code, 0) << merge.err;
  EXPECT_EQ(Read("back"), source);
}

// A set whose recovery work takes long enough to be stopped half way.
class KvxLongRecovery : public KvxTest {
 protected:
  void SetUp() override { Write("big.bin", source); }

  // 96 pieces and 48 recovery blocks in set/.
  const std::vector<std::string> split = {
      "split", "-q", "-b", "256K", "--recovery", "50", "--make-folder", "-o", "set", "big.bin"};
  // Runs kvx with `arguments` and stops it as Ctrl-C (`signal` SIGINT) or SIGTERM would, just as
  // the first file whose name ends in `appears` shows in set/; nothing where the host cannot.
  std::optional<Outcome> Interrupted(const std::vector<std::string>& arguments,
                                     const std::string& appears, int signal) const {
    std::vector<std::string> command{KVX_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    StartedProgram running(folder.Path(), command);
    EXPECT_TRUE(WaitUntil([&] { return !Ending(appears).empty(); })) << appears;
    if (!running.Interrupt(signal)) return std::nullopt;
    return running.Wait();
  }
  std::vector<std::string> Ending(const std::string& end) const {
    std::vector<std::string> found;
    std::error_code unreadable;  // the folder may not be there yet
    for (const auto& entry : fs::directory_iterator(At("set"), unreadable))
      if (entry.path().filename().string().ends_with(end))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
  std::vector<char> Joined() const {
    std::vector<char> joined;
    for (const auto& name : Ending(".kVx")) {
      const auto piece = Read("set/" + name);
      joined.insert(joined.end(), piece.begin(), piece.end());
    }
    return joined;
  }

  const std::vector<char> source = RandomBytes(24 << 20, 8);
};

// Stopped while it writes the recovery files, which it makes as the pieces are written, a split
// leaves nothing when the pieces were not all written yet; after, its whole set of pieces and none
// of the recovery files, or all of them when it was past its last step. Stopped while it writes
// the rebuilt pieces, a repair leaves the pieces as they were, or all of them rebuilt.
TEST_F(KvxLongRecovery, AnInterruptedSplitOrRepairLeavesNoPartOfItsFilesAndEndsByTheSignal) {
  const auto interrupted = Interrupted(split, ".par2.tmp", SIGINT);
  if (!interrupted) GTEST_SKIP() << "no console to send Ctrl-Break through";
  const auto& stopped = *interrupted;
  EXPECT_EQ(stopped.code, InterruptedStatus(SIGINT)) << stopped.err;
  EXPECT_TRUE(Ending(".tmp").empty());
  const auto pieces = Joined();
  const bool recovered = !Ending(".par2").empty();
  if (pieces.empty()) {
    EXPECT_FALSE(recovered);
    EXPECT_NE(stopped.err.find("User interrupt occurred"), std::string::npos) << stopped.err;
  } else {
    EXPECT_EQ(pieces, source);
    if (recovered)
      EXPECT_EQ(Kvx({"verify", "set/big.bin001.kVx"}).code, 0);
    else
      EXPECT_NE(stopped.err.find("the pieces are whole, but their recovery files were not "
                                 "written: User interrupt occurred"),
                std::string::npos)
          << stopped.err;
  }

  ASSERT_EQ(Kvx(split).code, 0);
  fs::remove(At("set/big.bin010.kVx"));
  fs::remove(At("set/big.bin020.kVx"));
  const auto damaged = Everything();
  const auto repair = Interrupted({"repair", "set/big.bin001.kVx"}, ".kVx.tmp", SIGTERM).value();
  EXPECT_EQ(repair.code, InterruptedStatus(SIGTERM)) << repair.err;
  EXPECT_TRUE(Ending(".tmp").empty());
  if (Exists("set/big.bin010.kVx"))
    EXPECT_EQ(Joined(), source);
  else
    EXPECT_EQ(Everything(), damaged);
}

struct RefusedCase {
  const char* label;
  std::vector<std::string> options;
  int code;
  const char* said;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.label; }

class KvxRecoveryRefusal : public KvxRecovery, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(KvxRecoveryRefusal, RefusesBeforeAPieceIsWritten) {
  const auto before = Everything();
  const auto split = Split(GetParam().options);
  EXPECT_EQ(split.code, GetParam().code);
  EXPECT_NE(split.err.find(GetParam().said), std::string::npos) << split.err;
  EXPECT_EQ(Everything(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Options, KvxRecoveryRefusal,
    ::testing::Values(
        RefusedCase{"NoShare", {"--recovery", "0"}, 2, "--recovery"},
        RefusedCase{"MoreThanAll", {"--recovery", "101"}, 2, "--recovery"},
        RefusedCase{"BothAmounts", {"--recovery", "10", "--recovery-pieces", "2"}, 2, "excludes"},
        RefusedCase{"BlockWithoutAmount",
                    {"--recovery-block", "1K"},
                    2,
                    "--recovery-block needs --recovery or --recovery-pieces"},
        RefusedCase{"BlockLargerThanAPiece",
                    {"--recovery", "10", "--recovery-block", "8K"},
                    2,
                    "invalid recovery block '8K': a block holds at most one piece, 4096 bytes"}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace tovik::test
