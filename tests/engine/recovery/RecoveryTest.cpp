// Recovery files over real piece sets: par2 verifies and repairs with what a split writes, the
// repair rebuilds what par2 would (from its own files and from par2's), a set too damaged or a
// failing disk leaves every piece as it was, and an earlier split's files go.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "Recovery.h"
#include "Run.h"
#include "RunTimeError.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;
using Op = FailingFiles::Op;

constexpr std::int64_t kPiece = 4096;

class RecoveryTest : public EngineTest {
 protected:
  // Splits a source of `length` bytes named movie.avi into pieces of `size` in the test's folder
  // and writes its recovery files as asked; gives the pieces' bytes by name.
  std::map<std::string, std::vector<char>> Protect(std::int64_t length, std::int64_t size,
                                                   const Recovery_Request& request,
                                                   bool sidecar = false) {
    const auto source = MakeSource("movie.avi", static_cast<std::size_t>(length));
    operations.Split({.source = source, .target = folder.Path(), .size = size, .sidecar = sidecar});
    EXPECT_TRUE(engine.blnSuccess);
    fs::remove(source);
    const auto plan = Plan_Recovery("movie.avi", length, size, request);
    EXPECT_EQ(plan.fault, Recovery_Fault::None);
    recovery.Write_Recovery(Base(), modSplit_Merge::Piece_Count(length, size), plan, false);
    return Pieces();
  }

  std::string Base() const { return folder / "movie.avi"; }
  std::string Piece(int number) const { return modSplit_Merge::Piece_Name(Base(), number); }
  std::vector<std::string> Recovery_Paths() const { return recovery.Recovery_Files(Listing()); }
  Set_Listing Listing() const { return engine.List_Set(Base()); }
  // Every file in the folder with its bytes.
  std::map<std::string, std::vector<char>> Contents() const {
    std::map<std::string, std::vector<char>> contents;
    for (const auto& name : folder.Names()) contents[name] = Bytes(name);
    return contents;
  }
  std::map<std::string, std::vector<char>> Pieces() const {
    auto contents = Contents();
    std::erase_if(contents, [](const auto& file) { return !file.first.ends_with(".kVx"); });
    return contents;
  }
  Outcome Par2(const std::string& command) const {
    return RunProgram(folder.Path(), {"par2", command, "-q", "movie.avi.par2"});
  }
  // Piece 002 and 005 gone, a byte of piece 003 flipped.
  void Damage() const {
    fs::remove(Piece(2));
    fs::remove(Piece(5));
    TempFolder::Poke(Piece(3), 100, "Z");
  }

  Recovery recovery{files, engine, 3};
};

struct Set_Shape {
  const char* label;
  std::int64_t length;
  std::int64_t size;
  Recovery_Request request;
};

std::ostream& operator<<(std::ostream& out, const Set_Shape& c) { return out << c.label; }

class RecoveryShapes : public RecoveryTest, public ::testing::WithParamInterface<Set_Shape> {};

TEST_P(RecoveryShapes, Par2VerifiesTheFreshSetAndRepairsItsDamage) {
  if (!HasPeerTools()) GTEST_SKIP() << "no par2 on this host";
  const auto& shape = GetParam();
  const auto pieces = Protect(shape.length, shape.size, shape.request);
  const auto verified = Par2("verify");
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;

  Damage();
  const auto repaired = Par2("repair");
  EXPECT_EQ(repaired.code, 0) << repaired.out << repaired.err;
  EXPECT_EQ(Pieces(), pieces);
}

TEST_P(RecoveryShapes, RepairRebuildsTheDamageAndPar2FindsTheSetWhole) {
  const auto& shape = GetParam();
  const auto pieces = Protect(shape.length, shape.size, shape.request);
  Damage();

  const auto check = recovery.Check_Set(Listing(), true);
  ASSERT_TRUE(check.Repairable());
  ASSERT_EQ(check.damaged.size(), 3U);
  EXPECT_TRUE(check.damaged[0].missing);
  EXPECT_FALSE(check.damaged[1].missing);
  EXPECT_EQ(recovery.Repair_Set(check), (std::vector{Piece(2), Piece(3), Piece(5)}));

  EXPECT_EQ(Pieces(), pieces);
  EXPECT_TRUE(recovery.Check_Set(Listing(), true).Whole());
  if (!HasPeerTools()) return;  // no par2 to ask on this host
  const auto verified = Par2("verify");
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
}

