// The contract of the file primitives, run against the host's own (POSIX calls or Win32): what
// every caller relies on, whichever system gives it. Each host's own kinds of file and path are
// tested beside it, in posix/ and windows/.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <tuple>

#include "FilesFixture.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;

TEST_F(FilesTest, OpenReadWriteCreatesAnEmptyFileWhenAbsent) {
  const auto path = folder / "new.bin";

  auto file = files->OpenReadWrite(path);
  EXPECT_EQ(file->Length(), 0);
  file->Close();

  // Opening alone must have made the file: nothing was written to it before the close.
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ(files->LengthOf(path), 0);
}

TEST_F(FilesTest, OpenReadWriteKeepsTheContentAndWorksAtOneBasedPositions) {
  const auto path = Make("data.bin", Chars("abcdefgh"));

  auto file = files->OpenReadWrite(path);
  EXPECT_EQ(file->Length(), 8);
  std::vector<char> read(3);
  file->ReadAt(1, BytesOf(read));
  EXPECT_EQ(read, Chars("abc")) << "position 1 is the first byte";

  // Positions 4 and 5 held "de", so the file becomes "abcXYfgh", and the four bytes from position
  // 3 are "cXYf". The write replaces bytes and shifts none.
  file->WriteAt(4, BytesOf(Chars("XY")));
  read.resize(4);
  file->ReadAt(3, BytesOf(read));
  EXPECT_EQ(read, Chars("cXYf"));

  file->WriteAt(11, BytesOf(Chars("!")));  // past the end: the gap reads as zero bytes
  EXPECT_EQ(file->Length(), 11);
  file->Close();

  // The length is given because the literal holds zero bytes, at which a string_view made from the
  // bare literal would end. Positions 9 and 10 are the gap between the old end at 8 and the write
  // at 11.
  EXPECT_EQ(Bytes("data.bin"), Chars(std::string_view("abcXYfgh\0\0!", 11)));
}

TEST_F(FilesTest, ReadingPastTheEndFailsWithItsPath) {
  const auto path = Make("short.bin", Chars("abcdefgh"));
  auto file = files->OpenRead(path);
  std::vector<char> read(4);

  // The first read wants positions 6 to 9 of an 8-byte file and could be met in part; the second
  // starts just past the end and finds nothing. Both must raise the failure, since a caller is
  // never told of a short read.
  EXPECT_TRUE(FailsWith([&] { file->ReadAt(6, BytesOf(read)); }, failure::kDeviceIo, path));
  EXPECT_TRUE(FailsWith([&] { file->ReadAt(9, BytesOf(read)); }, failure::kDeviceIo, path));
}

TEST_F(FilesTest, OpenReadNeverChangesTheFile) {
  const auto path = Make("source.bin", Chars("abcdef"));
  auto file = files->OpenRead(path);

  std::vector<char> read(2);
  file->ReadAt(5, BytesOf(read));
  EXPECT_EQ(read, Chars("ef"));
  // Refused by the open file itself, with a failure the caller sees; the check of the bytes below
  // shows that nothing got through before the refusal.
  EXPECT_THROW(file->WriteAt(1, BytesOf(Chars("XY"))), RunTimeError);
  EXPECT_THROW(file->PrintLine("line"), RunTimeError);
  file->Close();

  EXPECT_EQ(Bytes("source.bin"), Chars("abcdef"));
}

// A regular file opens for reading as with OpenRead; a folder or a pipe under the name is
// refused at once with 75, naming it, and a missing file with 53.
TEST_F(FilesTest, OpenRegularReadsAFileAndRefusesWhatIsNoneAtOnce) {
  const auto path = Make("source.bin", Chars("abcdef"));
  auto file = files->OpenRegular(path);
  std::vector<char> read(3);
  file->ReadAt(2, BytesOf(read));
  EXPECT_EQ(read, Chars("bcd"));
  file->Close();

  const auto pipe = folder / "pipe";
  fs::create_directory(folder / "folder");
  for (const auto& other : {folder / "folder", pipe}) {
    // The folder is tried on every host, the pipe only where MakePipe could make one.
    if (other == pipe && !MakePipe(pipe)) continue;  // no pipes in a folder on this host
    try {
      // A plain POSIX open of a pipe for reading waits for a writer, and none comes here, so an
      // OpenRegular that opened it that way would hang the test.
      files->OpenRegular(other);
      ADD_FAILURE() << other << " was opened";
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Description(),
                "Path/File access error: " + other + " is not a regular file");
    }
  }
  try {
    files->OpenRegular(folder / "absent");
    ADD_FAILURE() << "a missing file was opened";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.Number(), failure::kFileNotFound);
  }
}

