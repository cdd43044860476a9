// Checksum sidecars: the split writes what sha256sum writes, every merge refuses a set that does
// not match its sidecar before it writes anything, and the sidecar's text reads as sha256sum's.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <span>

#include "Checksums.h"
#include "Digest.h"
#include "EngineFixture.h"
#include "Run.h"
#include "RunTimeError.h"
#include "SidecarSet.h"

namespace tovik::test {
namespace {

using Op = FailingFiles::Op;

template <typename Case>
std::string Label(const ::testing::TestParamInfo<Case>& tested) {
  return tested.param.label;
}

class ChecksumTest : public EngineTest {
 protected:
  std::string Piece(int number) const {
    return folder / modSplit_Merge::Piece_Name("movie.avi", number);
  }
  // Every file in the folder with its bytes, to show that a refusal changed nothing.
  std::vector<std::pair<std::string, std::vector<char>>> Contents() const {
    std::vector<std::pair<std::string, std::vector<char>>> contents;
    for (const auto& name : folder.Names()) contents.emplace_back(name, Bytes(name));
    return contents;
  }
};

TEST_F(ChecksumTest, ASplitWritesTheLinesOfSha256sumForEachPieceThenTheWholeFile) {
  // Small pieces share a buffer of the hashes' queue; large ones span buffers, and their set
  // more than the queue holds.
  for (const std::size_t size : {std::size_t{1000}, (std::size_t{3} << 20) + 1}) {
    TempFolder out;
    // A target made after the question: the split goes on from the piece it could not open.
    const auto target = out / "new/";
    boxes.answers = {Answer::Yes};
    const auto source = MakeSource("movie.avi", size * 3 - 7);
    operations.Split({.source = source,
                      .target = target,
                      .size = static_cast<std::int64_t>(size),
                      .sidecar = true});
    ASSERT_TRUE(engine.blnSuccess);

    std::filesystem::copy_file(source, target + "movie.avi");
    const auto expected = Sha256sumOf(
        target, {"movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.kVx", "movie.avi"});
    EXPECT_EQ(TempFolder::Read(target + "movie.avi.sha256"),
              std::vector<char>(expected.begin(), expected.end()))
        << size;
  }
}

TEST_F(ChecksumTest, ASplitWritesNoSidecarUnlessAskedOrWhenItFails) {
  const auto source = MakeSource("movie.avi", 3000);
  TempFolder plain;
  engine.Split_File(source, plain.Path(), 1000, 0);
  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_FALSE(std::filesystem::exists(plain / "movie.avi.sha256"));

  // A sidecar must never vouch for a set that the split did not finish.
  TempFolder failed;
  files.FillDiskAfter(1500);
  operations.Split({.source = source, .target = failed.Path(), .size = 1000, .sidecar = true});
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_FALSE(std::filesystem::exists(failed / "movie.avi.sha256"));

  // Nor one whose writing failed half way: each piece is one write, the sidecar the fourth.
  TempFolder cut;
  files.FillDiskAfter(3000 + 100);
  operations.Split({.source = source, .target = cut.Path(), .size = 1000, .sidecar = true});
  EXPECT_FALSE(engine.blnSuccess);
  EXPECT_NE(boxes.shown.back().text.find("Disk full"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(cut / "movie.avi.sha256"));
}

TEST_F(ChecksumTest, ASplitWithoutSidecarRemovesTheOldSetsSidecarButNotAChecksumOfTheSource) {
  const auto source = MakeSource("movie.avi", 3000);
  TempFolder out;
  operations.Split({.source = source, .target = out.Path(), .size = 1000, .sidecar = true});
  ASSERT_TRUE(std::filesystem::exists(out / "movie.avi.sha256"));
  engine.Split_File(source, out.Path(), 1500, 0);
  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_FALSE(std::filesystem::exists(out / "movie.avi.sha256"));

  std::filesystem::copy_file(source, out / "movie.avi");
  const auto own = Sha256sumOf(out.Path(), {"movie.avi"});
  TempFolder::Write(out / "movie.avi.sha256", {own.begin(), own.end()});
  engine.Split_File(source, out.Path(), 1000, 0);
  EXPECT_EQ(TempFolder::Read(out / "movie.avi.sha256"), std::vector<char>(own.begin(), own.end()));
}

TEST_F(ChecksumTest, AWholeSetWithItsSidecarMerges) {
  const auto source = WriteSetWithSidecar(folder.Path());
  engine.Merge_Files(Piece(2), "", 3, 1);
  EXPECT_TRUE(engine.blnSuccess) << (boxes.shown.empty() ? "" : boxes.shown.front().text);
  EXPECT_EQ(Bytes("movie.avi"), source);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"movie.avi", "movie.avi.sha256"}));
}