INSTANTIATE_TEST_SUITE_P(
    Sets, RecoveryShapes,
    ::testing::Values(
        // Three of ten pieces: a block of a piece each, in volumes of one block.
        Set_Shape{"BlocksOfAPiece", 9 * kPiece + 1000, kPiece, {30, 0, 0}},
        Set_Shape{"TwoBlocksToAPiece", 9 * kPiece + 1000, kPiece, {0, 3, kPiece / 2}},
        // A piece size that is no multiple of 4: blocks of 1004 bytes, each piece padded.
        Set_Shape{"OddPieceSize", 9 * 1001 + 7, 1001, {0, 3, 0}},
        // Blocks of a tenth of a piece, several to a volume.
        Set_Shape{"SeveralBlocksToAVolume", 9 * 40000 + 123, 40000, {30, 0, 4000}}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(RecoveryTest, ASplitWritesTheIndexAndVolumesThatFitWhereThePiecesFit) {
  const auto plan = Plan_Recovery("movie.avi", 9 * 40000 + 123, 40000, {30, 0, 4000});
  EXPECT_EQ(plan.block, 4000);
  EXPECT_EQ(plan.blocks, 30);
  Protect(9 * 40000 + 123, 40000, {30, 0, 4000});
  const auto paths = Recovery_Paths();
  ASSERT_EQ(std::ssize(paths), plan.volumes + 1);
  EXPECT_EQ(paths.front(), Base() + ".par2");
  EXPECT_EQ(paths[1], Base() + ".vol00+" + (plan.perVolume < 10 ? "0" : "") +
                          std::to_string(plan.perVolume) + ".par2");
  for (const auto& path : paths) EXPECT_LE(fs::file_size(path), 40000U) << path;
  EXPECT_GT(plan.perVolume, 1);
}

TEST_F(RecoveryTest, RepairRebuildsASetThatPar2MadeOverThePieces) {
  if (!HasPeerTools()) GTEST_SKIP() << "no par2 on this host";
  const auto source = MakeSource("movie.avi", 9 * kPiece + 1000);
  engine.Split_File(source, folder.Path(), kPiece, 0);
  fs::remove(source);
  const auto made = RunProgram(folder.Path(), {"sh", "-c",
                                               "par2 create -q -q -s2048 -r30 movie.avi.par2 "
                                               "movie.avi0*.kVx"});
  ASSERT_EQ(made.code, 0) << made.err;
  const auto original = Pieces();
  Damage();

  const auto check = recovery.Check_Set(Listing(), true);
  ASSERT_TRUE(check.Repairable());
  EXPECT_EQ(check.needed, 2 + 2 + 1);  // two slices of each lost piece, one of the damaged one
  recovery.Repair_Set(check);
  EXPECT_EQ(Pieces(), original);
}

TEST_F(RecoveryTest, TooManyLossesAreRefusedWithNothingWritten) {
  Protect(9 * kPiece + 1000, kPiece, {0, 2, 0});
  Damage();
  const auto before = Contents();

  const auto check = recovery.Check_Set(Listing(), true);
  EXPECT_FALSE(check.Repairable());
  EXPECT_EQ(check.needed, 3);
  EXPECT_EQ(check.available, 2);
  EXPECT_THROW(recovery.Repair_Set(check), RunTimeError);
  EXPECT_EQ(Contents(), before);
}

TEST_F(RecoveryTest, ADamagedVolumeCountsForNothingAndTheOthersStillServe) {
  const auto pieces = Protect(9 * kPiece + 1000, kPiece, {0, 3, 0});
  const auto volume = Base() + ".vol1+1.par2";
  TempFolder::Poke(volume, static_cast<std::int64_t>(fs::file_size(volume)) - 10, "\xFF");
  fs::remove(Piece(4));
  fs::remove(Piece(10));

  const auto check = recovery.Check_Set(Listing(), true);
  EXPECT_EQ(check.available, 2);
  ASSERT_TRUE(check.Repairable());
  recovery.Repair_Set(check);
  EXPECT_EQ(Pieces(), pieces);
}

TEST_F(RecoveryTest, OnlyTheDamagedSlicesOfAPieceAreRebuilt) {
  // Four slices to a piece: one flipped byte costs one block, a piece cut short the slices it
  // lost, and a piece that grew costs none but is cut back.
  const auto pieces = Protect(9 * kPiece + 1000, kPiece, {0, 1, kPiece / 4});
  TempFolder::Poke(Piece(3), kPiece / 4 * 2 + 5, "\x01");
  fs::resize_file(Piece(6), kPiece / 4 + 10);
  {
    auto grown = Bytes("movie.avi008.kVx");
    grown.push_back('!');
    TempFolder::Write(Piece(8), grown);
  }
  const auto check = recovery.Check_Set(Listing(), true);
  EXPECT_EQ(check.needed, 1 + 3);
  ASSERT_EQ(check.damaged.size(), 3U);
  EXPECT_EQ(check.damaged[2].slices, 0);
  ASSERT_TRUE(check.Repairable());
  recovery.Repair_Set(check);
  EXPECT_EQ(Pieces(), pieces);
}

TEST_F(RecoveryTest, ASidecarChecksTheRepairAndADisagreeingOneStopsIt) {
  const auto pieces = Protect(9 * kPiece + 1000, kPiece, {30, 0, 0}, true);
  Damage();
  recovery.Repair_Set(recovery.Check_Set(Listing(), true));
  EXPECT_EQ(Pieces(), pieces);

  // A sidecar of another split of the same name.
  auto sidecar = Bytes("movie.avi.sha256");
  sidecar[0] = sidecar[0] == 'a' ? 'b' : 'a';
  TempFolder::Write(folder / "movie.avi.sha256", sidecar);
  fs::remove(Piece(2));
  const auto before = Contents();
  const auto check = recovery.Check_Set(Listing(), true);
  EXPECT_EQ(check.disagreeing, std::vector{Piece(1)});
  EXPECT_FALSE(check.Repairable());
  EXPECT_EQ(Contents(), before);
  // The hint for a merge reads the recovery files alone.
  EXPECT_TRUE(recovery.Check_Set(Listing(), false).Repairable());
}

TEST_F(RecoveryTest, AFullDiskLeavesNoRecoveryFilesAndEveryPieceAsItWas) {
  const auto source = MakeSource("movie.avi", 9 * kPiece + 1000);
  engine.Split_File(source, folder.Path(), kPiece, 0);
  fs::remove(source);
  const auto pieces = Contents();
  const auto plan = Plan_Recovery("movie.avi", 9 * kPiece + 1000, kPiece, {30, 0, 0});
  // The first volume whole, the second cut short.
  files.FillDiskAfter(2 * kPiece);
  EXPECT_THROW(recovery.Write_Recovery(Base(), 10, plan, false), RunTimeError);
  EXPECT_EQ(Contents(), pieces);

  files.FillDiskAfter(std::int64_t{1} << 40);
  recovery.Write_Recovery(Base(), 10, plan, false);
  Damage();
  const auto damaged = Contents();
  const auto check = recovery.Check_Set(Listing(), true);
  files.FillDiskAfter(kPiece + 100);
  EXPECT_THROW(recovery.Repair_Set(check), RunTimeError);
  EXPECT_EQ(Contents(), damaged);
}

TEST_F(RecoveryTest, AnEarlierSplitsRecoveryFilesGoAndOthersStay) {
  if (!HasPeerTools()) GTEST_SKIP() << "no par2 on this host";
  Protect(9 * kPiece + 1000, kPiece, {30, 0, 0});
  // par2's own files for another file, named as if they were this set's, and what an
  // interrupted split leaves.
  TempFolder::Write(folder / "other.txt", RandomBytes(5000, 3));
  const auto made = RunProgram(folder.Path(), {"par2", "create", "-q", "-q", "-s1000", "-c1",
                                               "movie.avi.vol7+1.par2", "other.txt"});
  ASSERT_EQ(made.code, 0) << made.err;
  TempFolder::Write(folder / "movie.avi.vol03+01.par2.tmp", RandomBytes(100, 4));
  const auto kept = folder.Names();

  recovery.Drop_Leftovers(Listing());
  recovery.Drop_Old_Recovery(recovery.Old_Recovery(Listing(), false));

  std::vector<std::string> left;
  for (const auto& name : kept)
    if (name.ends_with(".kVx") || name.starts_with("other") || name.starts_with("movie.avi.vol7+1"))
      left.push_back(name);
  EXPECT_EQ(folder.Names(), left);
}

// A set of 999 pieces, the most a set has, is protected and repaired with few files open at once:
// a limit of 1024 descriptors a process, or 256, must not stop either.
TEST_F(RecoveryTest, ASetOf999PiecesIsProtectedAndRepairedWithFewFilesOpen) {
  const auto pieces = Protect(std::int64_t{999} * 100, 100, {0, 3, 0});
  fs::remove(Piece(1));
  fs::remove(Piece(500));
  TempFolder::Poke(Piece(999), 50, "Z");

  const auto check = recovery.Check_Set(Listing(), true);
  ASSERT_EQ(check.damaged.size(), 3U);
  recovery.Repair_Set(check);

  EXPECT_EQ(Pieces(), pieces);
  EXPECT_LE(files.MostOpen(), 100);  // well under a limit of 256, with the test's own
}

// Pieces copied through FAT or Windows are found as the merge finds them, and a rebuilt piece
// takes the name its damaged file has; a piece there under two spellings refuses the set.
TEST_F(RecoveryTest, PiecesWhoseExtensionChangedCaseAreRepairedAndTwoSpellingsAreRefused) {
  const auto pieces = Protect(9 * kPiece + 1000, kPiece, {30, 0, 0});
  fs::rename(Piece(3), folder / "movie.avi003.KVX");
  fs::rename(Piece(4), folder / "movie.avi004.kvx");
  TempFolder::Poke(folder / "movie.avi003.KVX", 100, "Z");
  fs::remove(Piece(5));

  const auto check = recovery.Check_Set(Listing(), true);
  const auto rebuilt = recovery.Repair_Set(check);
  ASSERT_EQ(rebuilt.size(), 2U);
  EXPECT_TRUE(Path_Rules::Host().SameName(rebuilt[0], folder / "movie.avi003.KVX")) << rebuilt[0];
  EXPECT_EQ(rebuilt[1], Piece(5));
  EXPECT_EQ(Bytes("movie.avi003.KVX"), pieces.at("movie.avi003.kVx"));
  EXPECT_EQ(Bytes("movie.avi004.kvx"), pieces.at("movie.avi004.kVx"));
  EXPECT_EQ(Bytes("movie.avi005.kVx"), pieces.at("movie.avi005.kVx"));
  EXPECT_TRUE(recovery.Check_Set(Listing(), true).Whole());

  if (Path_Rules::Host().foldsCase) return;  // no two spellings of one name here
  TempFolder::Write(Piece(3), pieces.at("movie.avi003.kVx"));
  try {
    recovery.Check_Set(Listing(), true);
    ADD_FAILURE() << "two spellings of piece 003 were taken for one";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.Number(), failure::kPathFileAccess);
    EXPECT_NE(failure.Description().find(Piece(3) + " and " + (folder / "movie.avi003.KVX")),
              std::string::npos)
        << failure.Description();
  }
}

// The repair reads again what its check read: a piece changed in between, under its name or by
// another file put there, stops it, naming the piece, before any piece is replaced.
TEST_F(RecoveryTest, APieceChangedSinceTheCheckStopsTheRepairAndChangesNothing) {
  for (const bool replaced : {false, true}) {
    Protect(9 * kPiece + 1000, kPiece, {30, 0, 0});
    Damage();
    const auto check = recovery.Check_Set(Listing(), true);
    if (replaced)
      TempFolder::Replace(Piece(7), RandomBytes(kPiece, 9));
    else
      TempFolder::Rewrite(Piece(7), 10, "changed");
    const auto before = Contents();

    try {
      recovery.Repair_Set(check);
      ADD_FAILURE() << "a changed piece went into the repair";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Description(),
                "Path/File access error: " + Piece(7) + " changed since the set was checked");
    }
    EXPECT_EQ(Contents(), before) << replaced;
  }
}