TEST_F(FilesTest, OpenNewMakesAnEmptyFileAndPrintsCrLfLinesInOrder) {
  auto file = files->OpenNew(folder / "run.bat");
  EXPECT_EQ(file->Length(), 0);
  file->PrintLine("@echo off");
  file->PrintLine("");
  // The doubled percent sign has to arrive doubled: PrintLine takes its text as it stands and not
  // as a format.
  file->PrintLine("copy /b \"a%%.kVx\" x");
  file->Close();

  EXPECT_EQ(Bytes("run.bat"), Chars("@echo off\r\n\r\ncopy /b \"a%%.kVx\" x\r\n"));
}

// What has the name stays as it was, and nothing is written where a link leads.
TEST_F(FilesTest, OpenNewRefusesEveryNameThatIsTakenAndOpenReadWriteEveryLink) {
  const auto content = RandomBytes(50);
  Make("file.txt", content);
  fs::create_directory(PathOf(folder / "sub"));
  std::vector<std::string> taken = {"file.txt", "sub"};
  std::vector<std::string> links;
  // Where the host makes no links, `links` stays empty: the loop over `taken` then covers the file
  // and the folder alone, and the loop over `links` checks nothing.
  if (MakeLink(folder / "file.txt", folder / "soft") &&
      MakeLink(folder / "nowhere", folder / "dangling"))
    links = {"soft", "dangling"};
  taken.insert(taken.end(), links.begin(), links.end());
  const auto names = folder.Names();

  for (const auto& name : taken)
    EXPECT_TRUE(
        FailsWith([&] { files->OpenNew(folder / name); }, failure::kFileExists, folder / name))
        << name;
  // The same links fail with another number here: OpenNew reports a name that is taken,
  // OpenReadWrite a file it may not open this way.
  for (const auto& name : links)
    EXPECT_TRUE(FailsWith([&] { files->OpenReadWrite(folder / name); }, failure::kPathFileAccess,
                          folder / name))
        << name;

  // An open that followed "dangling" would have created "nowhere", which would show as an extra
  // name. Writing through "soft" would show in the content of "file.txt".
  EXPECT_EQ(folder.Names(), names);
  EXPECT_EQ(Bytes("file.txt"), content);
}

TEST_F(FilesTest, ClosingAFileThatIsClosedDoesNothing) {
  auto file = files->OpenReadWrite(folder / "twice.bin");
  file->Close();
  // Close may therefore be called early and once more on the way out, without the caller keeping
  // track.
  EXPECT_NO_THROW(file->Close());
}

TEST_F(FilesTest, RandomBytesPassThroughUnchanged) {
  const auto bytes = RandomBytes(static_cast<std::size_t>(3 * kMiB + 7), 11);
  const auto all = BytesOf(bytes);
  auto file = files->OpenReadWrite(folder / "random.bin");

  // Written in uneven parts, the last one first, each at its own position.
  file->WriteAt(2 * kMiB + 2, all.subspan(static_cast<std::size_t>(2 * kMiB + 1)));
  file->WriteAt(1, all.first(1000));
  file->WriteAt(1001, all.subspan(1000, static_cast<std::size_t>(2 * kMiB + 1 - 1000)));
  std::vector<char> read(bytes.size());
  file->ReadAt(1, BytesOf(read));
  file->Close();

  // Compared inside EXPECT_TRUE, which keeps the bytes themselves out of the failure message.
  EXPECT_TRUE(read == bytes);
  EXPECT_TRUE(Bytes("random.bin") == bytes);
}

// Positions and lengths past 2 GiB and 4 GiB, in a file that is mostly a hole.
TEST_F(FilesTest, LengthsAndPositionsAre64Bit) {
  const auto path = folder / "big.bin";
  TempFolder::MakeSparse(path, 5 * kGiB);
  const auto bytes = RandomBytes(4096, 5);

  EXPECT_EQ(files->LengthOf(path), 5 * kGiB);
  auto file = files->OpenReadWrite(path);
  EXPECT_EQ(file->Length(), 5 * kGiB);
  // Cut to 32 bits, position 4 GiB + 10 would become 10, and the bytes would land near the start
  // of the file.
  file->WriteAt(4 * kGiB + 10, BytesOf(bytes));
  // The file is 5 GiB long, so this is the first position after its end: the write appends, and
  // the length grows by exactly 4096.
  file->WriteAt(5 * kGiB + 1, BytesOf(bytes));
  std::vector<char> read(bytes.size());
  file->ReadAt(4 * kGiB + 10, BytesOf(read));
  EXPECT_EQ(read, bytes);
  // These 4096 bytes run across the 2 GiB mark, where a signed 32-bit position would turn
  // negative. They lie in the hole and so read as zeros, unless one of the writes above went
  // astray.
  file->ReadAt(2 * kGiB - 100, BytesOf(read));
  EXPECT_EQ(read, std::vector<char>(4096, 0));
  EXPECT_EQ(file->Length(), 5 * kGiB + 4096);
  file->Close();
  EXPECT_EQ(files->LengthOf(path), 5 * kGiB + 4096);
}

