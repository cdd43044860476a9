// A source past 2 GiB: every length and position on the way is 64-bit. The source is sparse,
// with marked bytes on both sides of the 2 GiB boundary and at its end, so that a position cut to
// 32 bits shows up as a wrong byte; pieces are deleted as they are merged to keep disk use down.

#include <string>
#include <vector>

#include "KvxFixture.h"

namespace tovik::test {
namespace {

constexpr std::int64_t kTwoGiB = std::int64_t{1} << 31;

TEST_F(KvxTest, ASourcePastTwoGiBSplitsAndMergesExactly) {
  const auto length = kTwoGiB + 3;
  TempFolder::MakeSparse(At("huge.img"), length);
  TempFolder::Poke(At("huge.img"), 0, "head");
  TempFolder::Poke(At("huge.img"), kTwoGiB - 2,
                   "edge");  // the last two bytes below 2 GiB, two above
  TempFolder::Poke(At("huge.img"), length - 1, "!");

  const auto split = Kvx({"split", "-q", "-b", "768M", "-o", "set", "--make-folder", "huge.img"});
  ASSERT_EQ(split.code, 0) << split.err;
  const std::int64_t piece = std::int64_t{768} << 20;
  EXPECT_EQ(NamesIn("set"),
            (std::vector<std::string>{"huge.img001.kVx", "huge.img002.kVx", "huge.img003.kVx"}));
  EXPECT_EQ(std::filesystem::file_size(At("set/huge.img003.kVx")),
            static_cast<std::uintmax_t>(length - 2 * piece));

  const auto merged =
      Kvx({"merge", "-q", "--delete-pieces", "-o", "merged.img", "set/huge.img002.kVx"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_TRUE(NamesIn("set").empty());
  // Compared a part at a time: the test never holds gigabytes in memory.
  EXPECT_TRUE(TempFolder::SameBytes(At("huge.img"), At("merged.img")));
}

}  // namespace
}  // namespace tovik::test