// The temporary files are the repair's own: made new, never written through a link planted
// under their name, flushed before they take the pieces' names, and the folder flushed after.
TEST_F(RecoveryTest, ARepairWritesNewTemporaryFilesAndFlushesThemAndTheirFolder) {
  const auto pieces = Protect(9 * kPiece + 1000, kPiece, {30, 0, 0});
  Damage();
  TempFolder outside;
  const auto elsewhere = outside / "elsewhere";
  TempFolder::Write(elsewhere, RandomBytes(10, 5));
  if (!MakeLink(elsewhere, Piece(2) + ".tmp")) GTEST_SKIP() << "no links on this host";
  const auto check = recovery.Check_Set(Listing(), true);
  files.log.clear();

  recovery.Repair_Set(check);

  EXPECT_EQ(Pieces(), pieces);
  EXPECT_EQ(TempFolder::Read(elsewhere), RandomBytes(10, 5));
  EXPECT_EQ(folder.Names().size(), pieces.size() + Recovery_Paths().size());
  const auto& log = files.log;
  const auto renamed = std::find_if(
      log.begin(), log.end(), [](const std::string& entry) { return entry.starts_with("Rename"); });
  EXPECT_EQ(std::count_if(log.begin(), renamed,
                          [](const std::string& entry) { return entry.starts_with("Flush "); }),
            3);
  EXPECT_EQ(std::count_if(renamed, log.end(),
                          [](const std::string& entry) { return entry.starts_with("Rename "); }),
            3);
  EXPECT_EQ(log.back(), "FlushFolder " + folder.Path());
}

