// Split then merge gives the source back, byte for byte, whichever piece is chosen.

#include <gtest/gtest.h>

#include <ostream>

#include "EngineFixture.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;

// `pieces` is the count expected, length over size rounded up, and `chosen` counts from 1 and may
// not pass it. With 999 * 7 - 3 = 6990 bytes in pieces of 7, 998 full pieces take 6986 and the
// 999th holds the last 4.
struct RoundTrip {
  const char* what;
  std::size_t length;
  std::int64_t size;
  std::int64_t pieces;
  std::int64_t chosen;
};

void PrintTo(const RoundTrip& c, std::ostream* out) {
  *out << c.what << ": " << c.length << " bytes in pieces of " << c.size << ", merged from piece "
       << c.chosen << " of " << c.pieces;
}

class RoundTripTest : public EngineTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, MergingAnyPieceRebuildsTheSource) {
  const auto& c = GetParam();
  const auto source = MakeSource("movie.avi", c.length);
  // The pieces get a folder of their own so that the merged movie.avi does not land on the source
  // it is compared with, and so that the count of entries at the end sees only what the merge
  // left.
  fs::create_directory(folder / "pieces");

  engine.Split_File(source, folder / "pieces/", c.size, 0);
  ASSERT_TRUE(engine.blnSuccess);

  const auto chosen = folder / "pieces/" + modSplit_Merge::Piece_Name("movie.avi", c.chosen);
  const auto last = engine.Find_Last_Piece(chosen);
  // An empty answer is read as a set of one piece, because std::stoi throws on an empty string.
  const auto count = last.empty() ? 1 : std::stoi(last);
  ASSERT_EQ(count, c.pieces);
  const auto lastPiece = Bytes("pieces/" + modSplit_Merge::Piece_Name("movie.avi", count));
  EXPECT_GE(lastPiece.size(), 1U);
  EXPECT_LE(static_cast<std::int64_t>(lastPiece.size()), c.size);

  engine.Merge_Files(chosen, "", count, 1);

  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(Bytes("pieces/movie.avi"), Bytes("movie.avi"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "pieces"), fs::directory_iterator()), 1)
      << "every piece deleted once it was in";
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, RoundTripTest,
    ::testing::Values(RoundTrip{"exact multiple", 3 * std::size_t{1454080}, 1454080, 3, 2},
                      RoundTrip{"one byte more", 3 * std::size_t{1454080} + 1, 1454080, 4, 4},
                      RoundTrip{"exactly one piece", 737280, 737280, 1, 1},
                      RoundTrip{"999 pieces", 999 * 7 - 3, 7, 999, 500},
                      RoundTrip{"size one", 300, 1, 300, 150}),
    [](const auto& param) {
      // A gtest parameter name may hold no spaces, so "one byte more" becomes "onebytemore"; two
      // labels that differ only in spaces would clash.
      std::string name = param.param.what;
      std::erase(name, ' ');
      return name;
    });

TEST_F(EngineTest, ASourcePastTwoGibibytesSplitsAndMergesExactly) {
  constexpr std::int64_t GiB = std::int64_t{1} << 30;
  constexpr std::int64_t length = 2 * GiB + 3;
  const auto source = folder / "big.img";
  TempFolder::MakeSparse(source, length);
  // Marks around the 31-bit and 32-bit boundaries and at the end show any truncated offset.
  for (const std::int64_t offset : {std::int64_t{0}, GiB - 1, 2 * GiB - 2, length - 2}) {
    // The offset is also the seed, so a mark read back from a wrong place would differ. The mark
    // at GiB - 1 lies across the first cut, one byte in each piece, the one at 2 * GiB - 2 ends
    // piece 002 just below 2^31, and the last one lies wholly in the 3 bytes of piece 003.
    const auto mark = RandomBytes(2, static_cast<std::uint32_t>(offset));
    TempFolder::Poke(source, offset, {mark.data(), mark.size()});
  }
  fs::create_directory(folder / "pieces");

  engine.Split_File(source, folder / "pieces/", GiB, 0);
  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(fs::file_size(folder / "pieces/big.img003.kVx"), 3U);

  const auto piece = folder / "pieces/big.img002.kVx";
  engine.Merge_Files(piece, "", std::stoi(engine.Find_Last_Piece(piece)), 1);

  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(folder / "pieces/big.img")), length);
  EXPECT_TRUE(TempFolder::SameBytes(folder / "pieces/big.img", source));
}

}  // namespace
}  // namespace tovik::test