TEST_F(FilesTest, LengthOfCountsTheBytesOfANamedFile) {
  // Length 0 belongs to the cases because an empty file has a length like any other and is no
  // failure.
  for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{4097}}) {
    const auto path = Make("file" + std::to_string(length), RandomBytes(length));
    EXPECT_EQ(files->LengthOf(path), static_cast<std::int64_t>(length));
  }
}

TEST_F(FilesTest, DeleteRemovesOnlyTheNamedFile) {
  const auto piece = Make("a.bin001.kVx", RandomBytes(10));
  // A neighbour whose name differs in one digit, to show that the name is matched exactly.
  Make("a.bin002.kVx", RandomBytes(10));

  files->Delete(piece);

  EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.bin002.kVx"});
}

TEST_F(FilesTest, CutToKeepsTheFirstBytesAndFlushKeepsThemAll) {
  const auto path = Make("out.bin", Chars("old"));
  auto file = files->OpenReadWrite(path);
  // Position 4 is the first after "old", so this appends. The check after Flush reads the file by
  // its name while it is still open here, and CutTo(3) then takes the three new bytes off again.
  file->WriteAt(4, BytesOf(Chars("new")));
  file->Flush();
  EXPECT_EQ(Bytes("out.bin"), Chars("oldnew"));

  file->CutTo(3);
  file->Close();
  EXPECT_EQ(Bytes("out.bin"), Chars("old"));
}

// The lock is that of flock(1) and of another kvx: one holder at a time, until it closes.
TEST_F(FilesTest, ALockedFileIsRefusedToASecondLockerUntilClosed) {
  const auto path = Make("set.bin", Chars("x"));
  auto first = files->OpenRead(path);
  first->Lock();
  // Both files are open in this one process and on the same path, so the lock has to belong to the
  // open file: one held by the process as a whole would let the second Lock pass. One is opened
  // for reading and the other for writing, and the lock must work between them.
  auto second = files->OpenReadWrite(path);
  try {
    second->Lock();
    ADD_FAILURE() << "locked twice";
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.Number(), failure::kPermissionDenied);
    EXPECT_EQ(failure.Description(), StandardText(failure::kPermissionDenied) + ": " + path +
                                         " is in use by another split or merge");
  }
  // Closing is what gives the lock up; there is no separate unlock in this test. The second file,
  // open since before, can then take it without being opened again.
  first->Close();
  EXPECT_NO_THROW(second->Lock());
  EXPECT_THROW(HeldLock{path}, std::runtime_error) << "held against other programs too";
}

TEST_F(FilesTest, TheIdentityChangesWithTheContentAndNotWithReading) {
  const auto path = Make("source.bin", RandomBytes(100));
  // The opened file is a temporary that is gone after this statement. The identity is a plain
  // value and can still be compared with later ones.
  const auto read = files->OpenRead(path)->Identity();
  EXPECT_EQ(read.length, 100);
  auto reader = files->OpenRead(path);
  std::vector<char> bytes(100);
  reader->ReadAt(1, BytesOf(bytes));
  EXPECT_EQ(reader->Identity(), read);

  auto writer = files->OpenReadWrite(path);
  // Position 101 follows the last of the 100 bytes, so the length becomes 101 and is enough to
  // tell the identities apart. Changes that keep the length have a test of their own below.
  writer->WriteAt(101, BytesOf(Chars("+")));
  EXPECT_NE(writer->Identity(), read);
  EXPECT_TRUE(files->Exists(path));
  // Exists answers for folders as well as files, so true does not mean that the path can be opened
  // as a file.
  EXPECT_TRUE(files->Exists(folder.Path()));
  EXPECT_FALSE(files->Exists(folder / "absent"));
}