// The window and kvx check the set before they go on; a piece changed after that check is
// caught by the merge itself, which hashes every piece as it copies it, whatever was checked.
TEST_F(ChecksumTest, APieceChangedBetweenACheckAndTheMergeIsRefused) {
  const auto source = WriteSetWithSidecar(folder.Path());
  engine.Check_Set(engine.List_Set(folder / "movie.avi"), folder / "movie.avi",
                   files.WhatIs(folder / "movie.avi"), 3, true);
  SetDamages().front().apply(folder.Path());  // a flipped byte in piece 002, its length kept

  engine.Merge_Files(Piece(1), "", 3, 1);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  EXPECT_EQ(boxes.shown[0].text, "Merging progress error encounter at: Tovik_Splitter " +
                                     StandardText(failure::kDeviceIo) + ": " + Piece(2) +
                                     " differs from movie.avi.sha256");
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"movie.avi.sha256", "movie.avi001.kVx",
                                                      "movie.avi002.kVx", "movie.avi003.kVx"}));
}

// A sidecar beside the set is read whenever it is there: one that cannot be read, or holds no
// line, is no reason to merge without checking.
TEST_F(ChecksumTest, ASidecarThatCannotBeReadRefusesTheMergeUnlessToldNotToCheck) {
  const struct {
    const char* what;
    std::function<bool(const std::string& sidecar)> spoil;  // false where the host cannot
    std::function<void(FailingFiles&)> arrange;
    int number;
  } cases[] = {
      {"a sidecar emptied",
       [](const std::string& sidecar) {
         TempFolder::Write(sidecar, {});
         return true;
       },
       [](FailingFiles&) {}, failure::kTypeMismatch},
      {"a sidecar of blank lines",
       [](const std::string& sidecar) {
         TempFolder::Write(sidecar, {'\n', '\r', '\n'});
         return true;
       },
       [](FailingFiles&) {}, failure::kTypeMismatch},
      {"a link under the sidecar's name that leads nowhere",
       [](const std::string& sidecar) {
         std::filesystem::remove(PathOf(sidecar));
         return MakeLink(sidecar + ".gone", sidecar);
       },
       [](FailingFiles&) {}, failure::kFileNotFound},
      // The sidecar, which tells how many pieces the set has, is read before any piece is opened.
      {"a sidecar that cannot be read", [](const std::string&) { return true; },
       [](FailingFiles& f) { f.FailOn(Op::OpenRead, 1, failure::kPermissionDenied); },
       failure::kPermissionDenied},
  };
  for (const auto& c : cases) {
    for (const bool checked : {true, false}) {
      TempFolder here;
      const auto source = WriteSetWithSidecar(here.Path());
      if (!c.spoil(here / "movie.avi.sha256")) continue;
      FailingFiles failing(*system);
      if (checked) c.arrange(failing);
      ScriptedBoxes reported;
      Operations merge(failing, reported, bar, Path_Rules::Host());

      merge.Merge(
          {.piece = here / "movie.avi001.kVx", .deletePieces = true, .checkSidecar = checked});

      EXPECT_EQ(merge.Engine().blnSuccess, !checked) << c.what;
      if (!checked) {
        EXPECT_EQ(TempFolder::Read(here / "movie.avi"), source) << c.what;
        continue;
      }
      ASSERT_EQ(reported.shown.size(), 1U) << c.what;
      EXPECT_TRUE(reported.shown[0].text.starts_with(
          "Merging progress error encounter at: Tovik_Splitter " + StandardText(c.number) + ": " +
          here / "movie.avi.sha256"))
          << c.what << ": " << reported.shown[0].text;
      EXPECT_EQ(SortedNames(here.Path()),
                (std::vector<std::string>{"movie.avi.sha256", "movie.avi001.kVx",
                                          "movie.avi002.kVx", "movie.avi003.kVx"}))
          << c.what << ": pieces kept, no merged file";
    }
  }
}

