// kvx writes and reads the same piece sets as GNU split and cat: the same names, the same bytes.

#include <algorithm>
#include <string>
#include <vector>

#include "KvxFixture.h"

namespace tovik::test {
namespace {

class KvxPieceSet : public KvxTest, public ::testing::WithParamInterface<SourceCase> {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests need no check of their
  // own. The two tools write to separate folders, which lets their sets be compared name by name.
  void SetUp() override {
    if (!HasPeerTools()) GTEST_SKIP() << "no GNU split and cat on this host";
    // The length doubles as the seed, so each case gets the same bytes on each run.
    source = RandomBytes(GetParam().length, static_cast<std::uint32_t>(GetParam().length));
    std::filesystem::create_directories(At("kvx"));
    std::filesystem::create_directories(At("gnu"));
    Write(GetParam().name, source);
  }

  Outcome KvxSplit() const {
    return Kvx({"split", "-q", "-b", GetParam().size, "-o", "kvx", GetParam().name});
  }

  // GNU split with the options that make it name its pieces as kvx does: NAME001.kVx, ...
  Outcome GnuSplit() const {
    // The size goes to both programs as the same text, so they must also agree on its units: 4K is
    // 4096 bytes, while 1MB is 1000000.
    return RunProgram(folder.Path(), {"split", "-b", GetParam().size, "-a", "3", "-d",
                                      "--numeric-suffixes=1", "--additional-suffix=.kVx",
                                      GetParam().name, std::string("gnu/") + GetParam().name});
  }

  std::vector<char> source;
};

TEST_P(KvxPieceSet, SplitWritesTheNamesAndBytesOfGnuSplit) {
  const auto kvx = KvxSplit();
  ASSERT_EQ(kvx.code, 0) << kvx.err;
  EXPECT_EQ(kvx.out, "");
  ASSERT_EQ(GnuSplit().code, 0);

  const auto names = NamesIn("kvx");
  // An ASSERT, since the loop reads each name from both folders and makes sense only when the
  // lists are equal.
  ASSERT_EQ(names, NamesIn("gnu"));
  for (const auto& name : names) EXPECT_EQ(Read("kvx/" + name), Read("gnu/" + name)) << name;
}

TEST_P(KvxPieceSet, MergeRebuildsGnuSplitsSetFromItsLastPiece) {
  ASSERT_EQ(GnuSplit().code, 0);
  // Numbers padded to three digits sort as text in their numeric order, so the last name is the
  // highest piece. The merge then has to find its way back to piece 001.
  const auto last = NamesIn("gnu").back();

  const auto merged = Kvx({"merge", "-q", "-o", "merged", "gnu/" + last});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(merged.out, "");
  EXPECT_EQ(Read("merged"), source);
}

TEST_P(KvxPieceSet, CatAndMergeRebuildKvxsSet) {
  ASSERT_EQ(KvxSplit().code, 0);
  // The shell expands the wildcard in sorted order, which is the order of the pieces. The result
  // is written outside kvx/, so it does not mix with the set.
  std::vector<std::string> cat = {"sh", "-c", "cat kvx/*.kVx > catted"};
  ASSERT_EQ(RunProgram(folder.Path(), cat).code, 0);
  EXPECT_EQ(Read("catted"), source);

  // Without -o the merged file is the source's name beside the pieces.
  const auto merged = Kvx({"merge", "-q", "kvx/" + NamesIn("kvx").front()});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(Read(std::string("kvx/") + GetParam().name), source);
}

// The lengths sit at the edges of the count: 12288 bytes at 4096 make exactly three pieces with no
// empty fourth, and 12289 make a fourth of one byte. 998 * 100 + 1 bytes at 100 make 999 pieces,
// the most that three digits can number from 001.
INSTANTIATE_TEST_SUITE_P(
    Sets, KvxPieceSet,
    ::testing::Values(SourceCase{"ExactMultiple", "movie.avi", 3 * std::size_t{4096}, "4K"},
                      SourceCase{"OneByteMore", "movie.avi", 3 * std::size_t{4096} + 1, "4096"},
                      SourceCase{"OnePieceShorterThanTheSize", "movie.avi", 4000, "4K"},
                      SourceCase{"OnePieceOfExactlyTheSize", "movie.avi", 4096, "4K"},
                      SourceCase{"DecimalUnits", "movie.avi", 2'500'001, "1MB"},
                      SourceCase{"MaximumPieceCount", "many.bin", 998 * 100 + 1, "100"},
                      SourceCase{"NameWithoutExtension", "README", 10'000, "3KB"},
                      SourceCase{"DoubleExtension", "archive.tar.gz", 3 * 1024 * 1024 + 5, "1M"}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace tovik::test