// Each change keeps the length, and all but the last the file's number: only the times, or the
// number, tell the file from what it was.
TEST_F(FilesTest, TheIdentityTellsEveryChangeThatKeepsTheLength) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> change;
  } cases[] = {
      {"its bytes rewritten, the modification time moved on",
       [](const std::string& path) { TempFolder::Rewrite(path, 0, "x"); }},
      {"what the system keeps of it changed, which moves the change time alone",
       [](const std::string& path) { ChangeAttributes(path); }},
      {"another file of the same length and modification time renamed onto its name",
       [](const std::string& path) { TempFolder::Replace(path, RandomBytes(100, 2)); }},
  };
  for (const auto& c : cases) {
    const auto path = Make("source.bin", RandomBytes(100));
    const auto before = files->OpenRead(path)->Identity();
    c.change(path);
    // Opened again by name, since the last case puts another file under that name and a file kept
    // open from before would still be the old one.
    const auto after = files->OpenRead(path)->Identity();
    EXPECT_EQ(after.length, before.length) << c.what;
    EXPECT_NE(after, before) << c.what;
    // ChangeAttributes may have left the file with fewer rights, and a read-only file can refuse
    // to be removed on Windows. Once it is gone, the next case starts from a file newly made under
    // the same name.
    fs::permissions(PathOf(path), fs::perms::owner_all, fs::perm_options::add);
    fs::remove(PathOf(path));
  }
}

TEST_F(FilesTest, MakeFolderMakesOneLevelWithOrWithoutATrailingSeparator) {
  files->MakeFolder(folder / "Out");
  // "Out" had to be made first, because a call makes only the last folder of its path.
  files->MakeFolder(folder / "Out/Inner/");

  EXPECT_TRUE(fs::is_directory(folder / "Out/Inner"));
  files->OpenReadWrite(folder / "Out/Inner/piece.kVx")->Close();
  EXPECT_TRUE(fs::is_regular_file(folder / "Out/Inner/piece.kVx"));
}

TEST_F(FilesTest, RenameReplacesTheFileOfTheNewNameWhole) {
  const auto content = RandomBytes(100);
  const auto from = Make("script.bat.tmp", content);
  // Longer than the file that replaces it: if Rename wrote over the old content instead of putting
  // the new file in its place, 200 old bytes would be left at the end.
  const auto to = Make("script.bat", RandomBytes(300, 2));

  files->Rename(from, to);

  EXPECT_EQ(folder.Names(), std::vector<std::string>{"script.bat"});
  EXPECT_EQ(Bytes("script.bat"), content);
}

TEST_F(FilesTest, AFailedRenameChangesNothing) {
  const auto content = RandomBytes(10);
  const auto from = Make("script.bat.tmp", content);
  fs::create_directory(folder / "sub");

  // Each failure names the path at fault: first the source that is absent, then the folder
  // standing under the new name, then the new name whose own folder is missing.
  EXPECT_TRUE(FailsWith([&] { files->Rename(folder / "absent.tmp", folder / "x.bat"); },
                        failure::kFileNotFound, folder / "absent.tmp"));
  EXPECT_TRUE(FailsWith([&] { files->Rename(from, folder / "sub"); }, failure::kPathFileAccess,
                        folder / "sub"));
  EXPECT_TRUE(FailsWith([&] { files->Rename(from, folder / "missing/x.bat"); },
                        failure::kPathNotFound, folder / "missing/x.bat"));

  // The source must still be there under its old name after the two failures that concern the
  // target, so that the caller can try again or delete it.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"script.bat.tmp", "sub"}));
  EXPECT_EQ(Bytes("script.bat.tmp"), content);
}

// Every operation on a named file that cannot be done, and the number it fails with. The folder
// holds the file "file.txt" and the folder "sub".
enum class Op { OpenReadWrite, OpenRead, OpenNew, LengthOf, Delete, MakeFolder, FlushFolder };

// One call that must fail: `name` is taken below the test's folder, and `number` is the failure it
// must raise.
struct FailureCase {
  Op op;
  std::string name;
  int number;
};

void PrintTo(const FailureCase& c, std::ostream* out) {
  // Indexed by the value of Op, so the names must stand in the order of the enumerators; a new
  // operation needs its name at the same place here.
  static constexpr const char* kOps[] = {"OpenReadWrite", "OpenRead",   "OpenNew",    "LengthOf",
                                         "Delete",        "MakeFolder", "FlushFolder"};
  *out << kOps[static_cast<int>(c.op)] << "(\"" << c.name << "\") fails " << c.number;
}

class NamedFailureTest : public FilesTest, public ::testing::WithParamInterface<FailureCase> {
 protected:
  // Whatever an open returns is dropped at once, which closes the file should the open succeed
  // against expectation.
  void Run(Op op, const std::string& path) {
    switch (op) {
      case Op::OpenReadWrite: files->OpenReadWrite(path); break;
      case Op::OpenRead: files->OpenRead(path); break;
      case Op::OpenNew: files->OpenNew(path); break;
      case Op::LengthOf: files->LengthOf(path); break;
      case Op::Delete: files->Delete(path); break;
      case Op::MakeFolder: files->MakeFolder(path); break;
      case Op::FlushFolder: files->FlushFolder(path); break;
    }
  }
};