// The hashes run beside the reading: a read that fails while they work stops them, and the
// failure reaches the caller as it was raised.
TEST_F(ChecksumTest, AReadThatFailsWhileTheHashesWorkIsReportedAsItWasRaised) {
  WriteSetWithSidecar(folder.Path());
  const auto before = Contents();
  // The check of kvx verify: read 1 is the sidecar's, 2 to 4 the pieces'.
  for (const int nth : {2, 4}) {
    FailingFiles failing{*system};
    Operations checking{failing, boxes, bar, Path_Rules::Host()};
    failing.FailOn(Op::Read, nth, failure::kDeviceIo);
    try {
      checking.Verify(Piece(1));
      ADD_FAILURE() << "read " << nth << " failed unseen";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Description(),
                "Device I/O error: " + Piece(nth - 1) + " could not be read");
    }
  }
  // The merge reads each piece in the copy that writes it: one write a piece.
  for (const int nth : {1, 3}) {
    FailingFiles failing{*system};
    modSplit_Merge merging{failing, boxes, bar, Path_Rules::Host()};
    failing.FailOn(Op::Write, nth, failure::kDeviceIo);
    boxes.shown.clear();

    merging.Merge_Files(Piece(1), "", 3, 0);

    EXPECT_FALSE(merging.blnSuccess);
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown.front().text,
              "Merging progress error encounter at: Tovik_Splitter Device I/O error: " +
                  folder / "movie.avi.incomplete could not be written");
    EXPECT_EQ(Contents(), before);
  }
}

class SidecarRefusal : public ChecksumTest, public ::testing::WithParamInterface<SetDamage> {};

TEST_P(SidecarRefusal, TheMergeRefusesNamingTheFileAndWritesOrDeletesNothing) {
  WriteSetWithSidecar(folder.Path());
  GetParam().apply(folder.Path());
  const auto before = Contents();
  const auto count = std::stoi(engine.Find_Last_Piece(Piece(1)));

  engine.Merge_Files(Piece(1), "", count, 1);

  EXPECT_FALSE(engine.blnSuccess);
  ASSERT_EQ(boxes.shown.size(), 1U);
  const auto& box = boxes.shown.front();
  EXPECT_TRUE(box.text.starts_with("Merging progress error encounter at: Tovik_Splitter "))
      << box.text;
  EXPECT_NE(box.text.find(folder / GetParam().named), std::string::npos) << box.text;
  EXPECT_EQ(box.title, "Merging file ERROR!");
  EXPECT_EQ(Contents(), before);  // pieces kept, no merged file, nothing incomplete left
}

TEST_P(SidecarRefusal, TheCheckNamesTheOneFaultyFile) {
  WriteSetWithSidecar(folder.Path());
  GetParam().apply(folder.Path());
  const auto check = [&] { return operations.Verify(Piece(1)).faults; };
  try {
    const auto faults = check();
    ASSERT_EQ(faults.size(), 1U);
    EXPECT_NE(faults.front().Text().find(folder / GetParam().named), std::string::npos)
        << faults.front().Text();
  } catch (const RunTimeError& failure) {  // a sidecar that cannot be read as one at all
    EXPECT_EQ(failure.Number(), failure::kTypeMismatch) << failure.Description();
    EXPECT_NE(failure.Description().find(folder / GetParam().named), std::string::npos)
        << failure.Description();
  }
}

INSTANTIATE_TEST_SUITE_P(Damages, SidecarRefusal, ::testing::ValuesIn(SetDamages()), DamageName);

TEST_F(ChecksumTest, AMergeToldNotToCheckJoinsADamagedSetAsItIs) {
  const auto source = WriteSetWithSidecar(folder.Path());
  SetDamages().front().apply(folder.Path());  // a flipped byte
  operations.Merge({.piece = Piece(1), .checkSidecar = false});
  EXPECT_TRUE(engine.blnSuccess);
  EXPECT_NE(Bytes("movie.avi"), source);
  EXPECT_EQ(Bytes("movie.avi").size(), source.size());
}