// A merge that offers to repair first rebuilds through the repair, the bar moving with its
// arithmetic from its reset width to full, then merges from the reset width again.
TEST_F(RecoveryTest, AMergeThatRepairsFirstShowsTheRepairOnTheBar) {
  Protect(9 * kPiece + 1000, kPiece, {30, 0, 0});
  const auto joined = [&] {
    std::vector<char> bytes;
    for (const auto& [name, piece] : Pieces())
      bytes.insert(bytes.end(), piece.begin(), piece.end());
    return bytes;
  }();
  Damage();
  boxes.answers = {Answer::Yes};
  bar.widths.clear();
  bar.width = 1.0F;

  const auto outcome = operations.Merge({.piece = Piece(1), .offerRepair = true});

  EXPECT_EQ(outcome.result, Merge_Outcome::Result::Merged);
  EXPECT_EQ(Bytes("movie.avi"), joined);
  const auto reset = std::find(bar.widths.begin(), bar.widths.end(), 1.0F);
  ASSERT_NE(reset, bar.widths.begin()) << ::testing::PrintToString(bar.widths);
  ASSERT_NE(reset, bar.widths.end()) << ::testing::PrintToString(bar.widths);
  EXPECT_TRUE(std::is_sorted(bar.widths.begin(), reset));
  EXPECT_EQ(*(reset - 1), 430.0F) << "the repair's arithmetic done";
  EXPECT_EQ(bar.widths.back(), 430.0F) << "the merge done";
}

