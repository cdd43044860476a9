// kvx believes what the files beside a set say of it: a set that lost its last pieces, or gained
// a foreign one after them, is refused when its batch script describes it; without any
// companion, a set whose last piece is as long as the others is merged with a warning, and its
// pieces are kept unless --force says otherwise.

#include <filesystem>
#include <string>
#include <vector>

#include "KvxFixture.h"

namespace tovik::test {
namespace {

constexpr std::size_t kPiece = 4096;
constexpr int kPieces = 15;

// A source of 15 pieces, the last one short, split into set/ with what `options` ask for.
class KvxCompanions : public KvxTest {
 protected:
  void Split(const std::vector<std::string>& options) {
    Write("movie.avi", source);
    std::vector<std::string> split = {"split", "-q", "-b", "4K", "-o", "set", "--make-folder"};
    split.insert(split.end(), options.begin(), options.end());
    split.emplace_back("movie.avi");
    ASSERT_EQ(Kvx(split).code, 0);
    std::filesystem::remove(At("movie.avi"));
  }
  std::string Piece(int number) const {
    char name[32];
    std::snprintf(name, sizeof name, "set/movie.avi%03d.kVx", number);
    return name;
  }

  const std::vector<char> source = RandomBytes((kPieces - 1) * kPiece + 1000, 4);
};

struct ShortCase {
  const char* label;
  std::vector<std::string> options;  // of the split
  const char* companion;             // the file that describes the set
};

std::ostream& operator<<(std::ostream& out, const ShortCase& c) { return out << c.label; }

class KvxSetShortOfItsCompanion : public KvxCompanions,
                                  public ::testing::WithParamInterface<ShortCase> {};

TEST_P(KvxSetShortOfItsCompanion, IsRefusedNamingTheLostPieceAndNothingIsWrittenOrDeleted) {
  Split(GetParam().options);
  std::filesystem::remove(At(Piece(kPieces)));  // the last diskette lost
  const auto before = Everything();

  const auto merged = Kvx({"merge", "-q", "--delete-pieces", Piece(7)});
  EXPECT_EQ(merged.code, 1);
  EXPECT_NE(merged.err.find(At(Piece(kPieces)) + " is missing: " + GetParam().companion +
                            " describes 15 pieces"),
            std::string::npos)
      << merged.err;
  EXPECT_EQ(Everything(), before);

  const auto listed = Kvx({"list", Piece(7)});
  EXPECT_EQ(listed.code, 1);
  EXPECT_NE(listed.out.find("missing: 015\n"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("total: 14 pieces"), std::string::npos) << listed.out;
}

TEST_P(KvxSetShortOfItsCompanion, AForeignPieceAfterTheSetIsRefusedByName) {
  Split(GetParam().options);
  std::filesystem::copy_file(At(Piece(2)), At(Piece(kPieces + 1)));
  const auto before = Everything();

  const auto merged = Kvx({"merge", "-q", Piece(1)});
  EXPECT_EQ(merged.code, 1);
  EXPECT_NE(merged.err.find(At(Piece(kPieces + 1)) + " is no piece of the set: " +
                            GetParam().companion + " describes 15 pieces"),
            std::string::npos)
      << merged.err;
  EXPECT_EQ(Everything(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Companions, KvxSetShortOfItsCompanion,
    ::testing::Values(ShortCase{"RecoveryFiles", {"--recovery-pieces", "1"}, "movie.avi.par2"},
                      ShortCase{"Script", {"--batch"}, "movie.bat"},
                      ShortCase{"Sidecar", {"--checksum"}, "movie.avi.sha256"}),
    [](const auto& test) { return std::string(test.param.label); });

// Nothing beside the pieces says how many there were: a last piece as long as the others may be
// the last, or not.
TEST_F(KvxCompanions, WithoutACompanionAFullLastPieceIsMergedWithAWarningAndThePiecesKept) {
  Split({});
  std::filesystem::remove(At(Piece(kPieces)));
  const auto warning = "warning: " + At(Piece(kPieces - 1)) + ", the last of the 14 pieces found";

  const auto listed = Kvx({"list", Piece(3)});
  EXPECT_EQ(listed.code, 0) << listed.out;
  EXPECT_NE(listed.out.find(warning), std::string::npos) << listed.out;
  // Nothing to verify it against, and the same doubt.
  const auto verified = Kvx({"verify", Piece(3)});
  EXPECT_EQ(verified.code, 1);
  EXPECT_NE(verified.err.find(warning), std::string::npos) << verified.err;

  const auto kept = Kvx({"merge", "-q", "--delete-pieces", "-o", "kept", Piece(3)});
  EXPECT_EQ(kept.code, 0) << kept.err;
  EXPECT_NE(kept.err.find(warning), std::string::npos) << kept.err;
  EXPECT_NE(kept.err.find("The pieces are kept; --force deletes them"), std::string::npos)
      << kept.err;
  EXPECT_EQ(Read("kept").size(), (kPieces - 1) * kPiece);
  EXPECT_EQ(NamesIn("set").size(), kPieces - 1U);

  const auto forced = Kvx({"merge", "-q", "--delete-pieces", "--force", "-o", "forced", Piece(3)});
  EXPECT_EQ(forced.code, 0) << forced.err;
  EXPECT_EQ(forced.err.find("The pieces are kept"), std::string::npos) << forced.err;
  EXPECT_TRUE(NamesIn("set").empty());
  EXPECT_EQ(Read("forced"), Read("kept"));
}

// A split replaces its own script, or removes it when it writes none: a script left by an
// earlier split of the source would describe pieces that are gone.
TEST_F(KvxCompanions, ASplitWithoutAScriptRemovesTheEarlierSplitsOwn) {
  Split({"--batch"});
  Write("movie.avi", source);
  Write("set/movie.mkv", RandomBytes(10, 5));
  ASSERT_EQ(Kvx({"split", "-q", "-b", "8K", "-o", "set", "movie.avi"}).code, 0);
  EXPECT_FALSE(Exists("set/movie.bat"));

  // Another source's script of the same name stays.
  ASSERT_EQ(Kvx({"split", "-q", "--batch", "-b", "4K", "-o", "set", "set/movie.mkv"}).code, 0);
  ASSERT_EQ(Kvx({"split", "-q", "-b", "4K", "-o", "set", "movie.avi"}).code, 0);
  EXPECT_TRUE(Exists("set/movie.bat"));
}

// A script copied from another split of the source, with other pieces, describes another set:
// it is not believed, and the merge says so.
TEST_F(KvxCompanions, AScriptOfAnotherSplitIsNotBelievedAndANoticeSaysSo) {
  Split({});
  std::filesystem::create_directories(At("other"));
  Write("movie.avi", source);
  ASSERT_EQ(Kvx({"split", "-q", "--batch", "-b", "8K", "-o", "other", "movie.avi"}).code, 0);
  std::filesystem::copy_file(At("other/movie.bat"), At("set/movie.bat"));

  const auto merged = Kvx({"merge", "-o", "back", Piece(1)});
  EXPECT_EQ(merged.code, 0) << merged.err;
  EXPECT_NE(merged.err.find(At("set/movie.bat") + " describes pieces of 8192 bytes, not of the "
                                                  "4096 that these pieces hold"),
            std::string::npos)
      << merged.err;
  EXPECT_EQ(Read("back"), source);
}

}  // namespace
}  // namespace tovik::test
