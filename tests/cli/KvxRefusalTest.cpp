// What kvx refuses before it writes anything: one line on stderr, nothing on stdout, the exit
// code that tells a usage fault (2) from everything else (1), and the folder left as it was.

#include <string>
#include <vector>

#include "KvxFixture.h"

namespace tovik::test {
namespace {

struct RefusalCase {
  const char* label;
  std::vector<std::string> arguments;
  int code;
  const char* says;  // a part of the first line on stderr
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.label; }

class KvxRefusal : public KvxTest, public ::testing::WithParamInterface<RefusalCase> {
 protected:
  void SetUp() override {
    Write("movie.avi", RandomBytes(10'000));
    Write("empty.bin", {});
    std::filesystem::create_directories(At("sub"));
    Write("set/movie.avi001.kVx", RandomBytes(10));
    Write("set/movie.avi002.kVx", RandomBytes(10));
  }
};

TEST_P(KvxRefusal, RefusesWithOneLineAndWritesNothing) {
  const auto before = Everything();
  const auto outcome = Kvx(GetParam().arguments);

  EXPECT_EQ(outcome.code, GetParam().code);
  EXPECT_EQ(outcome.out, "");
  const auto firstLine = outcome.err.substr(0, outcome.err.find('\n'));
  EXPECT_EQ(firstLine.rfind("kvx: ", 0), 0U) << outcome.err;
  EXPECT_NE(firstLine.find(GetParam().says), std::string::npos) << outcome.err;
  EXPECT_EQ(Everything(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, KvxRefusal,
    ::testing::Values(
        RefusalCase{"NoCommand", {}, 2, "subcommand"},
        RefusalCase{"UnknownCommand", {"bogus", "movie.avi"}, 2, "'bogus'"},
        RefusalCase{"UnknownOption", {"split", "--frobnicate", "movie.avi"}, 2, "frobnicate"},
        RefusalCase{"NoSource", {"split"}, 2, "SOURCE"},
        RefusalCase{"SizeZero", {"split", "-b", "0", "movie.avi"}, 2, "at least 1 byte"},
        RefusalCase{"SizeWithUnknownUnit", {"split", "-b", "12Q", "movie.avi"}, 2, "invalid size"},
        RefusalCase{"SizeNotANumber", {"split", "-b", "x", "movie.avi"}, 2, "invalid size"},
        RefusalCase{
            "SizeOverflowing", {"split", "-b", "99999999999999G", "movie.avi"}, 2, "invalid size"},
        RefusalCase{"MissingSource", {"split", "absent.avi"}, 1, "no such file"},
        RefusalCase{"EmptySource", {"split", "empty.bin"}, 1, "empty"},
        RefusalCase{"FolderAsSource", {"split", "sub"}, 1, "not a regular file"},
        RefusalCase{"FileAsTarget", {"split", "-o", "empty.bin", "movie.avi"}, 1, "not a folder"},
        RefusalCase{
            "FileAsTargetFolder", {"split", "-o", "empty.bin/", "movie.avi"}, 1, "not a folder"},
        RefusalCase{"TooManyPieces", {"split", "-b", "10", "movie.avi"}, 1, "1000 pieces"},
        RefusalCase{"PieceWithoutSourceName", {"merge", "set/001.kVx"}, 1, "no piece name"},
        RefusalCase{"PieceNameTooShort", {"merge", "ab.kVx"}, 1, "no piece name"},
        RefusalCase{"NotAPiece", {"merge", "movie.avi"}, 1, "no piece name"},
        RefusalCase{"MissingPiece", {"merge", "set/movie.avi003.kVx"}, 1, "no such piece"},
        RefusalCase{"ListOfNoPiece", {"list", "set/x.kVx"}, 1, "no piece name"},
        RefusalCase{"MergeOntoExistingFile",
                    {"merge", "-o", "movie.avi", "set/movie.avi001.kVx"},
                    1,
                    "--force"},
        RefusalCase{"MergeOntoAPiece",
                    {"merge", "--force", "-o", "set/movie.avi001.kVx", "set/movie.avi002.kVx"},
                    1,
                    "piece of the set"},
        RefusalCase{"MergeOntoTheChosenPiece",
                    {"merge", "--force", "-o", "set/movie.avi002.kVx", "set/movie.avi002.kVx"},
                    1,
                    "piece of the set"},
        RefusalCase{"MergeOntoAFolder",
                    {"merge", "--force", "-o", "sub", "set/movie.avi002.kVx"},
                    1,
                    "folder"}),
    [](const auto& test) { return std::string(test.param.label); });

// The smallest size that the refusal offers is the one that fits: it makes 999 pieces or fewer,
// and one byte less would not.
TEST_F(KvxTest, TooManyPiecesOffersTheSmallestSizeThatFits) {
  Write("movie.avi", RandomBytes(123'457));
  const auto refused = Kvx({"split", "-b", "100", "movie.avi"});
  ASSERT_EQ(refused.code, 1);
  const auto at = refused.err.rfind("-b ");
  ASSERT_NE(at, std::string::npos) << refused.err;
  const auto offered = std::stoll(refused.err.substr(at + 3));

  std::filesystem::create_directories(At("sub"));
  EXPECT_EQ(Kvx({"split", "-q", "-b", std::to_string(offered - 1), "-o", "sub", "movie.avi"}).code,
            1);
  ASSERT_EQ(Kvx({"split", "-q", "-b", std::to_string(offered), "-o", "sub", "movie.avi"}).code, 0);
  EXPECT_LE(NamesIn("sub").size(), 999U);
  EXPECT_EQ(NamesIn("sub").back(), "movie.avi" + std::to_string(NamesIn("sub").size()) + ".kVx");
}

// A link to a piece is the piece: merging onto it would destroy what is being read.
TEST_F(KvxTest, MergeOntoALinkToAPieceIsRefused) {
  Write("set/movie.avi001.kVx", RandomBytes(10, 1));
  Write("set/movie.avi002.kVx", RandomBytes(10, 2));
  if (!MakeLink(At("set/movie.avi001.kVx"), At("link"))) GTEST_SKIP() << "no links on this host";

  const auto outcome = Kvx({"merge", "--force", "-o", "link", "set/movie.avi002.kVx"});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_NE(outcome.err.find("piece of the set"), std::string::npos) << outcome.err;
  EXPECT_EQ(Read("set/movie.avi001.kVx"), RandomBytes(10, 1));
}

}  // namespace
}  // namespace tovik::test
