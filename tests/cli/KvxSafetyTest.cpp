// What kvx leaves on disk when things go wrong around it: a merge killed or stopped half way, a
// split that fails after some pieces, a sidecar of the user's own, pieces copied through FAT or
// Windows. It never leaves a part of a file under a name that looks complete, nor replaces a
// file that is not its own.

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "KvxFixture.h"
#include "Path_Rules.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMiB = std::int64_t{1} << 20;

// A set of two large pieces, sparse but for marks, so that merging it takes a while; and an old
// merged file that a merge with --force replaces.
class KvxLongMerge : public KvxTest {
 protected:
  void SetUp() override {
    for (const auto& [name, mark] :
         {std::pair{"set/big.img001.kVx", "one"}, std::pair{"set/big.img002.kVx", "two"}}) {
      Write(name, {});
      TempFolder::MakeSparse(At(name), 512 * kMiB);
      TempFolder::Poke(At(name), 512 * kMiB - 3, mark);
    }
    Write("set/big.img", old);
  }
  const std::vector<std::string> merge = {KVX_PATH,  "merge",           "-q",
                                          "--force", "--delete-pieces", "set/big.img001.kVx"};
  // Waits until the merge is copying into its incomplete file.
  void WaitUntilCopying() const {
    const auto incomplete = At("set/big.img.incomplete");
    std::error_code gone;  // the file may go between the two looks
    EXPECT_TRUE(WaitUntil([&] {
      const auto size = fs::file_size(incomplete, gone);
      return !gone && size > 0;
    }));
  }
  // The merged file's name holds the old file or the whole new one, never a part of the new one.
  void ExpectNoPartialMergedFile() const {
    const auto size = fs::file_size(At("set/big.img"));
    if (size == old.size()) {
      EXPECT_EQ(Read("set/big.img"), old);
      for (const char* name : {"set/big.img001.kVx", "set/big.img002.kVx"})
        EXPECT_EQ(fs::file_size(At(name)), static_cast<std::uintmax_t>(512 * kMiB)) << name;
    } else {
      EXPECT_EQ(size, static_cast<std::uintmax_t>(1024 * kMiB)) << "a part of the merged file";
    }
  }

  const std::vector<char> old = RandomBytes(1000, 4);
};

