// Sets that other tools write, NAME.001, NAME.002, ...: 7-Zip's volumes (past 999 too), GNU
// split -d, a set from NAME.000 and its NAME.crc as Total Commander writes them. kvx merge joins
// each byte for byte with the checks of its own sets, and refuses each fault naming the file.

#include <cstdio>
#include <string>
#include <vector>

#include "KvxFixture.h"

namespace tovik::test {
namespace {

// The peer tools are asked for first, so 7z is not started on a host without them. The command "7z
// i" only prints information about the program, which makes its exit status a cheap sign that it
// runs.
bool Has7z() { return HasPeerTools() && RunProgram(".", {"7z", "i"}).code == 0; }

class KvxOtherSets : public KvxTest {
 protected:
  // Runs in the test folder, so wildcards and redirections in the command are relative to it.
  Outcome Sh(const std::string& command) const {
    return RunProgram(folder.Path(), {"sh", "-c", command});
  }
  // What cat joins of the files `pattern` names, in the order of their numbers.
  std::vector<char> Catted(const std::string& pattern) const {
    // Version sort compares the digits as numbers and puts .1000 after .999, where plain text
    // order would put it right after .100. The output lands in the same folder, so the pattern
    // must not match "catted".
    EXPECT_EQ(Sh("cat $(ls " + pattern + " | sort -V) > catted").code, 0);
    return Read("catted");
  }
  // The CRC-32 of the file, as Python's zlib computes it, in eight hex digits.
  std::string Crc32Of(const std::string& relative) const {
    // The empty end keeps Python from adding a newline, so the eight digits can go into a .crc
    // text as they are.
    const auto outcome = RunProgram(
        folder.Path(), {"python3", "-c",
                        "import sys, zlib; print('%08x' % zlib.crc32(open(sys.argv[1], 'rb')"
                        ".read()), end='')",
                        relative});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    return outcome.out;
  }
  // Pieces NAME.000, NAME.001, ... of 4000 bytes of `source`, as Total Commander cuts them, with
  // NAME.crc when `crc` is given: its three lines, CR LF ended.
  void WriteFromZero(const std::string& name, const std::vector<char>& source) const {
    // 10000 bytes give .000 and .001 of 4000 bytes and .002 of 2000. An empty source gives no
    // piece at all.
    for (std::size_t at = 0, number = 0; at < source.size(); at += 4000, ++number) {
      // Room for the dot, up to six digits and the closing zero byte.
      char suffix[8];
      std::snprintf(suffix, sizeof suffix, ".%03zu", number);
      const auto end = std::min(source.size(), at + 4000);
      Write(name + suffix, std::vector<char>(source.begin() + static_cast<std::ptrdiff_t>(at),
                                             source.begin() + static_cast<std::ptrdiff_t>(end)));
    }
  }
  void WriteCrc(const std::string& name, const std::string& text) const {
    Write(name + ".crc", std::vector<char>(text.begin(), text.end()));
  }
  std::string CrcText(const std::string& name, std::size_t size, const std::string& crc) const {
    return "filename=" + name + "\r\nsize=" + std::to_string(size) + "\r\ncrc32=" + crc + "\r\n";
  }
};

TEST_F(KvxOtherSets, MergeJoins7zipVolumesFromAnyOfThemAnd7zReadsTheArchive) {
  if (!Has7z()) GTEST_SKIP() << "no 7z on this host";
  Write("data.bin", RandomBytes(100'000, 3));
  // 1001 volumes: past 999 7-Zip numbers them .1000, .1001.
  for (const auto& [size, volume] : {std::pair{"-v4k", "arc.7z.002"}, {"-v100b", "arc.7z.1001"}}) {
    // Level 0 stores the data without compressing it, so the archive is a little larger than
    // 100000 bytes and volumes of 100 bytes pass number 1000. The rm clears the volumes and the
    // joined archive of the round before, which would otherwise be in the way.
    ASSERT_EQ(
        Sh(std::string("rm -f arc.7z* && 7z a -mx0 ") + size + " arc.7z data.bin >/dev/null").code,
        0);
    ASSERT_TRUE(Exists(volume)) << size;
    const auto merged = Kvx({"merge", "-q", volume});
    ASSERT_EQ(merged.code, 0) << merged.err;
    // The pattern asks for a digit after the last dot, so the joined arc.7z itself is not among
    // the files that cat reads.
    EXPECT_EQ(Read("arc.7z"), Catted("arc.7z.[0-9]*")) << size;
    EXPECT_EQ(Sh("7z t arc.7z >/dev/null").code, 0) << size;
  }
}

TEST_F(KvxOtherSets, MergeJoinsGnuSplitsNumberedSet) {
  if (!HasPeerTools()) GTEST_SKIP() << "no GNU split on this host";
  const auto source = RandomBytes(10'001, 4);
  Write("x", source);
  ASSERT_EQ(Sh("split -d -a 3 --numeric-suffixes=1 -b 1000 x NAME.").code, 0);
  ASSERT_TRUE(Exists("NAME.011"));
  const auto merged = Kvx({"merge", "-q", "NAME.004"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(Read("NAME"), source);
  const auto listed = Kvx({"list", "NAME.011"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  // 10001 bytes at 1000 make eleven pieces, the last of a single byte. Reaching .011 also shows
  // that the count goes on past nine.
  EXPECT_NE(listed.out.find("011  1\ntotal: 11 pieces, 10001 bytes"), std::string::npos)
      << listed.out;
}

TEST_F(KvxOtherSets, ASetFromZeroWithItsCrcJoinsAndVerifies) {
  if (!HasPeerTools()) GTEST_SKIP() << "no python3 on this host";
  const auto source = RandomBytes(10'000, 5);
  WriteFromZero("film.mkv", source);
  // Written only so that Python can compute the checksum of the whole, and removed again before
  // the merge, which would refuse an existing target.
  Write("film.mkv", source);
  WriteCrc("film.mkv", CrcText("film.mkv", source.size(), Crc32Of("film.mkv")));
  std::filesystem::remove(At("film.mkv"));
  const auto verified = Kvx({"verify", "film.mkv.002"});
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
  EXPECT_EQ(verified.out,
            "whole: every piece and the joined file match '" + At("film.mkv.crc") + "'\n");
  const auto merged = Kvx({"merge", "-q", "--delete-pieces", "film.mkv.001"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(Read("film.mkv"), source);
  // The pieces .000 to .002 went, once the joined file was on disk; the .crc file is not one.
  EXPECT_EQ(NamesIn("."), (std::vector<std::string>{"film.mkv", "film.mkv.crc"}));
}

// A fault of a numbered set, and the file it names.
struct SetFault {
  const char* label;
  // Runs after the pieces are written and may damage them. It gets the CRC-32 of the undamaged
  // source, so each case decides whether the text tells the truth. The lambdas capture nothing, as
  // a plain function pointer requires.
  std::string (*apply)(const std::string& folder, const std::string& crc);  // the .crc text
  const char* named;
};

std::ostream& operator<<(std::ostream& out, const SetFault& c) { return out << c.label; }

// Ends its lines with LF alone, where CrcText uses CR LF, so both endings are covered. The size is
// text and not a number, so that a case can write one that no integer type holds.
std::string Lines(const char* crc, const char* size, const char* name = "film.mkv") {
  return std::string("filename=") + name + "\nsize=" + size + "\ncrc32=" + crc + "\n";
}

class KvxNumberedFault : public KvxOtherSets, public ::testing::WithParamInterface<SetFault> {};

TEST_P(KvxNumberedFault, MergeAndVerifyRefuseNamingTheFileAndWriteNothing) {
  if (!HasPeerTools()) GTEST_SKIP() << "no python3 on this host";
  const auto source = RandomBytes(10'000, 6);
  WriteFromZero("film.mkv", source);
  Write("whole", source);
  WriteCrc("film.mkv", GetParam().apply(folder.Path(), Crc32Of("whole")));
  std::filesystem::remove(At("whole"));
  // Taken after the fault is in place, so the comparison below shows only what the merge did. A
  // refusal must leave each file as it was, even with --delete-pieces.
  const auto before = Everything();
  const auto merged = Kvx({"merge", "-q", "--delete-pieces", "film.mkv.000"});
  EXPECT_EQ(merged.code, 1);
  EXPECT_NE(merged.err.find(At(GetParam().named)), std::string::npos) << merged.err;
  EXPECT_EQ(Everything(), before);
  const auto verified = Kvx({"verify", "film.mkv.000"});
  EXPECT_EQ(verified.code, 1);
  // verify may name the file on either stream, so both are searched together.
  EXPECT_NE((verified.out + verified.err).find(At(GetParam().named)), std::string::npos)
      << verified.out << verified.err;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KvxNumberedFault,
    ::testing::Values(
        SetFault{"Gap",
                 [](const std::string& folder, const std::string& crc) {
                   std::filesystem::remove(PathOf(folder + "film.mkv.001"));
                   return Lines(crc.c_str(), "10000");
                 },
                 "film.mkv.001"},
        SetFault{"ShortPiece",
                 [](const std::string& folder, const std::string& crc) {
                   std::filesystem::resize_file(PathOf(folder + "film.mkv.001"), 3999);
                   // The size given is that of the shortened set, 4000 + 3999 + 2000 = 9999, so
                   // the total agrees and the length of the middle piece is left as the reason to
                   // name it.
                   return Lines(crc.c_str(), "9999");
                 },
                 "film.mkv.001"},
        SetFault{"WrongCrc32",
                 [](const std::string&, const std::string&) { return Lines("0badf00d", "10000"); },
                 "film.mkv.crc"},
        SetFault{"FlippedByte",
                 [](const std::string& folder, const std::string& crc) {
                   // All the lengths still agree, so only the checksum can show the change. It
                   // covers the joined file and cannot tell which piece differs, so the .crc file
                   // is the one named.
                   TempFolder::Poke(folder + "film.mkv.002", 10, "X");
                   return Lines(crc.c_str(), "10000");
                 },
                 "film.mkv.crc"},
        SetFault{
            "WrongSize",
            [](const std::string&, const std::string& crc) { return Lines(crc.c_str(), "9999"); },
            "film.mkv.crc"},
        SetFault{"OtherName",
                 [](const std::string&, const std::string& crc) {
                   return Lines(crc.c_str(), "10000", "other.mkv");
                 },
                 "film.mkv.crc"},
        SetFault{"SizeBeyondAnyNumber",
                 [](const std::string&, const std::string& crc) {
                   // More than the 20 digits an unsigned 64-bit number can have, so reading it has
                   // to fail and not wrap round to some other size.
                   return Lines(crc.c_str(), "99999999999999999999999");
                 },
                 "film.mkv.crc"},
        SetFault{"CrcOfSevenDigits",
                 [](const std::string&, const std::string&) { return Lines("1234567", "10000"); },
                 "film.mkv.crc"},
        SetFault{"TwoSizes",
                 [](const std::string&, const std::string& crc) {
                   // The second line repeats the right value, so it is the repetition itself that
                   // has to be refused.
                   return Lines(crc.c_str(), "10000") + "size=10000\n";
                 },
                 "film.mkv.crc"},
        SetFault{"NoCrcLine",
                 [](const std::string&, const std::string&) {
                   return std::string("filename=film.mkv\nsize=10000\n");
                 },
                 "film.mkv.crc"}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(KvxOtherSets, ANumberedSetAndAKvxSetOfOneNameAreTwoSets) {
  if (!HasPeerTools()) GTEST_SKIP() << "no GNU split on this host";
  const auto numbered = RandomBytes(5000, 7);
  const auto kvx = RandomBytes(7000, 8);
  Write("a", numbered);
  Write("b", kvx);
  ASSERT_EQ(Sh("split -d -a 3 --numeric-suffixes=1 -b 1000 a movie.avi.").code, 0);
  // Without a dot after the prefix, and with the added suffix, the pieces become movie.avi001.kVx
  // to movie.avi004.kVx. Those of the other set are movie.avi.001 to movie.avi.005.
  ASSERT_EQ(
      Sh("split -d -a 3 --numeric-suffixes=1 -b 2000 --additional-suffix=.kVx b movie.avi").code,
      0);
  for (const auto& [piece, bytes] :
       {std::pair{"movie.avi.003", numbered}, {"movie.avi002.kVx", kvx}}) {
    // Both sets join to movie.avi, so the second round needs --force to replace the result of the
    // first. Deleting the pieces of the first set must not touch the second, or that round would
    // have nothing to read.
    const auto merged = Kvx({"merge", "-q", "--force", "--delete-pieces", piece});
    ASSERT_EQ(merged.code, 0) << piece << merged.err;
    EXPECT_EQ(Read("movie.avi"), bytes) << piece;
  }
  EXPECT_EQ(NamesIn("."), (std::vector<std::string>{"a", "b", "movie.avi"}));
}

TEST_F(KvxOtherSets, NamesThatAreNoNumberedPieceAreNoPartOfTheSet) {
  const auto source = RandomBytes(3000, 9);
  // 3000 bytes fit in one piece, so x.000 is the whole set and any of the three files below would
  // show up as extra bytes if it were joined.
  WriteFromZero("x", source);
  Write("x.0001", RandomBytes(10));  // a number of four digits is written without leading zeros
  Write("x.01", RandomBytes(10));
  Write("x.001.bak", RandomBytes(10));
  const auto merged = Kvx({"merge", "-q", "-o", "joined", "x.000"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(Read("joined"), source);
  // A name that is no piece is refused when it is given directly, too, and not just passed over
  // beside a set.
  EXPECT_EQ(Kvx({"merge", "x.01"}).code, 1);
  EXPECT_EQ(Kvx({"repair", "x.000"}).code, 1);
}

}  // namespace
}  // namespace tovik::test