TEST_P(NamedFailureTest, FailsWithTheNumberAndPathAndChangesNothing) {
  // Named, not bound: a lambda below uses them.
  const auto op = GetParam().op;
  const auto& name = GetParam().name;
  const auto number = GetParam().number;
  const auto content = RandomBytes(64);
  Make("file.txt", content);
  fs::create_directory(folder / "sub");
  // Counted after the setup and before the call, so that a difference at the end can come only
  // from the operation under test.
  const auto descriptors = OpenDescriptors();
  const auto path = folder / name;

  EXPECT_TRUE(FailsWith([&] { Run(op, path); }, number, path));

  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"file.txt", "sub"}));
  EXPECT_TRUE(fs::is_empty(folder / "sub"));
  EXPECT_EQ(Bytes("file.txt"), content);
  EXPECT_EQ(OpenDescriptors(), descriptors) << "a failed open leaves no file open";
}

// A missing last name is kFileNotFound, while a missing folder on the way is kPathNotFound, and so
// is a file used as a folder, as in "file.txt/new.bin". OpenReadWrite has no case for a missing
// last name, because it would create the file. The folder "sub" is a taken name to OpenNew but an
// access error to the other two. The name of 300 letters is over the 255 that common file systems
// allow.
INSTANTIATE_TEST_SUITE_P(
    Opens, NamedFailureTest,
    ::testing::Values(
        FailureCase{Op::OpenRead, "absent.bin", failure::kFileNotFound},
        FailureCase{Op::OpenRead, "missing/absent.bin", failure::kPathNotFound},
        FailureCase{Op::OpenReadWrite, "missing/new.bin", failure::kPathNotFound},
        FailureCase{Op::OpenNew, "missing/new.bat", failure::kPathNotFound},
        FailureCase{Op::OpenReadWrite, "missing/deeper/new.bin", failure::kPathNotFound},
        FailureCase{Op::OpenReadWrite, "file.txt/new.bin", failure::kPathNotFound},
        FailureCase{Op::OpenReadWrite, "sub", failure::kPathFileAccess},
        FailureCase{Op::OpenRead, "sub", failure::kPathFileAccess},
        FailureCase{Op::OpenNew, "sub", failure::kFileExists},
        FailureCase{Op::OpenReadWrite, std::string(300, 'n'), failure::kBadFileName}));

INSTANTIATE_TEST_SUITE_P(
    NamedFiles, NamedFailureTest,
    ::testing::Values(FailureCase{Op::LengthOf, "absent.bin", failure::kFileNotFound},
                      FailureCase{Op::LengthOf, "missing/absent.bin", failure::kPathNotFound},
                      FailureCase{Op::LengthOf, "sub", failure::kPathFileAccess},
                      FailureCase{Op::Delete, "absent.bin", failure::kFileNotFound},
                      FailureCase{Op::Delete, "missing/absent.bin", failure::kPathNotFound},
                      FailureCase{Op::Delete, "sub", failure::kPathFileAccess}));

// MakeFolder gives the same number whether a folder or a file already has the name. FlushFolder
// does tell its cases apart: nothing under the name is kFileNotFound, and a file there is
// kPathNotFound.
INSTANTIATE_TEST_SUITE_P(
    Folders, NamedFailureTest,
    ::testing::Values(FailureCase{Op::MakeFolder, "missing/new", failure::kPathNotFound},
                      FailureCase{Op::MakeFolder, "missing/new/", failure::kPathNotFound},
                      FailureCase{Op::MakeFolder, "sub", failure::kPathFileAccess},
                      FailureCase{Op::MakeFolder, "file.txt", failure::kPathFileAccess},
                      FailureCase{Op::FlushFolder, "absent", failure::kFileNotFound},
                      FailureCase{Op::FlushFolder, "file.txt", failure::kPathNotFound}));

}  // namespace

// "dir/x" and "y" get the same bytes so that a comparison by content would wrongly call them one
// file. The order matters: a hard link needs its target to exist, and the host's entries include a
// link to "dir/x". The lengths 64, 32 and 0 are repeated in the WhatIs cases below and must change
// together with them.
void PathsTest::SetUp() {
  Make("file.txt", RandomBytes(64));
  Make("empty", {});
  fs::create_directory(PathOf(folder / "sub"));
  fs::create_directory(PathOf(folder / "dir"));
  const auto content = RandomBytes(32);
  Make("dir/x", content);
  Make("y", content);
  fs::create_hard_link(PathOf(folder / "dir/x"), PathOf(folder / "hard"));
  MakeHostEntries(folder);
}