// The user's own checksum of the source, beside the pieces, is checked against the pieces joined.
TEST_F(ChecksumTest, ASidecarOfTheWholeFileAloneChecksThePiecesJoined) {
  for (const bool damaged : {false, true}) {
    TempFolder here;
    const auto source = WriteSetWithSidecar(here.Path());
    auto text = TempFolder::Read(here / "movie.avi.sha256");
    const auto lastLine = std::find(text.rbegin() + 1, text.rend(), '\n').base();
    text.erase(text.begin(), lastLine);
    if (damaged) text[0] = text[0] == '0' ? '1' : '0';
    TempFolder::Write(here / "movie.avi.sha256", text);

    const auto faults = operations.Verify(here / "movie.avi001.kVx").faults;
    EXPECT_EQ(faults.size(), damaged ? 1U : 0U);
  }
}

struct LineCase {
  const char* label;
  const char* text;
  std::vector<Sidecar_Line> lines;
};

std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.label; }

const std::string kDigest(64, 'a');

class SidecarLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(SidecarLines, ReadAsSha256sumReadsThem) {
  EXPECT_EQ(Parse_Sidecar(GetParam().text, "/x/a.sha256"), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SidecarLines,
    ::testing::Values(
        LineCase{"TextMode",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa  a b\n",
                 {{kDigest, "a b"}}},
        LineCase{"BinaryModeWithoutLastLineFeed",
                 "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa *x.kVx",
                 {{kDigest, "x.kVx"}}},
        LineCase{"UpperCaseOnWindowsLines",
                 "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA  x\r\n\r\n",
                 {{kDigest, "x"}}},
        LineCase{
            "EscapedName",
            "\\aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa  a\\\\b\\nc\\rd\n",
            {{kDigest, "a\\b\nc\rd"}}}),
    Label<LineCase>);

// Names that sha256sum escapes, each with a few bytes of its own: the text is sha256sum's own
// for them, and reads back to the same lines.
TEST(SidecarText, IsWhatSha256sumWritesForNamesItEscapesAndReadsBackTheSame) {
  if (!HasPeerTools()) GTEST_SKIP() << "no sha256sum, nor such names, on this host";
  TempFolder here;
  std::vector<Sidecar_Line> lines;
  std::vector<std::string> names;
  std::uint32_t seed = 1;
  for (const std::string name :
       {"plain.kVx", "back\\slash", "line\nfeed", "carriage\rreturn", "all\\three\r\n"}) {
    const auto bytes = RandomBytes(100, seed++);
    TempFolder::Write(here / name, bytes);
    Digest digest(DigestKind::Sha256);
    digest.Take(std::as_bytes(std::span(bytes)));
    lines.push_back({digest.Hex(), name});
    names.push_back(name);
  }
  const auto text = Sidecar_Text(lines);
  EXPECT_EQ(text, Sha256sumOf(here.Path(), names));
  EXPECT_EQ(Parse_Sidecar(text, "/x/a.sha256"), lines);
}

TEST(SidecarText, ALineThatIsNoChecksumLineFailsWithItsNumber) {
  for (const std::string& bad : {kDigest + " x", kDigest.substr(1) + "   x", kDigest + "  ",
                                 std::string(64, 'g') + "  x", "\\" + kDigest + "  a\\qb"}) {
    try {
      auto text = kDigest + "  ok\n";
      text += bad + "\n";
      Parse_Sidecar(text, "/x/a.sha256");
      ADD_FAILURE() << bad << " was read";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Number(), failure::kTypeMismatch) << bad;
      EXPECT_EQ(failure.Description(), "Type mismatch: /x/a.sha256 line 2 is no checksum line");
    }
  }
}

// An existing NAME.sha256 is replaced only when it is a sidecar that a split of this source
// wrote; any other file stays as it was, and the split says so after its pieces, which stay.
struct ExistingSidecar {
  const char* what;
  const char* name;  // beside the pieces
  std::string text;
  bool replaced;
};

void PrintTo(const ExistingSidecar& c, std::ostream* out) { *out << c.what; }

class ExistingSidecarTest : public ChecksumTest,
                            public ::testing::WithParamInterface<ExistingSidecar> {};

