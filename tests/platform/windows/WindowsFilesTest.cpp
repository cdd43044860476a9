// What only Windows has, through the host's file primitives: names that ignore case and take
// either separator, paths past 260 characters and in the extended form, names that Windows reads
// as others (devices, a final full stop), and the sharing and locking of open files.

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

#include "FilesFixture.h"

namespace tovik::test {

namespace fs = std::filesystem;

void MakeHostEntries(const TempFolder& /*folder*/) {}

void ChangeAttributes(const std::string& path) {
  const auto wide = PathOf(path).wstring();
  const auto changed = [&] {
    FILE_BASIC_INFO basic{};
    const HANDLE file = ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    ::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic);
    ::CloseHandle(file);
    return basic.ChangeTime.QuadPart;
  };
  // The clock the system stamps with moves in ticks: changed until the stamp moves.
  const auto before = changed();
  for (DWORD attributes = FILE_ATTRIBUTE_READONLY; changed() == before;
       attributes ^= FILE_ATTRIBUTE_READONLY)
    ::SetFileAttributesW(wide.c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes);
}

std::vector<Source> HostSources() { return {Source::OnDisk}; }

struct MemoryFile::Open {};

MemoryFile::MemoryFile(const std::vector<char>& /*bytes*/) {
  throw std::logic_error("Windows has no files in memory with a path");
}

MemoryFile::~MemoryFile() = default;

std::string MemoryFile::Path() const { return {}; }