void PrintTo(Source source, std::ostream* out) {
  *out << (source == Source::OnDisk ? "a source on disk" : "a source in memory");
}

void PrintTo(const SameCase& c, std::ostream* out) {
  *out << '"' << c.a << "\" and \"" << c.b << (c.same ? "\" are one file" : "\" are not");
}

// The names are spelled as each case writes them, separators included.
TEST_P(SameFileTest, ComparesTheFilesNotTheirNamesOrContent) {
  const auto& [a, b, same] = GetParam();
  // Joined as plain text, which needs the folder's path to end in a separator. Nothing tidies the
  // spelling on the way, so "dir//x" and "dir/./x" reach SameFile unchanged.
  EXPECT_EQ(files->SameFile(folder.Path() + a, folder.Path() + b), same) << a << " and " << b;
}

// "hard" and "dir/x" are two names of one file, and "y" is another file with equal bytes. A path
// that names nothing is the same file as no other, not even as itself, and gives false without a
// failure.
INSTANTIATE_TEST_SUITE_P(
    Spellings, SameFileTest,
    ::testing::Values(SameCase{"dir/x", "dir/x", true}, SameCase{"dir/./x", "dir/x", true},
                      SameCase{"dir//x", "dir/x", true}, SameCase{"dir/../dir/x", "dir/x", true},
                      SameCase{"hard", "dir/x", true}, SameCase{"y", "dir/x", false},
                      SameCase{"dir", "dir/x", false}, SameCase{"absent", "dir/x", false},
                      SameCase{"dir/x", "absent", false}, SameCase{"absent", "absent", false}));

void PrintTo(const WhatIsCase& c, std::ostream* out) {
  // Indexed by the value of PathEntry::Kind, so the texts must keep the order of its enumerators.
  static constexpr const char* kKinds[] = {"nothing", "a regular file", "a folder", "another kind"};
  *out << '"' << c.name << "\" names " << kKinds[static_cast<int>(c.entry.kind)] << " of "
       << c.entry.length << " bytes" << (c.link ? " through a link" : "");
}

TEST_P(WhatIsTest, TellsWhatAPathNamesWithoutFailing) {
  const std::string name = GetParam().name;
  // The empty name must reach WhatIs empty; joined to the folder it would name the folder itself.
  // A name that begins with "/" is already a full path.
  const auto path = name.empty() || name.starts_with('/') ? name : folder.Path() + name;

  EXPECT_EQ(files->WhatIs(path), GetParam().entry);
  EXPECT_EQ(files->IsLink(path), GetParam().link);
}

// One read of the folder names every entry once, as the program names files (UTF-8 on every
// host), with what each is where the file system says; a link is listed as itself.
TEST_F(PathsTest, AListingNamesEveryEntryOnceWithItsKind) {
  using Listed = FolderEntry::Kind;
  // The two bytes C3 A9 are one letter in UTF-8. A listing that handed on names in another
  // encoding would miss this entry.
  Make("caf\xC3\xA9.txt", {'x'});
  std::map<std::string, Listed> expected = {{"file.txt", Listed::Regular},
                                            {"empty", Listed::Regular},
                                            {"sub", Listed::Folder},
                                            {"dir", Listed::Folder},
                                            {"y", Listed::Regular},
                                            {"hard", Listed::Regular},
                                            {"caf\xC3\xA9.txt", Listed::Regular}};
  // These three are expected only where MakeHostEntries could make them. Both questions are
  // needed: exists follows links and so denies "dangling", while is_symlink denies the pipe.
  for (const auto& [name, kind] : std::map<std::string, Listed>{
           {"soft", Listed::Link}, {"dangling", Listed::Link}, {"pipe", Listed::Other}})
    if (fs::is_symlink(PathOf(folder / name)) || fs::exists(PathOf(folder / name)))
      expected[name] = kind;

  std::map<std::string, Listed> listed;
  for (const auto& entry : files->List(folder.Path())) {
    // emplace inserts nothing when the name is already there and says so in `second`, which is how
    // an entry listed twice is noticed.
    EXPECT_TRUE(listed.emplace(entry.name, entry.kind).second) << entry.name << " twice";
  }

  // Equal counts, together with each expected name being found below, leave no room for an entry
  // that was not expected. The test stops here if they differ.
  ASSERT_EQ(listed.size(), expected.size());
  for (const auto& [name, kind] : expected) {
    // This has to come before `listed[name]`, which would add a missing name to the map instead of
    // reporting it.
    ASSERT_TRUE(listed.contains(name)) << name;
    // A file system that keeps no kinds in its folders lists them all as unknown.
    if (listed[name] != Listed::Unknown) {
      EXPECT_EQ(listed[name], kind) << name;
    }
  }
}