// A rebuilt piece is checked against the sidecar as a merge would check it, and a sidecar that a
// merge would refuse stops the repair before anything is written.
TEST_F(RecoveryTest, TheSidecarIsReadAsAMergeReadsIt) {
  Protect(9 * kPiece + 1000, kPiece, {30, 0, 0}, true);
  const auto sidecar = Bytes("movie.avi.sha256");
  const auto written = std::string(sidecar.begin(), sidecar.end());
  fs::remove(Piece(2));
  const auto line = written.find("movie.avi002.kVx") - 66;
  struct Sidecar_Case {
    const char* what;
    std::string text;
    int number;
  };
  auto altered = written;
  altered[line] = altered[line] == 'a' ? 'b' : 'a';
  const auto second = written.substr(line, written.find('\n', line) + 1 - line);
  for (const auto& c :
       {Sidecar_Case{"a piece's line that differs", altered, failure::kDeviceIo},
        Sidecar_Case{"no line", "", failure::kTypeMismatch},
        Sidecar_Case{"two lines for a piece", second + written, failure::kTypeMismatch}}) {
    TempFolder::Write(folder / "movie.avi.sha256", {c.text.begin(), c.text.end()});
    const auto before = Contents();
    try {
      recovery.Repair_Set(recovery.Check_Set(Listing(), true));
      ADD_FAILURE() << c.what << " went unseen";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Number(), c.number) << c.what << ": " << failure.Description();
    }
    EXPECT_EQ(Contents(), before) << c.what;
  }
}

// Ctrl-C reaches the recovery work through the engine's bar: wherever it comes, the work stops
// with 18 and leaves no recovery file, no temporary file and every piece as it was.
TEST_F(RecoveryTest, AnInterruptionLeavesNothingWrittenWhereverItComes) {
  struct Interrupt_Case {
    const char* what;
    Op before;  // the interruption comes just before the first of these
    int nth;
  };
  const auto plan = Plan_Recovery("movie.avi", 9 * kPiece + 1000, kPiece, {30, 0, 0});
  const auto stop = [this] { bar.stopAfter = bar.chunks = 1; };
  const auto source = MakeSource("movie.avi", 9 * kPiece + 1000);
  engine.Split_File(source, folder.Path(), kPiece, 0);
  fs::remove(source);
  const auto split = Contents();
  for (const auto& c : {Interrupt_Case{"before the first volume", Op::OpenNew, 1},
                        Interrupt_Case{"after the second volume", Op::OpenNew, 3},
                        Interrupt_Case{"while the files are flushed", Op::Flush, 2}}) {
    bar.stopAfter = 0;
    files.Before(c.before, files.Calls(c.before) + c.nth, stop);
    EXPECT_THROW(recovery.Write_Recovery(Base(), 10, plan, true), RunTimeError) << c.what;
    EXPECT_EQ(Contents(), split) << c.what;
  }
  bar.stopAfter = 0;
  Protect(9 * kPiece + 1000, kPiece, {30, 0, 0});
  Damage();
  const auto before = Contents();
  for (const auto& c : {Interrupt_Case{"before the first rebuilt piece", Op::OpenNew, 1},
                        Interrupt_Case{"while the rebuilt pieces are flushed", Op::Flush, 2}}) {
    bar.stopAfter = 0;
    const auto check = recovery.Check_Set(Listing(), true);
    files.Before(c.before, files.Calls(c.before) + c.nth, stop);
    try {
      recovery.Repair_Set(check);
      ADD_FAILURE() << c.what << ": not stopped";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Number(), failure::kUserInterrupt) << c.what;
    }
    EXPECT_EQ(Contents(), before) << c.what;
  }
  stop();
  EXPECT_THROW(recovery.Check_Set(Listing(), true), RunTimeError);
}

