// Recovery files from a terminal: kvx split --recovery writes what par2 verifies, kvx repair
// rebuilds what was lost and says which pieces, or refuses naming them when too few blocks are
// left, and kvx verify and kvx merge of a damaged set say whether and how it can be repaired.

#include <filesystem>
#include <string>
#include <vector>

#include "KvxFixture.h"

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

TEST_F(KvxRecovery, ASplitWithoutRecoveryRemovesTheEarlierSplitsRecoveryFiles) {
  ASSERT_EQ(Split({"--recovery", "20"}).code, 0);
  ASSERT_EQ(Split({}).code, 0);
  EXPECT_EQ(NamesIn("set").size(), 10U);
  EXPECT_EQ(Joined(), source);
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