TEST_F(PathsTest, AListingOfWhatIsNoFolderFailsAsAMissingPath) {
  // A file is refused with the same number as a path that names nothing: there is no folder to
  // list in either case.
  for (const auto* name : {"absent", "absent/below", "file.txt"}) {
    EXPECT_TRUE(
        FailsWith([&] { files->List(folder / name); }, failure::kPathNotFound, folder / name))
        << name;
  }
}

using Kind = PathEntry::Kind;
// A trailing separator asks for a folder, so "sub/" is still the folder but "file.txt/" names
// nothing. Folders report length 0, whatever the file system keeps for them. A path that leads
// through a missing folder or through a file is simply absent, as is the empty path.
INSTANTIATE_TEST_SUITE_P(Kinds, WhatIsTest,
                         ::testing::Values(WhatIsCase{"file.txt", {Kind::Regular, 64}},
                                           WhatIsCase{"empty", {Kind::Regular, 0}},
                                           WhatIsCase{"hard", {Kind::Regular, 32}},
                                           WhatIsCase{"sub", {Kind::Folder, 0}},
                                           WhatIsCase{"sub/", {Kind::Folder, 0}},
                                           WhatIsCase{"absent", {Kind::Absent, 0}},
                                           WhatIsCase{"missing/absent", {Kind::Absent, 0}},
                                           WhatIsCase{"file.txt/", {Kind::Absent, 0}},
                                           WhatIsCase{"file.txt/x", {Kind::Absent, 0}},
                                           WhatIsCase{"", {Kind::Absent, 0}}));

namespace {

// Makes the source of a copy in either place and gives back a path to open it by. A file in memory
// exists only as long as its MemoryFile, so the fixture holds on to it until the test ends; making
// another one replaces it.
class CopyFixture : public FilesTest {
 protected:
  std::string MakeSource(Source kind, const std::vector<char>& bytes) {
    if (kind == Source::OnDisk) return Make("source.bin", bytes);
    memory_ = std::make_unique<MemoryFile>(bytes);
    return memory_->Path();
  }