// A pipe, a device or a folder under the name of a recovery file or the sidecar is refused at
// once, naming it, where a reader that opened it would wait for a writer for ever; so is the
// merge of a whole set beside a pipe for a sidecar. A split that writes recovery files refuses a
// pipe under their names; one that does not keeps it.
TEST_F(RecoveryTest, NoRegularFileInPlaceOfACompanionIsRefusedAtOnce) {
  Protect(9 * kPiece + 1000, kPiece, {30, 0, 0}, true);
  for (const auto* name :
       {"movie.avi.par2", "movie.avi.vol1+1.par2", "movie.avi.sha256", "movie.avi.par2/"}) {
    const std::string companion = name;
    const bool isFolder = companion.ends_with('/');
    const auto path = folder / companion.substr(0, companion.size() - (isFolder ? 1 : 0));
    const auto kept = TempFolder::Read(path);
    fs::remove(path);
    if (isFolder)
      fs::create_directory(path);
    else if (!MakePipe(path))
      GTEST_SKIP() << "no pipes in a folder on this host";
    try {
      recovery.Check_Set(Listing(), true);
      ADD_FAILURE() << name << " was read";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Description(),
                "Path/File access error: " + path + " is not a regular file");
    }
    if (companion == "movie.avi.sha256") {
      operations.Merge({.piece = Piece(1), .merged = folder / "joined"});
      EXPECT_FALSE(Exists("joined"));
    }
    fs::remove(path);
    TempFolder::Write(path, kept);
  }
  EXPECT_TRUE(recovery.Check_Set(Listing(), true).Whole());

  const auto index = folder / "movie.avi.par2";
  fs::remove(index);
  ASSERT_TRUE(MakePipe(index));
  const auto source = MakeSource("movie.avi", 9 * kPiece + 1000);
  const auto before = folder.Names();
  const auto plan = Plan_Recovery("movie.avi", 9 * kPiece + 1000, kPiece, {30, 0, 0});
  EXPECT_THROW(operations.Split(
                   {.source = source, .target = folder.Path(), .size = kPiece, .recovery = plan}),
               RunTimeError);
  EXPECT_EQ(folder.Names(), before);
  operations.Split({.source = source, .target = folder.Path(), .size = kPiece});
  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_EQ(fs::status(index).type(), fs::file_type::fifo);
}

// par2's own files for the source itself under the names of its recovery files: a split that
// would replace them refuses with 58 before it writes a piece, and one without recovery files
// keeps them. Describe finds no set of these pieces in them.
TEST_F(RecoveryTest, AnothersRecoveryFilesUnderTheirNamesAreNeitherReplacedNorDropped) {
  if (!HasPeerTools()) GTEST_SKIP() << "no par2 on this host";
  const auto source = MakeSource("movie.avi", 9 * kPiece + 1000);
  const auto made = RunProgram(folder.Path(), {"par2", "create", "-q", "-q", "-s4096", "-c2",
                                               "movie.avi.par2", "movie.avi"});
  ASSERT_EQ(made.code, 0) << made.err;
  const auto before = Contents();
  const auto plan = Plan_Recovery("movie.avi", 9 * kPiece + 1000, kPiece, {30, 0, 0});
  try {
    operations.Split({.source = source, .target = folder.Path(), .size = kPiece, .recovery = plan});
    ADD_FAILURE() << "par2's files were replaced";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.Number(), failure::kFileExists);
    EXPECT_NE(failure.Description().find("movie.avi.par2 is not a recovery file of this program"),
              std::string::npos)
        << failure.Description();
  }
  EXPECT_EQ(Contents(), before);
  EXPECT_EQ(recovery.Describe(Listing()), std::nullopt);

  operations.Split({.source = source, .target = folder.Path(), .size = kPiece});
  EXPECT_TRUE(engine.blnSuccess);
  for (const auto& [name, bytes] : before) EXPECT_EQ(Bytes(name), bytes) << name;
}

