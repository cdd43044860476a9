/*
 * Runs tables of literal paths through the path and piece-name helpers of modSplit_Merge and
 * compares each result with the one written beside it. Helpers that need no state are called as
 * statics through E; those that take a path apart by the host's rules are called on an object
 * built with a chosen Path_Rules, so both Windows and POSIX behaviour are tested on one machine.
 * The fixture supplies the parts such an object needs. Naming and reading back are tested as
 * inverses: what Piece_Name builds, Piece_Number, Base_Path and Source_Name must undo.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "RunTimeError.h"

namespace tovik::test {
namespace {

using E = modSplit_Merge;

struct PathCase {
  const char* path;
  // Held by reference, so the rules a row names must outlive the table.
  const Path_Rules& rules;
  const char* folder;
  const char* name;
};

// Adds nothing to EngineTest, but gives these tests a suite of their own: GoogleTest does not let
// TEST and TEST_F share a suite name.
class PathHelpersTest : public EngineTest {};

// Windows takes a path apart at "\" and "/"; POSIX at "/" alone, where "\" is part of a name.
TEST_F(PathHelpersTest, FolderAndNameSplitAtTheLastSeparatorOfTheHost) {
  const auto& windows = Path_Rules::Windows();
  const auto& posix = Path_Rules::Posix();
  const PathCase cases[] = {
      {R"(C:\Data\movie.avi)", windows, R"(C:\Data)", "movie.avi"},
      {R"(C:\movie.avi)", windows, "C:", "movie.avi"},
      {R"(C:\Data\)", windows, R"(C:\Data)", ""},
      {"movie.avi", windows, "", ""},
      {"C:/Data/movie.avi", windows, "C:/Data", "movie.avi"},
      {R"(C:\Data/sub\x.kVx)", windows, R"(C:\Data/sub)", "x.kVx"},
      {"", windows, "", ""},
      {"/home/u/movie.avi", posix, "/home/u", "movie.avi"},
      {R"(/home/u/a\b)", posix, "/home/u", R"(a\b)"},
      {R"(/home/u/x\)", posix, "/home/u", R"(x\)"},
      {R"(C:\Data/sub\x.kVx)", posix, R"(C:\Data)", R"(sub\x.kVx)"},
      {R"(C:\Data\movie.avi)", posix, "", ""},
      {"/home/u/", posix, "/home/u", ""},
      {"", posix, "", ""},
  };
  for (const auto& c : cases) {
    // The rules are fixed at construction, so each row needs its own object.
    const modSplit_Merge hosted(files, boxes, bar, c.rules);
    // The separator at the split belongs to neither result: "C:\movie.avi" gives "C:" and
    // "movie.avi". With no separator both are empty, the name included.
    EXPECT_EQ(hosted.Folder_Of(c.path), c.folder) << c.path;
    EXPECT_EQ(hosted.Name_Of(c.path), c.name) << c.path;
  }
}

// The cut is made at the last full stop of the whole string, even one in a folder name. Without a
// full stop the result is empty, not the input.
TEST(PathHelpers, StripExtDropsTheLastExtensionWhereverItStands) {
  const std::pair<const char*, const char*> cases[] = {
      {"movie.avi", "movie"},
      {"movie.avi001.kVx", "movie.avi001"},
      {"archive.tar.gz", "archive.tar"},
      {R"(C:\Data\movie.avi002.kVx)", R"(C:\Data\movie.avi002)"},
      {".profile", ""},
      {"README", ""},
      {R"(C:\my.dir\README)", R"(C:\my)"},
      {"", ""},
      // One character after the full stop, or none, still names the stem.
      {"data.z", "data"},
      {"a.bc.d", "a.bc"},
      {"name.", "name"},
  };
  for (const auto& [name, stripped] : cases) EXPECT_EQ(E::Strip_Ext(name), stripped) << name;
}

TEST(PathHelpers, PieceCountRoundsUpAnyRemainder) {
  constexpr std::int64_t S = 1454080;
  // Widened before the shift so that products such as 5 * GiB are worked out in 64 bits; they
  // would overflow an int.
  constexpr std::int64_t GiB = std::int64_t{1} << 30;
  // For example, 3000000 holds two pieces of 1454080 with 91840 bytes left over, which makes 3. A
  // length of zero needs no piece at all.
  const struct {
    std::int64_t length, size, count;
  } cases[] = {
      {0, S, 0},
      {S, S, 1},
      {S + 1, S, 2},
      {7 * S, S, 7},
      {2 * S + 1, S, 3},
      {3000000, S, 3},
      {5000000, 737280, 7},
      {5 * GiB, 2047 << 20, 3},
      {4 * GiB, GiB, 4},
      {4 * GiB + 1, GiB, 5},
  };
  for (const auto& c : cases)
    EXPECT_EQ(E::Piece_Count(c.length, c.size), c.count) << c.length << " / " << c.size;
}

TEST(PathHelpers, APieceSizeBelowOneFailsInsteadOfDividing) {
  // Zero and negative sizes fail with different numbers, so a caller can tell them apart.
  const std::pair<std::int64_t, int> cases[] = {{0, failure::kDivisionByZero},
                                                {-5, failure::kInvalidCall}};
  for (const auto& [size, number] : cases) {
    try {
      E::Piece_Count(10, size);
      ADD_FAILURE() << size;
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Number(), number) << size;
    }
  }
}

TEST(PathHelpers, PieceNamesCarryTheWholeSourceNameAndThreeDigits) {
  // The digits follow the extension directly, padded with zeros: 7 becomes "007".
  EXPECT_EQ(E::Piece_Name("movie.avi", 7), "movie.avi007.kVx");
  EXPECT_EQ(E::Piece_Name("movie.avi", 999), "movie.avi999.kVx");
  EXPECT_EQ(E::Piece_Name("README", 1), "README001.kVx");
  EXPECT_EQ(E::Piece_Name(R"(D:\Out\movie.avi)", 12), R"(D:\Out\movie.avi012.kVx)");
}

// The names a set's pieces are read back from: its stem, three digits, ".kVx" in any case; the
// stem as the host's rules compare names.
TEST(PathHelpers, APieceNumberIsReadBackFromItsNameOrIsZero) {
  // Zero means "not a piece of this set", so "000" is refused too. Exactly three digits must
  // follow the stem: "07" and "0007" both give 0.
  const struct {
    const char* name;
    std::int64_t posix;
    std::int64_t windows;
  } cases[] = {
      {"movie.avi007.kVx", 7, 7}, {"movie.avi999.kVx", 999, 999}, {"movie.avi012.KVX", 12, 12},
      {"movie.avi001.kvx", 1, 1}, {"MOVIE.AVI007.kVx", 0, 7},     {"Movie.Avi007.KVX", 0, 7},
      {"movie.avi000.kVx", 0, 0}, {"movie.avi07.kVx", 0, 0},      {"movie.avi0007.kVx", 0, 0},
      {"movie.avi0x7.kVx", 0, 0}, {"movie.avi007.kVy", 0, 0},     {"movie.avi007.kVx ", 0, 0},
      {"movie.av007.kVx", 0, 0},  {"other.bin007.kVx", 0, 0},     {"movie.avi", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(E::Piece_Number(c.name, "movie.avi", Path_Rules::Posix()), c.posix) << c.name;
    EXPECT_EQ(E::Piece_Number(c.name, "movie.avi", Path_Rules::Windows()), c.windows) << c.name;
  }
  // A round trip: 42 becomes "a\b042.kVx" and reads back as 42.
  for (const std::int64_t number : {1, 42, 999})
    EXPECT_EQ(E::Piece_Number(E::Piece_Name("a\\b", number), "a\\b", Path_Rules::Posix()), number);
}

class ReadBackTest : public EngineTest {};

TEST_F(ReadBackTest, APiecePathReadsBackToBaseSourceNameAndFolder) {
  const struct {
    const char* piece;
    const Path_Rules& rules;
    const char* base;
    const char* source;
    const char* folder;
  } cases[] = {
      {R"(D:\Out\movie.avi002.kVx)", Path_Rules::Windows(), R"(D:\Out\movie.avi)", "movie.avi",
       R"(D:\Out\)"},
      {R"(E:\movie.avi001.kVx)", Path_Rules::Windows(), R"(E:\movie.avi)", "movie.avi", R"(E:\)"},
      {"/out/archive.tar.gz001.kVx", Path_Rules::Posix(), "/out/archive.tar.gz", "archive.tar.gz",
       "/out/"},
      {"/movie.avi003.kVx", Path_Rules::Posix(), "/movie.avi", "movie.avi", "/"},
      {"/out/README001.kVx", Path_Rules::Posix(), "/out/README", "README", "/out/"},
      {R"(/out/a\b001.kVx)", Path_Rules::Posix(), R"(/out/a\b)", R"(a\b)", "/out/"},
      {R"(/out/x\001.kVx)", Path_Rules::Posix(), R"(/out/x\)", R"(x\)", "/out/"},
  };
  for (const auto& c : cases) {
    // Base_Path takes no rules: it drops ".kVx" and the three digits before it. The rules only
    // decide where the rest divides.
    EXPECT_EQ(E::Base_Path(c.piece), c.base) << c.piece;
    const modSplit_Merge hosted(files, boxes, bar, c.rules);
    EXPECT_EQ(hosted.Source_Name(c.piece), c.source) << c.piece;
    // Unlike Folder_Of, this keeps the final separator, so folder and source name joined give the
    // base again.
    EXPECT_EQ(hosted.Piece_Folder(c.piece), c.folder) << c.piece;
  }
}

TEST_F(ReadBackTest, ANameTooShortToHoldAPieceNumberIsAnInvalidArgument) {
  // The length that counts is that of the name, not the path: "/out/ab.kVx" leaves only "ab", too
  // short for three digits.
  for (const char* piece : {"/out/ab.kVx", "/out/.kVx", "ab.kVx"}) {
    try {
      engine.Source_Name(piece);
      ADD_FAILURE() << piece << " read back";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Number(), failure::kInvalidCall) << piece;
    }
  }
  EXPECT_THROW(E::Base_Path("ab.kVx"), RunTimeError);
}

class FilePresentTest : public EngineTest {};

TEST_F(FilePresentTest, OnlyAFileWithContentIsPresent) {
  TempFolder::Write(folder / "empty", {});
  TempFolder::Write(folder / "one", {'x'});
  std::filesystem::create_directory(folder / "dir");
  EXPECT_TRUE(engine.File_Present(folder / "one"));
  for (const auto& path : {folder / "empty", folder / "missing", folder / "no/such/file",
                           std::string(), folder / "dir"})
    EXPECT_FALSE(engine.File_Present(path)) << path;
  // A negative answer is an ordinary result, so not even the missing folder may bring up a message
  // box.
  EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
}  // namespace tovik::test
