// What a split and a merge ask the file system by name, counted by strace as a network share
// would count its round trips: the calls of the stat, open, access and readlink families grow
// with the pieces that exist, not with every number and spelling a piece might have.

#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "KvxFixture.h"
#include "posix/FaultyMount.h"

namespace tovik::test {
namespace {

class KvxLookupsTest : public KvxTest {
 protected:
  // The calls of those families that kvx `arguments` made, threads included, from strace's
  // summary of them, written to `summary` in the test's folder.
  int NameCalls(const std::vector<std::string>& arguments, const std::string& summary) const {
    // LeakSanitizer cannot work under a tracer; what is traced is the same without it.
    std::vector<std::string> command = {
        "env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-c", "-o", summary, KVX_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const auto traced = RunProgram(folder.Path(), command);
    EXPECT_EQ(traced.code, 0) << traced.err;
    const auto text = Read(summary);
    std::istringstream lines(std::string(text.begin(), text.end()));
    int calls = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::vector<std::string> columns;
      for (std::string word; words >> word;) columns.push_back(word);
      // % time, seconds, usecs/call, calls, [errors,] syscall
      if (columns.size() < 5 || columns.back() == "total") continue;
      for (const char* family : {"stat", "open", "access", "readlink"})
        if (columns.back().find(family) != std::string::npos) calls += std::stoi(columns[3]);
    }
    return calls;
  }
};

TEST_F(KvxLookupsTest, ASplitAndAMergeOfTwentyPiecesMakeFewCallsByName) {
  if (RunProgram(folder.Path(), {"strace", "-V"}).code != 0)
    GTEST_SKIP() << "no strace on this host";
  constexpr std::size_t kPieces = 20;
  Write("movie.avi", RandomBytes(kPieces * 65536));
  // Each piece is opened once at least: a summary read as holding none would pass any bound.
  const auto few = ::testing::AllOf(::testing::Ge(kPieces), ::testing::Le(200));

  EXPECT_THAT(NameCalls({"split", "-q", "-b", "64K", "movie.avi"}, "split.txt"), few);
  EXPECT_EQ(NamesIn("").size(), kPieces + 2U) << "the source, its pieces and the summary";
  std::filesystem::remove(At("movie.avi"));
  EXPECT_THAT(NameCalls({"merge", "-q", "movie.avi007.kVx"}, "merge.txt"), few);
  EXPECT_EQ(Read("movie.avi"), RandomBytes(kPieces * 65536));
}

// On a share every lookup of a name is a round trip: with the pieces' folder held open, each piece
// costs one, where a path looked up level by level costs one for every folder on the way too.
TEST_F(KvxLookupsTest, OnAShareASplitAndAMergeLookUpEachPieceOnce) {
  const auto& availability = FaultyMount::Available();
  if (!availability.available) GTEST_SKIP() << availability.reason;
  constexpr std::size_t kPieces = 20;
  FaultyMount share({}, {{"movie.avi", RandomBytes(kPieces * 65536, 2)}});
  std::filesystem::create_directories(share.InBacking("set"));
  const auto lookups = [&](const std::vector<std::string>& arguments) {
    const auto before = share.Requests()["lookup"];
    const auto outcome = Kvx(arguments);
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    return share.Requests()["lookup"] - before;
  };
  // A few for the source, the folder and what a split or merge writes beside the pieces.
  constexpr int kBeside = 10;

  EXPECT_LE(lookups({"split", "-q", "-b", "64K", "-o", share / "set", share / "movie.avi"}),
            kPieces + kBeside);
  EXPECT_LE(lookups({"merge", "-q", "-o", share / "joined", share / "set/movie.avi007.kVx"}),
            kPieces + kBeside);
  EXPECT_EQ(TempFolder::Read(share.InBacking("joined")), RandomBytes(kPieces * 65536, 2));
}

}  // namespace
}  // namespace tovik::test