// What the recovery files describe, for the merge's own check: every piece with its length.
TEST_F(RecoveryTest, DescribeGivesThePiecesAndTheirLengths) {
  EXPECT_EQ(recovery.Describe(Listing()), std::nullopt);
  Protect(9 * kPiece + 1000, kPiece, {30, 0, 0});
  Damage();
  const auto described = recovery.Describe(Listing());
  ASSERT_TRUE(described);
  EXPECT_EQ(described->companion, Base() + ".par2");
  std::vector<std::int64_t> lengths(10, kPiece);
  lengths.back() = 1000;
  EXPECT_EQ(described->lengths, lengths);
}

// Pieces that the recovery files do not describe make the set another one: beside it, or listed
// by its sidecar. The check says so, and a repair writes nothing.
TEST_F(RecoveryTest, PiecesTheRecoveryFilesDoNotDescribeMakeTheSetNotWhole) {
  Protect(3 * kPiece, kPiece, {0, 1, 0}, true);
  TempFolder::Write(folder / "movie.avi004.kVx", RandomBytes(100, 2));
  const auto check = recovery.Check_Set(Listing(), false);
  EXPECT_EQ(check.undescribed, std::vector{Piece(4)});
  EXPECT_FALSE(check.Whole());
  EXPECT_FALSE(check.Repairable());
  EXPECT_THROW(recovery.Repair_Set(check), RunTimeError);

  fs::remove(Piece(4));
  auto sidecar = Bytes("movie.avi.sha256");
  const std::string line = std::string(64, 'a') + "  movie.avi004.kVx\n";
  sidecar.insert(sidecar.begin(), line.begin(), line.end());
  TempFolder::Write(folder / "movie.avi.sha256", sidecar);
  EXPECT_EQ(recovery.Check_Set(Listing(), true).undescribed, std::vector{Piece(4)});
}

// A piece cut short whose lost end held zeros: the slices it no longer reaches are lost, not
// taken for the zeros a slice is padded with, and the repair rebuilds them, as par2 does.
TEST_F(RecoveryTest, APieceCutShortLosesTheSlicesItNoLongerReaches) {
  auto bytes = RandomBytes(300000, 4);
  bytes.resize(500000);
  TempFolder::Write(folder / "movie.avi", bytes);
  operations.Split({.source = folder / "movie.avi",
                    .target = folder.Path(),
                    .size = 250000,
                    .recovery = Plan_Recovery("movie.avi", 500000, 250000, {0, 1, 50000})});
  ASSERT_TRUE(engine.blnSuccess);
  fs::remove(folder / "movie.avi");
  const auto pieces = Pieces();
  for (const bool peer : {false, true}) {
    if (peer && !HasPeerTools()) return;
    fs::resize_file(Piece(2), 100000);
    if (peer) {
      const auto repaired = Par2("repair");
      EXPECT_EQ(repaired.code, 0) << repaired.out << repaired.err;
    } else {
      const auto check = recovery.Check_Set(Listing(), true);
      ASSERT_EQ(check.damaged.size(), 1U);
      EXPECT_EQ(check.damaged[0].slices, 3);
      recovery.Repair_Set(check);
    }
    EXPECT_EQ(Pieces(), pieces) << peer;
  }
}

// A range of a piece that cannot be read is damage, rebuilt from the recovery files; a volume
// that cannot be read counts for nothing.
TEST_F(RecoveryTest, ReadErrorsAreDamageAndAnUnreadableVolumeCountsForNothing) {
  const auto pieces = Protect(9 * kPiece + 1000, kPiece, {30, 0, kPiece / 4});
  Recovery one(files, engine, 1);
  const auto start = files.Calls(Op::Read);
  ASSERT_TRUE(one.Check_Set(Listing(), true).Whole());
  const auto reads = files.Calls(Op::Read) - start;
  // One read a file: the last is of the last piece in the set's order.
  files.FailOn(Op::Read, files.Calls(Op::Read) + reads, failure::kDeviceIo);
  const auto check = one.Check_Set(Listing(), true);
  ASSERT_EQ(check.damaged.size(), 1U);
  EXPECT_FALSE(check.damaged[0].missing);
  EXPECT_EQ(check.damaged[0].slices, check.damaged[0].number == 10 ? 1 : 4);
  ASSERT_TRUE(check.Repairable());
  one.Repair_Set(check);
  EXPECT_EQ(Pieces(), pieces);

  // The index is read first, then the volumes in order.
  files.FailOn(Op::Read, files.Calls(Op::Read) + 2, failure::kDeviceIo);
  const auto unread = one.Check_Set(Listing(), true);
  EXPECT_TRUE(unread.Whole());
  const auto plan = Plan_Recovery("movie.avi", 9 * kPiece + 1000, kPiece, {30, 0, kPiece / 4});
  EXPECT_EQ(unread.available, plan.blocks - plan.perVolume);
}