TEST_P(ExistingSidecarTest, IsReplacedOnlyWhenItIsThisProgramsForThisSource) {
  const auto& c = GetParam();
  TempFolder sources;
  const auto source = sources / "movie.avi";
  TempFolder::Write(source, RandomBytes(2500, 5));
  TempFolder::Write(folder / c.name, {c.text.begin(), c.text.end()});

  operations.Split({.source = source, .target = folder.Path(), .size = 1000, .sidecar = true});

  EXPECT_EQ(engine.blnSuccess, c.replaced);
  std::vector<std::string> names = {"movie.avi.sha256", "movie.avi001.kVx", "movie.avi002.kVx",
                                    "movie.avi003.kVx"};
  if (c.replaced) {
    EXPECT_TRUE(boxes.shown.empty());
    std::filesystem::copy_file(source, folder / "movie.avi");
    const auto expected = Sha256sumOf(
        folder.Path(), {"movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.kVx", "movie.avi"});
    EXPECT_EQ(Bytes("movie.avi.sha256"), std::vector<char>(expected.begin(), expected.end()));
    names.insert(names.begin(), "movie.avi");
  } else {
    ASSERT_EQ(boxes.shown.size(), 1U);
    EXPECT_EQ(boxes.shown[0].text, "Splitting progress error encounter at: Tovik_Splitter " +
                                       StandardText(failure::kFileExists) + ": " + folder / c.name +
                                       " is not a checksum file of this program");
    EXPECT_EQ(Bytes(c.name), std::vector<char>(c.text.begin(), c.text.end())) << "left as it was";
    if (std::string(c.name) != "movie.avi.sha256") names.front() = c.name;
  }
  EXPECT_EQ(folder.Names(), names);
}

const std::string kOwnLines = std::string(64, 'a') + "  movie.avi001.kVx\n" + std::string(64, 'b') +
                              "  movie.avi002.kVx\n" + std::string(64, 'c') + "  movie.avi\n";

INSTANTIATE_TEST_SUITE_P(
    Files, ExistingSidecarTest,
    ::testing::Values(ExistingSidecar{"an earlier sidecar of this source", "movie.avi.sha256",
                                      kOwnLines, true},
                      ExistingSidecar{"an empty file", "movie.avi.sha256", "", true},
                      ExistingSidecar{"a user's checksum of the source alone", "movie.avi.sha256",
                                      std::string(64, 'c') + "  movie.avi\n", false},
                      ExistingSidecar{"a sidecar of another source", "movie.avi.sha256",
                                      std::string(64, 'a') + "  other.bin001.kVx\n", false},
                      ExistingSidecar{"a sidecar listing another file too", "movie.avi.sha256",
                                      kOwnLines + std::string(64, 'd') + "  notes.txt\n", false},
                      ExistingSidecar{"a text file", "movie.avi.sha256", "my notes\n", false},
                      ExistingSidecar{"a part of an earlier sidecar under the temporary name",
                                      "movie.avi.sha256.tmp", kOwnLines.substr(0, 100), true},
                      ExistingSidecar{"someone's file of the temporary name",
                                      "movie.avi.sha256.tmp", "keep me", false}));

// Written under its temporary name and renamed whole: a failure at any step leaves the earlier
// sidecar and no part of the new one.
TEST_F(ChecksumTest, ASidecarThatCannotBeWrittenWholeLeavesTheEarlierOne) {
  // The sidecar's temporary file is the first made new and renamed, and flushed after the three
  // pieces.
  for (const auto& [op, nth] : {std::pair{Op::OpenNew, 1}, {Op::Flush, 4}, {Op::Rename, 1}}) {
    TempFolder out;
    const auto source = MakeSource("movie.avi", 2500);
    std::filesystem::copy_file(source, out / "movie.avi");
    const auto earlier = Sha256sumOf(out.Path(), {"movie.avi"});
    std::filesystem::remove(out / "movie.avi");
    const auto own = std::string(64, 'a') + "  movie.avi001.kVx\n" + earlier;
    TempFolder::Write(out / "movie.avi.sha256", {own.begin(), own.end()});
    FailingFiles failing(*system);
    failing.FailOn(op, nth, failure::kDeviceIo);
    ScriptedBoxes reported;
    Operations split(failing, reported, bar, Path_Rules::Host());

    split.Split({.source = source, .target = out.Path(), .size = 1000, .sidecar = true});

    EXPECT_FALSE(split.Engine().blnSuccess);
    EXPECT_EQ(TempFolder::Read(out / "movie.avi.sha256"),
              std::vector<char>(own.begin(), own.end()));
    EXPECT_EQ(out.Names(), (std::vector<std::string>{"movie.avi.sha256", "movie.avi001.kVx",
                                                     "movie.avi002.kVx", "movie.avi003.kVx"}));
  }
}

}  // namespace
}  // namespace tovik::test
