// The checksum sidecar from a terminal: kvx split --checksum writes what sha256sum -c checks, and
// kvx verify and kvx merge refuse a damaged set naming the file at fault.

#include <string>
#include <vector>

#include "KvxFixture.h"
#include "SidecarSet.h"

namespace tovik::test {
namespace {

// Names a test after the label of its case. It is a template so that any case type with a `label`
// can use it; a label must suit GoogleTest, which takes letters, digits and underscores.
template <typename Case>
std::string Label(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.label;
}

// Counts line ends, so a last line without one is not counted: "a\nb" gives 1.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class KvxChecksum : public KvxTest, public ::testing::WithParamInterface<SourceCase> {
 protected:
  // Runs a shell command line in the test's folder. A `cd` inside it ends with that shell, so the
  // next call starts in the test's folder again.
  Outcome Sh(const std::string& command) const {
    return RunProgram(folder.Path(), {"sh", "-c", command});
  }
};

TEST_P(KvxChecksum, Sha256sumChecksTheFreshSetAndTheFileJoinedByCat) {
  if (!HasPeerTools()) GTEST_SKIP() << "no sha256sum and cat on this host";
  const auto source = RandomBytes(GetParam().length, 11);
  const std::string name = GetParam().name;
  Write(name, source);
  std::filesystem::create_directories(At("set"));
  const auto split = Kvx({"split", "-q", "--checksum", "-b", GetParam().size, "-o", "set", name});
  ASSERT_EQ(split.code, 0) << split.err;

  // The source lies outside set/, so the joined file is not there yet and --ignore-missing passes
  // over its line. --strict makes a malformed line fail the check.
  const auto pieces = Sh("cd set && sha256sum -c --strict --ignore-missing '" + name + ".sha256'");
  EXPECT_EQ(pieces.code, 0) << pieces.out << pieces.err;
  // The sidecar is one of the names in set/, hence the minus one: 9 MiB and 5 bytes in pieces of 1
  // MiB make ten pieces, eleven names and ten lines.
  EXPECT_EQ(Lines(pieces.out), NamesIn("set").size() - 1) << pieces.out;  // a line per piece

  // The names are sorted and '.' comes before '0', so the sidecar stands ahead of the pieces and
  // back() is the last piece.
  const auto verified = Kvx({"verify", "set/" + NamesIn("set").back()});
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;

  // The shell expands *.kVx in sorted order, which is the order of the piece numbers. The single
  // quotes keep a line break or backslash in the name as it is.
  ASSERT_EQ(Sh("cd set && cat *.kVx > '" + name + "'").code, 0);
  // Without --ignore-missing now: the joined file has to be there and match as well.
  const auto joined = Sh("cd set && sha256sum -c --strict '" + name + ".sha256'");
  EXPECT_EQ(joined.code, 0) << joined.out << joined.err;
  EXPECT_EQ(Read("set/" + name), source);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, KvxChecksum,
    ::testing::Values(SourceCase{"ThreePieces", "movie.avi", 3 * 4096 + 1, "4K"},
                      // More than the hashes' queue holds.
                      SourceCase{"PiecesOfAMebibyte", "big.bin", (std::size_t{9} << 20) + 5, "1M"},
                      SourceCase{"OnePiece", "small.bin", 100, "1K"},
                      SourceCase{"LineBreakInTheName", "line\nbreak.bin", 9000, "4K"},
                      SourceCase{"BackslashAndCarriageReturnInTheName", "back\\slash\rreturn.bin",
                                 9000, "4K"}),
    Label<SourceCase>);

class KvxSidecarRefusal : public KvxTest, public ::testing::WithParamInterface<SetDamage> {
 protected:
  // The damage comes after the sidecar is written, so the sidecar still describes the whole set.
  void SetUp() override {
    std::filesystem::create_directories(At("set"));
    WriteSetWithSidecar(At("set/"));
    GetParam().apply(At("set/"));
  }
  std::string Named() const { return At("set/") + GetParam().named; }
};

TEST_P(KvxSidecarRefusal, VerifySaysWhichFileIsAtFault) {
  const auto outcome = Kvx({"verify", "set/movie.avi001.kVx"});
  EXPECT_EQ(outcome.code, 1);
  // Pieces at fault are told on stdout and a missing sidecar on stderr, so both are searched.
  const auto said = outcome.out + outcome.err;
  EXPECT_EQ(Lines(said), 1U) << said;
  EXPECT_NE(said.find(Named()), std::string::npos) << said;
}

TEST_P(KvxSidecarRefusal, MergeRefusesNamingTheFileAndWritesNothing) {
  // The second round meets the same damaged set, because the first must have changed nothing.
  for (const bool oldOutput : {false, true}) {
    // An old merged file that --force would replace stays as it was.
    if (oldOutput) Write("set/movie.avi", RandomBytes(500, 8));
    // Paths with sizes: a file that was added, removed or resized shows up as a difference.
    const auto before = Everything();
    // --force and --delete-pieces permit replacing and deleting, so the refusal has to come before
    // either acts.
    const auto outcome = Kvx({"merge", "-q", "--force", "--delete-pieces", "set/movie.avi002.kVx"});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.err.find(Named()), std::string::npos) << outcome.err;
    EXPECT_EQ(Everything(), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, KvxSidecarRefusal, ::testing::ValuesIn(SetDamages()), DamageName);

class KvxSidecar : public KvxTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(At("set"));
    source = WriteSetWithSidecar(At("set/"));
  }
  std::vector<char> source;
};

TEST_F(KvxSidecar, VerifyGivesALineForEachPieceAtFault) {
  // The indexes rely on the order of SetDamages(): 0 is the flipped byte, 1 the missing piece.
  SetDamages()[0].apply(At("set/"));  // a flipped byte in piece 002
  SetDamages()[1].apply(At("set/"));  // piece 003 missing
  const auto outcome = Kvx({"verify", "set/movie.avi001.kVx"});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.out, At("set/movie.avi002.kVx") + " differs from movie.avi.sha256\n" +
                             At("set/movie.avi003.kVx") + " is missing\n");
}

TEST_F(KvxSidecar, MergeWithNoChecksumJoinsWithoutLooking) {
  // A flipped byte leaves the lengths as they were, so only the checksum could tell; the merged
  // file has the right size and the wrong bytes.
  SetDamages()[0].apply(At("set/"));
  const auto outcome = Kvx({"merge", "-q", "--no-checksum", "set/movie.avi001.kVx"});
  EXPECT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(Read("set/movie.avi").size(), source.size());
  EXPECT_NE(Read("set/movie.avi"), source);
}

TEST_F(KvxSidecar, VerifyRefusesASetWithoutSidecar) {
  std::filesystem::remove(At("set/movie.avi.sha256"));
  const auto outcome = Kvx({"verify", "set/movie.avi001.kVx"});
  EXPECT_EQ(outcome.code, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("no checksum file '" + At("set/movie.avi.sha256") + "'"),
            std::string::npos)
      << outcome.err;
}

}  // namespace
}  // namespace tovik::test