// Stopped while it scans the volumes or reads the pieces, the check stops with 18.
TEST_F(RecoveryTest, AnInterruptionStopsTheCheckWhereverItComes) {
  Protect(9 * kPiece + 1000, kPiece, {30, 0, 0});
  for (const int nth : {2, 5}) {
    bar.stopAfter = 0;
    files.Before(Op::OpenRead, files.Calls(Op::OpenRead) + nth,
                 [this] { bar.stopAfter = bar.chunks = 1; });
    try {
      recovery.Check_Set(Listing(), true);
      ADD_FAILURE() << nth << ": not stopped";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Number(), failure::kUserInterrupt) << nth;
    }
  }
}

struct Plan_Case {
  const char* label;
  std::int64_t length;
  std::int64_t size;
  Recovery_Request request;
  Recovery_Fault fault;
  std::int64_t block;
  std::int64_t blocks;
};

std::ostream& operator<<(std::ostream& out, const Plan_Case& c) { return out << c.label; }

class RecoveryPlans : public ::testing::TestWithParam<Plan_Case> {};

TEST_P(RecoveryPlans, CountBlocksOfTheSetAndRefuseWhatTheFormatCannotHold) {
  const auto& c = GetParam();
  const auto plan = Plan_Recovery("movie.avi", c.length, c.size, c.request);
  EXPECT_EQ(plan.fault, c.fault);
  if (c.fault != Recovery_Fault::None) return;
  EXPECT_EQ(plan.block, c.block);
  EXPECT_EQ(plan.blocks, c.blocks);
  EXPECT_EQ(plan.volumes, (plan.blocks + plan.perVolume - 1) / plan.perVolume);
}

INSTANTIATE_TEST_SUITE_P(
    Plans, RecoveryPlans,
    ::testing::Values(
        // 10 % of 739 pieces is 73.9: a 74th block, so that the share is at least what was asked.
        Plan_Case{
            "ShareRoundsUp", 1LL << 30, 1454080, {10, 0, 0}, Recovery_Fault::None, 1454080, 74},
        Plan_Case{
            "AtLeastOneBlock", 10 * kPiece, kPiece, {1, 0, 0}, Recovery_Fault::None, kPiece, 1},
        Plan_Case{"NoMorePiecesThanTheSetHas",
                  10 * kPiece,
                  kPiece,
                  {0, 50, 0},
                  Recovery_Fault::None,
                  kPiece,
                  10},
        Plan_Case{"BlocksAreWholeWords", 10010, 1001, {0, 2, 501}, Recovery_Fault::None, 504, 4},
        // A source shorter than a piece: a block of the source.
        Plan_Case{"OneShortPiece", 3001, kPiece, {100, 0, 0}, Recovery_Fault::None, 3004, 1},
        Plan_Case{"NoBlockLargerThanAPiece",
                  10 * kPiece,
                  kPiece,
                  {10, 0, kPiece + 4},
                  Recovery_Fault::Block_Too_Large,
                  0,
                  0},
        // Pieces of 6 GiB in blocks of 4 GiB, the longest a reader takes; no larger one is made.
        Plan_Case{"BlocksOfALongPieceStopAtTheLimit",
                  3LL << 32,
                  6LL << 30,
                  {100, 0, 0},
                  Recovery_Fault::None,
                  4LL << 30,
                  4},
        Plan_Case{"NoBlockAboveTheLimit",
                  3LL << 32,
                  6LL << 30,
                  {100, 0, 5LL << 30},
                  Recovery_Fault::Block_Above_Limit,
                  0,
                  0},
        Plan_Case{"NoMoreSlicesThanConstants",
                  999LL * 1000,
                  1000,
                  {10, 0, 28},
                  Recovery_Fault::Too_Many_Slices,
                  0,
                  0}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace tovik::test