TEST_F(KvxLongMerge, AKilledMergeLeavesTheOldFileAndTheNextMergeCleansUp) {
  {
    StartedProgram running(folder.Path(), merge);
    WaitUntilCopying();
    running.Kill();
    EXPECT_EQ(running.Wait().code, KilledStatus());
  }
  ExpectNoPartialMergedFile();

  const auto again = Kvx({"merge", "-q", "--force", "set/big.img002.kVx"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(NamesIn("set"),
            (std::vector<std::string>{"big.img", "big.img001.kVx", "big.img002.kVx"}));
  EXPECT_EQ(fs::file_size(At("set/big.img")), static_cast<std::uintmax_t>(1024 * kMiB));
}

// A stopped merge cleans up after itself and ends by the signal, as a shell expects.
TEST_F(KvxLongMerge, AnInterruptedMergeLeavesNoIncompleteFileAndEndsByTheSignal) {
  for (const int signal : {SIGINT, SIGTERM}) {
    StartedProgram running(folder.Path(), merge);
    WaitUntilCopying();
    if (!running.Interrupt(signal)) GTEST_SKIP() << "no console to send Ctrl-Break through";
    const auto outcome = running.Wait();
    EXPECT_EQ(outcome.code, InterruptedStatus(signal)) << outcome.err;
    EXPECT_FALSE(Exists("set/big.img.incomplete")) << signal;
    ExpectNoPartialMergedFile();
    if (fs::file_size(At("set/big.img")) != old.size()) return;  // it finished first
  }
}

// Ctrl-C while kvx asks about the target folder; the split it then starts stops at its first
// chunk and removes the piece it wrote.
TEST_F(KvxTest, AnInterruptedSplitLeavesNoPieceAndEndsByTheSignal) {
  if (!HasTerminals()) GTEST_SKIP() << "no pseudo-terminals on this host";
  Write("movie.avi", RandomBytes(10'000));
  ProgramOnTerminal split(folder.Path(), {KVX_PATH, "split", "-b", "4K", "-o", "new", "movie.avi"});
  ASSERT_TRUE(split.ReadUntil("[y/N] "));
  split.Signal(SIGINT);
  split.Type("y\n");
  const auto outcome = split.Finish();

  EXPECT_EQ(outcome.code, 128 + SIGINT) << outcome.out;
  EXPECT_NE(outcome.out.find("User interrupt occurred"), std::string::npos) << outcome.out;
  EXPECT_TRUE(NamesIn("new").empty());
  EXPECT_EQ(Read("movie.avi"), RandomBytes(10'000));
}

// A split that fails after its first piece leaves none of that name: an older set it had begun
// to replace would otherwise merge with it, or without it, into a part of the source.
TEST_F(KvxTest, AFailedSplitLeavesNoSetThatMerges) {
  Write("movie.avi", RandomBytes(20'000, 1));
  for (const char* name : {"set/movie.avi001.kVx", "set/movie.avi003.kVx", "set/movie.avi004.kVx"})
    Write(name, RandomBytes(4096, 2));
  fs::create_directories(At("set/movie.avi002.kVx"));  // piece 002 cannot be written

  const auto split = Kvx({"split", "-q", "-b", "4K", "-o", "set", "movie.avi"});
  EXPECT_EQ(split.code, 1);
  EXPECT_NE(split.err.find(At("set/movie.avi002.kVx")), std::string::npos) << split.err;
  EXPECT_EQ(NamesIn("set"), std::vector<std::string>{"movie.avi002.kVx"});
}

TEST_F(KvxTest, ASplitReplacesNoChecksumFileOfTheUsersOwn) {
  Write("movie.avi", RandomBytes(10'000, 3));
  const std::string own = std::string(64, 'c') + "  movie.avi\n";
  Write("set/movie.avi.sha256", {own.begin(), own.end()});

  const auto split = Kvx({"split", "-q", "--checksum", "-b", "4K", "-o", "set", "movie.avi"});
  EXPECT_EQ(split.code, 1);
  EXPECT_NE(split.err.find("File already exists: " + At("set/movie.avi.sha256") +
                           " is not a checksum file of this program"),
            std::string::npos)
      << split.err;
  EXPECT_EQ(Read("set/movie.avi.sha256"), std::vector<char>(own.begin(), own.end()));
  EXPECT_EQ(NamesIn("set"), (std::vector<std::string>{"movie.avi.sha256", "movie.avi001.kVx",
                                                      "movie.avi002.kVx", "movie.avi003.kVx"}));
}

// Copies through FAT or Windows may spell a piece's extension otherwise; the set is still whole.
TEST_F(KvxTest, PiecesWhoseExtensionChangedCaseAreFoundAndTwoSpellingsOfOneAreRefused) {
  Write("s", RandomBytes(5'000, 6));
  fs::create_directories(At("set"));
  ASSERT_EQ(Kvx({"split", "-q", "--checksum", "-b", "1000", "-o", "set", "s"}).code, 0);
  fs::rename(At("set/s005.kVx"), At("set/s005.KVX"));
  fs::rename(At("set/s002.kVx"), At("set/s002.kvx"));

  const auto listed = Kvx({"list", "set/s001.kVx"});
  EXPECT_EQ(listed.code, 0) << listed.out;
  EXPECT_NE(listed.out.find("total: 5 pieces, 5000 bytes"), std::string::npos) << listed.out;
  EXPECT_EQ(Kvx({"verify", "set/s005.KVX"}).code, 0);
  const auto merged = Kvx({"merge", "-q", "-o", "back", "set/s003.kVx"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(Read("back"), RandomBytes(5'000, 6));

  if (Path_Rules::Host().foldsCase) return;  // no two spellings of one name here
  Write("set/s005.kVx", RandomBytes(1000, 7));
  const auto refused = Kvx({"merge", "-q", "-o", "again", "set/s001.kVx"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find(At("set/s005.kVx") + " and " + At("set/s005.KVX")), std::string::npos)
      << refused.err;
  EXPECT_FALSE(Exists("again"));
}

}  // namespace
}  // namespace tovik::test