namespace {

using Kind = PathEntry::Kind;

INSTANTIATE_TEST_SUITE_P(CaseAndSeparators, SameFileTest,
                         ::testing::Values(SameCase{"DIR/X", "dir/x", true},
                                           SameCase{"dir\\x", "dir/x", true},
                                           SameCase{"Hard", "dir\\X", true},
                                           SameCase{"dir\\..\\Y", "y", true}));

// Names that Windows would read as another file or a device name nothing here.
INSTANTIATE_TEST_SUITE_P(WindowsKinds, WhatIsTest,
                         ::testing::Values(WhatIsCase{"FILE.TXT", {Kind::Regular, 64}},
                                           WhatIsCase{"Sub\\", {Kind::Folder, 0}},
                                           WhatIsCase{"dir\\X", {Kind::Regular, 32}},
                                           WhatIsCase{"sub\\..\\file.txt", {Kind::Regular, 64}},
                                           WhatIsCase{"file.txt\\", {Kind::Absent, 0}},
                                           WhatIsCase{"file.txt.", {Kind::Absent, 0}},
                                           WhatIsCase{"file.txt:stream", {Kind::Absent, 0}},
                                           WhatIsCase{"nul", {Kind::Absent, 0}},
                                           WhatIsCase{"CON.txt", {Kind::Absent, 0}}));

enum class Op { OpenReadWrite, OpenRead, OpenNew, LengthOf, Delete, MakeFolder, Rename };

struct RefusedCase {
  Op op;
  const char* name;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
  static constexpr const char* kOps[] = {"OpenReadWrite", "OpenRead",   "OpenNew",    "LengthOf",
                                         "Delete",        "MakeFolder", "Rename onto"};
  *out << kOps[static_cast<int>(c.op)] << "(\"" << c.name << "\")";
}

class RefusedNameTest : public FilesTest, public ::testing::WithParamInterface<RefusedCase> {};

// In the extended form each of these would become a file that no other program can open, or
// Windows would read it as a device; every primitive refuses it before Win32 sees it.
TEST_P(RefusedNameTest, FailsWithBadFileNameAndMakesNothing) {
  const auto op = GetParam().op;
  const auto path = folder / GetParam().name;
  const auto from = Make("from.txt", RandomBytes(8));

  EXPECT_TRUE(FailsWith(
      [&] {
        switch (op) {
          case Op::OpenReadWrite: files->OpenReadWrite(path); break;
          case Op::OpenRead: files->OpenRead(path); break;
          case Op::OpenNew: files->OpenNew(path); break;
          case Op::LengthOf: files->LengthOf(path); break;
          case Op::Delete: files->Delete(path); break;
          case Op::MakeFolder: files->MakeFolder(path); break;
          case Op::Rename: files->Rename(from, path); break;
        }
      },
      failure::kBadFileName, path));
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"from.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Devices, RefusedNameTest,
    ::testing::Values(RefusedCase{Op::OpenReadWrite, "nul"}, RefusedCase{Op::OpenNew, "CON"},
                      RefusedCase{Op::OpenReadWrite, "con.txt001.kVx"},
                      RefusedCase{Op::OpenRead, "Aux.bat"}, RefusedCase{Op::LengthOf, "prn"},
                      RefusedCase{Op::Delete, "COM1.txt"}, RefusedCase{Op::MakeFolder, "lpt9"},
                      RefusedCase{Op::Rename, "nul.bat"}));

INSTANTIATE_TEST_SUITE_P(OtherNames, RefusedNameTest,
                         ::testing::Values(RefusedCase{Op::OpenReadWrite, "piece."},
                                           RefusedCase{Op::OpenNew, "run "},
                                           RefusedCase{Op::OpenReadWrite, "file.txt:stream"},
                                           RefusedCase{Op::OpenNew, "a?b.bat"},
                                           RefusedCase{Op::MakeFolder, "a*"},
                                           RefusedCase{Op::Rename, "x<y"}));

// Folders of 60 characters, nested until the path is far past MAX_PATH (260).
TEST_F(FilesTest, PathsPastTwoHundredSixtyCharactersWorkEverywhere) {
  auto deep = folder.Path();
  while (deep.size() < 400) {
    deep += std::string(60, 'f') + "\\";
    files->MakeFolder(deep);
  }
  const auto piece = deep + "movie.avi001.kVx";
  const auto bytes = RandomBytes(5000);

  auto out = files->OpenReadWrite(piece + ".tmp");
  out->WriteAt(1, BytesOf(bytes));
  out->Flush();
  out->Close();
  files->Rename(piece + ".tmp", piece);

  EXPECT_EQ(files->WhatIs(piece), (PathEntry{Kind::Regular, 5000}));
  EXPECT_EQ(files->LengthOf(piece), 5000);
  std::vector<char> read(bytes.size());
  files->OpenRead(piece)->ReadAt(1, BytesOf(read));
  EXPECT_EQ(read, bytes);
  EXPECT_TRUE(files->SameFile(piece, deep + "MOVIE.AVI001.KVX"));
  files->Delete(piece);
  EXPECT_EQ(files->WhatIs(piece).kind, Kind::Absent);
}

TEST_F(FilesTest, AnExtendedPathIsTakenAsItStands) {
  Make("file.txt", RandomBytes(64));
  const auto extended = R"(\\?\)" + folder.Path();

  EXPECT_EQ(files->WhatIs(extended + "file.txt"), (PathEntry{Kind::Regular, 64}));
  EXPECT_EQ(files->WhatIs(extended), (PathEntry{Kind::Folder, 0}));
  EXPECT_TRUE(files->SameFile(extended + "file.txt", folder / "FILE.TXT"));
  // The extended form reads "/" as a character of a name, not as a separator.
  EXPECT_EQ(files->WhatIs(extended + "sub/../file.txt").kind, Kind::Absent);
}

// A split writes a piece while a user's program may read it; a second writer would interleave
// its bytes with the split's.
TEST_F(FilesTest, AWriterLetsReadersReadAndRefusesASecondWriter) {
  const auto path = Make("piece.kVx", {});
  auto writer = files->OpenReadWrite(path);
  writer->WriteAt(1, BytesOf(Chars("abc")));

  auto reader = files->OpenRead(path);
  std::vector<char> read(3);
  reader->ReadAt(1, BytesOf(read));
  EXPECT_EQ(read, Chars("abc"));
  EXPECT_TRUE(FailsWith([&] { files->OpenReadWrite(path); }, failure::kPermissionDenied, path));
  EXPECT_EQ(Bytes("piece.kVx"), Chars("abc"));

  writer->Close();
  EXPECT_NO_THROW(files->OpenReadWrite(path)->Close()) << "a reader stops no writer";
}

// The lock keeps a second split or merge off the file, never a reader of its bytes; and the
// source that a split holds is flushed and deleted while it is open, as Delete_Source does.
TEST_F(FilesTest, ALockedFileIsReadByOthersAndDeletedByItsHolder) {
  const auto path = Make("source.bin", Chars("abcdef"));
  auto held = files->OpenRead(path);
  held->Lock();

  auto other = files->OpenRead(path);
  std::vector<char> read(6);
  other->ReadAt(1, BytesOf(read));
  EXPECT_EQ(read, Chars("abcdef"));
  EXPECT_TRUE(FailsWith([&] { other->Lock(); }, failure::kPermissionDenied, path));
  other->Close();

  held->Flush();
  files->Delete(path);
  held->Close();
  EXPECT_EQ(files->WhatIs(path).kind, Kind::Absent);
}

// How a merged file takes its name: written under a temporary name, open and locked, and renamed
// over the old file while still open. A file under the final name that another program holds
// open is not replaced, and the failure says so.
TEST_F(FilesTest, AnOpenLockedFileIsRenamedOverAClosedOneAndNeverOverAnOpenOne) {
  const auto final = Make("movie.avi", RandomBytes(100, 1));
  auto written = files->OpenNew(folder / "movie.avi.incomplete");
  written->Lock();
  written->WriteAt(1, BytesOf(RandomBytes(300, 2)));
  written->Flush();

  {
    auto reader = files->OpenRead(final);
    EXPECT_TRUE(FailsWith([&] { files->Rename(folder / "movie.avi.incomplete", final); },
                          failure::kPermissionDenied, final));
    EXPECT_EQ(Bytes("movie.avi"), RandomBytes(100, 1));
  }
  files->Rename(folder / "movie.avi.incomplete", final);
  written->Close();

  EXPECT_EQ(folder.Names(), std::vector<std::string>{"movie.avi"});
  EXPECT_EQ(Bytes("movie.avi"), RandomBytes(300, 2));
}

// The identity holds the volume and the file's number, the same through every handle and name.
TEST_F(FilesTest, TheIdentityNamesTheVolumeAndTheFile) {
  const auto path = Make("a.bin", RandomBytes(10));
  const auto other = Make("b.bin", RandomBytes(10));
  const auto a = files->OpenRead(path)->Identity();

  EXPECT_NE(a.file, 0U);
  EXPECT_EQ(files->OpenReadWrite(folder / "A.BIN")->Identity(), a);
  const auto b = files->OpenRead(other)->Identity();
  EXPECT_EQ(b.device, a.device);
  EXPECT_NE(b.file, a.file);
}

// The recovery code reads one file from several threads at once, each at its own position.
TEST_F(FilesTest, ThreadsReadOneFileAtTheirOwnPositions) {
  const auto bytes = RandomBytes(4 * kMiB);
  auto file = files->OpenRead(Make("piece.kVx", bytes));
  std::vector<std::vector<char>> read(8, std::vector<char>(kMiB / 2));
  {
    std::vector<std::jthread> readers;
    for (std::size_t at = 0; at < read.size(); ++at)
      readers.emplace_back([&, at] {
        for (int round = 0; round < 20; ++round)
          file->ReadAt(static_cast<std::int64_t>(at) * kMiB / 2 + 1, BytesOf(read[at]));
      });
  }
  for (std::size_t at = 0; at < read.size(); ++at)
    EXPECT_TRUE(std::equal(read[at].begin(), read[at].end(),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at) * kMiB / 2))
        << at;
}

}  // namespace
}  // namespace tovik::test