 private:
  std::unique_ptr<MemoryFile> memory_;
};

// One range to copy. Positions count from 1, so a copy to `targetLength` + 1 appends, and one
// further on leaves a gap. `name` becomes part of the test's name and must be distinct and made of
// letters and digits.
struct CopyCase {
  const char* name;
  std::int64_t sourceLength;
  std::int64_t targetLength;
  std::int64_t fromPosition;
  std::int64_t toPosition;
  std::int64_t count;
};

void PrintTo(const CopyCase& c, std::ostream* out) {
  *out << c.count << " bytes from " << c.fromPosition << " of " << c.sourceLength << " to "
       << c.toPosition << " of " << c.targetLength;
}

std::string SourceName(const ::testing::TestParamInfo<Source>& info) {
  return info.param == Source::OnDisk ? "OnDisk" : "InMemory";
}

// GoogleTest accepts only letters, digits and underscores in these names, so the text from
// PrintTo, which has spaces, cannot serve.
std::string CopyName(const ::testing::TestParamInfo<std::tuple<Source, CopyCase>>& info) {
  const auto& [kind, c] = info.param;
  return std::string(kind == Source::OnDisk ? "OnDisk_" : "InMemory_") + c.name;
}

// Runs each range from each kind of source the host has. CheckCopy leaves the source's bytes in
// `source`, where a test can compare further once it has returned.
class CopyTest : public CopyFixture,
                 public ::testing::WithParamInterface<std::tuple<Source, CopyCase>> {
 protected:
  // Copies the case's range with `copy`, then checks the target: its old bytes, zeros up to the
  // copy, then the source's range.
  template <typename Copier>
  void CheckCopy(Copier copy) {
    const auto& [kind, c] = GetParam();
    // Different seeds, so that a byte left over from the target can be told from one that was
    // copied.
    source = RandomBytes(static_cast<std::size_t>(c.sourceLength), 21);
    const auto original = RandomBytes(static_cast<std::size_t>(c.targetLength), 22);
    const auto target = Make("target.bin", original);
    auto from = files->OpenRead(MakeSource(kind, source));
    auto to = files->OpenReadWrite(target);

    copy(*from, *to, c);
    to->Close();

    auto expected = original;
    const auto at = static_cast<std::size_t>(c.toPosition - 1);
    const auto count = static_cast<std::size_t>(c.count);
    // The target never shrinks, and new elements are zero, which gives the gap its expected
    // content. In PastTheTargetsEnd, `at` is 300 and `count` 100: the size goes from 200 to 400,
    // indexes 200 to 299 stay zero, and the copy fills 300 to 399.
    expected.resize(std::max(expected.size(), at + count));
    const auto first = source.begin() + (c.fromPosition - 1);
    std::copy(first, first + c.count, expected.begin() + (c.toPosition - 1));
    const auto copied = Bytes("target.bin");
    EXPECT_EQ(copied.size(), expected.size());
    EXPECT_TRUE(copied == expected) << "bytes differ";
    // A source in memory has no "source.bin" in the folder to read again.
    if (kind == Source::OnDisk) {
      EXPECT_TRUE(Bytes("source.bin") == source) << "the source is only read";
    }
  }

  std::vector<char> source;
};

TEST_P(CopyTest, CopiesTheRangeByteForByteAndKeepsTheRest) {
  CheckCopy([&](OpenFile& from, OpenFile& to, const CopyCase& c) {
    files->Copy(from, c.fromPosition, to, c.toPosition, c.count);
  });
}

// Collects what a copy hands over, as a hash would take it.
class CollectingSink : public ByteSink {
 public:
  // Appends the parts as they come, so a part that is missing, repeated or out of order shows up
  // when the whole is compared. The bytes are copied here, because a span does not keep them alive
  // after the call.
  void Take(std::span<const std::byte> part) override {
    for (const auto byte : part) bytes.push_back(static_cast<char>(byte));
  }
  std::vector<char> bytes;
};

TEST_P(CopyTest, CopySeenCopiesAlikeAndHandsOverTheRangeInOrder) {
  CollectingSink seen;
  // Has to run before the comparison below, since it fills both `source` and `seen`.
  CheckCopy([&](OpenFile& from, OpenFile& to, const CopyCase& c) {
    files->CopySeen(from, c.fromPosition, to, c.toPosition, c.count, seen);
  });
  const auto& c = std::get<1>(GetParam());
  const auto first = source.begin() + (c.fromPosition - 1);
  EXPECT_TRUE(seen.bytes == std::vector<char>(first, first + c.count)) << "bytes seen differ";
}

// IntoTheMiddle copies source bytes 101 to 150 over target bytes 41 to 90 and leaves the length at
// 200. SourcesLastByte appends one byte to a target of 10. LargerThanTheBuffer reads positions
// 1001 to 4 MiB + 1123 of a source that ends at 4 MiB + 2000, overwrites the target from 501 and
// extends it.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CopyTest,
    ::testing::Combine(::testing::ValuesIn(HostSources()),
                       ::testing::Values(CopyCase{"WholeFileIntoAnEmptyOne", 1000, 0, 1, 1, 1000},
                                         CopyCase{"IntoTheMiddle", 1000, 200, 101, 41, 50},
                                         CopyCase{"PastTheTargetsEnd", 1000, 200, 1, 301, 100},
                                         CopyCase{"SourcesLastByte", 1000, 10, 1000, 11, 1},
                                         CopyCase{"LargerThanTheBuffer", 4 * kMiB + 2000, 1000,
                                                  1001, 501, 4 * kMiB + 123})),
    CopyName);

class CopyFailureTest : public CopyFixture, public ::testing::WithParamInterface<Source> {};

TEST_P(CopyFailureTest, ACopyPastTheSourcesEndFailsWithTheSourcesPath) {
  const auto path = MakeSource(GetParam(), RandomBytes(100));
  auto from = files->OpenRead(path);
  auto to = files->OpenReadWrite(folder / "target.bin");

  // Only 50 of the 60 bytes asked for exist from position 51 on, so the copy runs out partway; the
  // second starts right after the last byte and finds nothing. The target's path would be the
  // wrong one to report, and the same two open files serve both calls.
  EXPECT_TRUE(FailsWith([&] { files->Copy(*from, 51, *to, 1, 60); }, failure::kDeviceIo, path));
  EXPECT_TRUE(FailsWith([&] { files->Copy(*from, 101, *to, 1, 1); }, failure::kDeviceIo, path));
}

INSTANTIATE_TEST_SUITE_P(HostSources, CopyFailureTest, ::testing::ValuesIn(HostSources()),
                         SourceName);

}  // namespace
}  // namespace tovik::test
