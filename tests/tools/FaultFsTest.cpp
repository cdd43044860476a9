// tovik-faultfs through the program's own file primitives: what it passes on unchanged, the
// faults it puts on the bytes, files and disk it is told to, and the requests it counts.

#include <sys/statvfs.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "FilesFixture.h"
#include "posix/FaultyMount.h"

namespace tovik::test {

namespace {

namespace fs = std::filesystem;

// Spans several requests of the kernel's, and is no multiple of a page.
constexpr std::size_t kLength = 300001;

// Shared base of the suites below. A skip raised in SetUp keeps the test body from running, so a
// host without FUSE never gets as far as mounting anything.
class FaultFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto& fuse = FaultyMount::Available(); !fuse.available) GTEST_SKIP() << fuse.reason;
  }

  // GoogleTest builds a new fixture object for each test, so no test sees file primitives that
  // another one used.
  std::unique_ptr<Files> files = MakeSystemFiles();
};

// Bytes `count` from 1-based `position` of `bytes`.
std::vector<char> Part(const std::vector<char>& bytes, std::int64_t position, std::int64_t count) {
  // Positions are 1-based and iterators 0-based, hence the minus one. Nothing checks the range:
  // position - 1 + count must not pass the end. Position 5101 with count 14900 ends exactly at the
  // end of 20000 bytes.
  const auto from = bytes.begin() + (position - 1);
  return {from, from + count};
}

// --- Passing through ---

struct Journey {
  const char* name;
  // Brings `bytes` to out.bin of the backing folder by way of the mount.
  void (*travel)(Files& files, const FaultyMount& mount, const std::vector<char>& bytes);
};
// GoogleTest finds this by argument-dependent lookup and prints the name for the parameter, where
// it would otherwise dump the bytes of the struct.
void PrintTo(const Journey& journey, std::ostream* out) { *out << journey.name; }

class PassThroughTest : public FaultFsTest, public ::testing::WithParamInterface<Journey> {};

// The three parts join without gap or overlap: 1 + 131072 + 168928 = 300001 bytes. The lone first
// byte puts the later writes at odd offsets, so they do not line up with pages. WriteAt counts
// from 1 and subspan from 0, so each position is its subspan offset plus one.
void WrittenInParts(Files& files, const FaultyMount& mount, const std::vector<char>& bytes) {
  auto file = files.OpenNew(mount / "out.bin");
  const auto all = BytesOf(bytes);
  file->WriteAt(1, all.first(1));
  file->WriteAt(2, all.subspan(1, 131072));
  file->WriteAt(131074, all.subspan(131073));
  file->Flush();
  // Closed explicitly because a failing close is raised as an exception here, which fails the
  // test.
  file->Close();
}

// Only the reading goes through the mount: the input is put straight into the backing folder, and
// so is the copy of what was read. The first read takes 4097 bytes, one more than a 4096-byte
// page, so the second starts inside a page.
void ReadInParts(Files& files, const FaultyMount& mount, const std::vector<char>& bytes) {
  TempFolder::Write(mount.InBacking("in.bin"), bytes);
  auto file = files.OpenRead(mount / "in.bin");
  std::vector<char> read(bytes.size());
  const auto into = BytesOf(read);
  file->ReadAt(1, into.first(4097));
  file->ReadAt(4098, into.subspan(4097));
  TempFolder::Write(mount.InBacking("out.bin"), read);
}

// Source and target both lie on the mount, so whichever way Copy moves the bytes, the mount has to
// serve both ends.
void CopiedWithin(Files& files, const FaultyMount& mount, const std::vector<char>& bytes) {
  TempFolder::Write(mount.InBacking("in.bin"), bytes);
  auto from = files.OpenRead(mount / "in.bin");
  auto to = files.OpenNew(mount / "out.bin");
  files.Copy(*from, 1, *to, 1, std::ssize(bytes));
  to->Close();
}

// Only the target lies on the mount. The outside folder is declared first and so destroyed last,
// after both files in it and on the mount have gone.
void CopiedIn(Files& files, const FaultyMount& mount, const std::vector<char>& bytes) {
  const TempFolder outside;
  TempFolder::Write(outside / "in.bin", bytes);
  auto from = files.OpenRead(outside / "in.bin");
  auto to = files.OpenNew(mount / "out.bin");
  files.Copy(*from, 1, *to, 1, std::ssize(bytes));
  to->Close();
}

// No byte is read or written through the mount here; the content must arrive under the new name by
// the rename alone.
void Renamed(Files& files, const FaultyMount& mount, const std::vector<char>& bytes) {
  TempFolder::Write(mount.InBacking("in.bin"), bytes);
  files.Rename(mount / "in.bin", mount / "out.bin");
}

// Starts from 305001 bytes, the wanted ones followed by 5000 of 'x', and cuts to 300001. A cut
// that did nothing, or cut too far, shows up in both the content and the length.
void CutBack(Files& files, const FaultyMount& mount, const std::vector<char>& bytes) {
  auto longer = bytes;
  longer.resize(bytes.size() + 5000, 'x');
  TempFolder::Write(mount.InBacking("out.bin"), longer);
  auto file = files.OpenReadWrite(mount / "out.bin");
  file->CutTo(std::ssize(bytes));
  file->Close();
}

void ReadThroughALink(Files& files, const FaultyMount& mount, const std::vector<char>& bytes) {
  TempFolder::Write(mount.InBacking("in.bin"), bytes);
  // The target is relative, so it resolves against the folder the link is in, which is the mount.
  // The read through the link therefore passes through the mount as well.
  fs::create_symlink("in.bin", mount / "link");
  std::vector<char> read(bytes.size());
  files.OpenRead(mount / "link")->ReadAt(1, BytesOf(read));
  TempFolder::Write(mount.InBacking("out.bin"), read);
}

TEST_P(PassThroughTest, KeepsTheBytesExactly) {
  const FaultyMount mount;
  const auto bytes = RandomBytes(kLength, 7);

  GetParam().travel(*files, mount, bytes);

  // Read straight from the backing folder first: a mount that garbled bytes on the way in and
  // undid it on the way out would pass a check made through the mount alone.
  EXPECT_TRUE(TempFolder::Read(mount.InBacking("out.bin")) == bytes);
  EXPECT_TRUE(TempFolder::SameBytes(mount / "out.bin", mount.InBacking("out.bin")));
  // The length comes from the file's attributes and not from reading it, so it can be wrong even
  // when the bytes agree.
  EXPECT_EQ(files->LengthOf(mount / "out.bin"), std::ssize(bytes));
}

INSTANTIATE_TEST_SUITE_P(
    Journeys, PassThroughTest,
    ::testing::Values(Journey{"written in parts through the mount", WrittenInParts},
                      Journey{"read in parts through the mount", ReadInParts},
                      Journey{"copied from a file of the mount", CopiedWithin},
                      Journey{"copied from a file outside the mount", CopiedIn},
                      Journey{"renamed through the mount", Renamed},
                      Journey{"cut back through the mount", CutBack},
                      Journey{"read through a link made through the mount", ReadThroughALink}));

struct NameCase {
  const char* name;
  // Done through the mount, on a backing folder holding "a" ("one") and "b" ("two").
  void (*act)(Files& files, const FaultyMount& mount);
  // What the backing folder shows afterwards.
  bool (*holds)(Files& files, const FaultyMount& mount);
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class NamesTest : public FaultFsTest, public ::testing::WithParamInterface<NameCase> {};

// The act goes through the mount and the result is looked up in the backing folder, so an
// operation that the mount merely pretended to do fails. Cases about identity and links also ask
// the mount what it shows.
TEST_P(NamesTest, ReachTheBackingFolder) {
  const FaultyMount mount;
  TempFolder::Write(mount.InBacking("a"), Chars("one"));
  TempFolder::Write(mount.InBacking("b"), Chars("two"));

  GetParam().act(*files, mount);

  EXPECT_TRUE(GetParam().holds(*files, mount));
}

// Counted from the file clock's own epoch, which need not be 1970. The test only needs the same
// value back, and whole seconds survive a file system that stores nothing finer.
const auto kFileTime = fs::file_time_type(std::chrono::seconds(981173106));

INSTANTIATE_TEST_SUITE_P(
    Operations, NamesTest,
    ::testing::Values(
        NameCase{"a folder made",
                 [](Files& files, const FaultyMount& mount) { files.MakeFolder(mount / "sub"); },
                 [](Files&, const FaultyMount& mount) {
                   return fs::is_directory(mount.InBacking("sub"));
                 }},
        NameCase{"a file deleted",
                 [](Files& files, const FaultyMount& mount) { files.Delete(mount / "a"); },
                 [](Files&, const FaultyMount& mount) {
                   // That "b" is still there shows that the deletion took the named file only.
                   return !fs::exists(mount.InBacking("a")) && fs::exists(mount.InBacking("b"));
                 }},
        NameCase{
            "a rename over another file",
            [](Files& files, const FaultyMount& mount) { files.Rename(mount / "a", mount / "b"); },
            [](Files&, const FaultyMount& mount) {
              // The old name must be gone and the content of "b" replaced, so neither a refusal
              // nor a copy that leaves "a" behind passes.
              return !fs::exists(mount.InBacking("a")) &&
                     TempFolder::Read(mount.InBacking("b")) == Chars("one");
            }},
        NameCase{"an exclusive creation under a name in use",
                 [](Files& files, const FaultyMount& mount) {
                   EXPECT_TRUE(FailsWith([&] { files.OpenNew(mount / "a"); }, failure::kFileExists,
                                         mount / "a"));
                 },
                 [](Files&, const FaultyMount& mount) {
                   // The refused creation must not have emptied the file that already had the
                   // name.
                   return TempFolder::Read(mount.InBacking("a")) == Chars("one");
                 }},
        NameCase{"a symbolic link made",
                 [](Files&, const FaultyMount& mount) { fs::create_symlink("b", mount / "c"); },
                 [](Files& files, const FaultyMount& mount) {
                   // read_symlink gives the stored target text, which must stay "b" and not become
                   // a path of the backing folder. IsLink judges the link itself, while WhatIs
                   // follows it to "b", whose content "two" is 3 bytes long.
                   return fs::read_symlink(mount.InBacking("c")) == "b" &&
                          files.IsLink(mount / "c") &&
                          files.WhatIs(mount / "c") == PathEntry{PathEntry::Kind::Regular, 3};
                 }},
        NameCase{"a mode set",
                 [](Files&, const FaultyMount& mount) {
                   fs::permissions(mount / "a", fs::perms::owner_read | fs::perms::group_read);
                 },
                 [](Files&, const FaultyMount& mount) {
                   return fs::status(mount.InBacking("a")).permissions() ==
                          (fs::perms::owner_read | fs::perms::group_read);
                 }},
        NameCase{
            "a modification time set",
            [](Files&, const FaultyMount& mount) { fs::last_write_time(mount / "a", kFileTime); },
            [](Files&, const FaultyMount& mount) {
              return fs::last_write_time(mount.InBacking("a")) == kFileTime;
            }},
        NameCase{"two names of one file in the backing folder",
                 [](Files&, const FaultyMount& mount) {
                   // Made behind the mount's back, so the mount must work out by itself that both
                   // names are one file.
                   fs::create_hard_link(mount.InBacking("a"), mount.InBacking("c"));
                 },
                 [](Files& files, const FaultyMount& mount) {
                   // Both halves are needed: the first fails if each name gets an identity of its
                   // own, the second if all files share one.
                   return files.SameFile(mount / "a", mount / "c") &&
                          !files.SameFile(mount / "a", mount / "b");
                 }}));

// --- Bad sectors ---

struct RangeCase {
  const char* name;
  const char* file;
  bool write;
  std::int64_t position;  // 1-based, as the file primitives count
  std::int64_t count;
  // True when the range touches a byte that the mount was told to fail for this kind of access.
  bool fails = false;
};
void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

class BadRangeTest : public FaultFsTest, public ::testing::WithParamInterface<RangeCase> {};

// Reads of bytes 5000 to 5099 (0-based) of piece005.kVx fail, and writes of its byte 9000.
TEST_P(BadRangeTest, FailsOnlyTheBytesItNames) {
  const auto& c = GetParam();
  const auto bytes = RandomBytes(20000, 5);
  // The option's ranges are 0-based with the end left out: 5000:5100 covers the 1-based positions
  // 5001 to 5100, and 9000:9001 is the single position 9001. Both files hold the same bytes, so
  // only the name can tell them apart.
  const FaultyMount mount(
      {"--eio-read", "piece005.kVx:5000:5100", "--eio-write", "piece005.kVx:9000:9001"},
      {{"piece004.kVx", bytes}, {"piece005.kVx", bytes}});
  const auto path = mount / c.file;
  auto file = files->OpenReadWrite(path);
  // Serves both ways: as the bytes to write, or as the buffer to read into. Filled beforehand with
  // other bytes, it cannot match the file unless the read really filled it.
  auto other = RandomBytes(static_cast<std::size_t>(c.count), 6);

  const auto act = [&] {
    if (c.write)
      file->WriteAt(c.position, BytesOf(other));
    else
      file->ReadAt(c.position, BytesOf(other));
  };

  if (c.fails) {
    EXPECT_TRUE(FailsWith(act, failure::kDeviceIo, path));
    // A failed write must leave nothing behind, not even the part ahead of the bad byte: the one
    // at 8991 for 20 bytes has ten good bytes before position 9001.
    EXPECT_TRUE(TempFolder::Read(mount.InBacking(c.file)) == bytes);
  } else {
    act();
    // What was read is what the file holds there; what was written is now.
    EXPECT_TRUE(Part(TempFolder::Read(mount.InBacking(c.file)), c.position, c.count) == other);
  }
  // The mount still answers, whatever failed.
  EXPECT_TRUE(TempFolder::SameBytes(mount / "piece004.kVx", mount.InBacking("piece004.kVx")));
}

// The ranges end right at the edges. Position 1 with count 5000 stops at 0-based byte 4999, the
// last good one; 4901 with 101 reaches byte 5000, the first bad one; 5100 with 1 is byte 5099, the
// last bad one. The bad range begins inside the page from 4096 to 8191, so the read before it
// passes only if the request is not widened to whole pages.
INSTANTIATE_TEST_SUITE_P(
    Sectors, BadRangeTest,
    ::testing::Values(
        RangeCase{"a read of the bytes before", "piece005.kVx", false, 1, 5000},
        RangeCase{"a read of the bytes after", "piece005.kVx", false, 5101, 14900},
        RangeCase{"a read into its first byte", "piece005.kVx", false, 4901, 101, true},
        RangeCase{"a read of its last byte", "piece005.kVx", false, 5100, 1, true},
        RangeCase{"a read of the whole file", "piece005.kVx", false, 1, 20000, true},
        RangeCase{"a read of those bytes of another file", "piece004.kVx", false, 4901, 300},
        RangeCase{"a write of the bytes before", "piece005.kVx", true, 8001, 1000},
        RangeCase{"a write of the bytes after", "piece005.kVx", true, 9002, 1000},
        RangeCase{"a write across the byte", "piece005.kVx", true, 8991, 20, true},
        RangeCase{"a write of that byte of another file", "piece004.kVx", true, 9001, 1}));

// --- A small disk ---

struct Step {
  // The kind decides which of the other fields count. They are filled by position, so a rename has
  // to spell out the defaults 1, 0 and true to reach its new name.
  enum class Kind { Write, Delete, Cut, Rename };
  Kind kind;
  const char* file;
  std::int64_t position = 1;  // Write: where; Cut: the length left
  std::int64_t count = 0;     // Write: how many bytes
  bool fits = true;           // Write and Cut: false when it fails with "Disk full"
  const char* to = "";        // Rename: the name it takes
};

struct DiskCase {
  const char* name;
  std::int64_t already;  // bytes in the backing folder before the mount
  // Taken in order on one mount, so each step finds the disk as the ones before it left it.
  std::vector<Step> steps;
  std::int64_t left;  // the length of "a" at the end
};
void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

class DiskFullTest : public FaultFsTest, public ::testing::WithParamInterface<DiskCase> {
 protected:
  // Opens the file anew for each write or cut and closes it as the case's scope ends. A first
  // write may name a file that is not there yet, so this relies on OpenReadWrite making it.
  void Take(const FaultyMount& mount, const Step& step) {
    const auto path = mount / step.file;
    switch (step.kind) {
      case Step::Kind::Write: {
        auto file = files->OpenReadWrite(path);
        const auto bytes = RandomBytes(static_cast<std::size_t>(step.count));
        // Only the write is inside the checked call: a failure to open the file is never taken for
        // the full disk a step expects.
        Check(step, path, [&] { file->WriteAt(step.position, BytesOf(bytes)); });
        break;
      }
      case Step::Kind::Cut: {
        auto file = files->OpenReadWrite(path);
        // The length may lie above the present one as well, in which case the cut makes the file
        // grow and needs room.
        Check(step, path, [&] { file->CutTo(step.position); });
        break;
      }
      // Deletes and renames are expected to succeed whatever their step says of fitting; an
      // exception from them fails the test.
      case Step::Kind::Delete: files->Delete(path); break;
      case Step::Kind::Rename: files->Rename(path, mount / step.to); break;
    }
  }

  // A step that fits runs unguarded, so that an exception fails the test with its own message. One
  // that does not fit must raise the disk-full failure, and for this very path.
  static void Check(const Step& step, const std::string& path, const std::function<void()>& act) {
    if (step.fits)
      act();
    else
      EXPECT_TRUE(FailsWith(act, failure::kDiskFull, path)) << step.file << " " << step.count;
  }
};

// No multiple of 4096, so a file can end at exactly this length only if the limit is kept in bytes
// and not in blocks.
constexpr std::int64_t kDisk = 100000;

TEST_P(DiskFullTest, HoldsAsMuchAsTheDisk) {
  const auto& c = GetParam();
  std::map<std::string, std::vector<char>> before;
  // The name "old" is used by none of the steps, so these bytes take up room throughout and never
  // get overwritten.
  if (c.already > 0) before["old"] = RandomBytes(static_cast<std::size_t>(c.already));
  const FaultyMount mount({"--enospc-after", std::to_string(kDisk)}, before);

  for (const auto& step : c.steps) Take(mount, step);

  // Measured in the backing folder, where a write that failed part-way shows how much of it was
  // kept.
  EXPECT_EQ(fs::file_size(mount.InBacking("a")), static_cast<std::uintmax_t>(c.left));
}

using Kind = Step::Kind;

// Each case adds up to the disk's 100000 bytes. Held before: 40000 + 60000 is full. Cut: "a" falls
// to 40000, "b" takes the 60000 set free, and one byte more is refused. Rename: 60000 + 40000 is
// full, "b" replacing "a" frees 60000, which "c" takes, and "a" now has the 40000 of "b". A write
// of 100001 fails yet leaves 100000 behind, whereas a growing cut that does not fit leaves the 10
// bytes as they were.
INSTANTIATE_TEST_SUITE_P(
    Disks, DiskFullTest,
    ::testing::Values(
        DiskCase{"an empty disk takes its size and no byte more",
                 0,
                 {{Kind::Write, "a", 1, kDisk}, {Kind::Write, "b", 1, 1, false}},
                 kDisk},
        DiskCase{"what the backing folder held counts",
                 40000,
                 {{Kind::Write, "a", 1, 60000}, {Kind::Write, "a", 60001, 1, false}},
                 60000},
        DiskCase{"a write past the size writes what fits",
                 0,
                 {{Kind::Write, "a", 1, kDisk + 1, false}},
                 kDisk},
        DiskCase{"overwriting takes no room",
                 0,
                 {{Kind::Write, "a", 1, kDisk}, {Kind::Write, "a", 1, kDisk}},
                 kDisk},
        DiskCase{"a deleted file gives its room back",
                 0,
                 {{Kind::Write, "b", 1, kDisk}, {Kind::Delete, "b"}, {Kind::Write, "a", 1, kDisk}},
                 kDisk},
        DiskCase{"a cut file gives back what it cut",
                 0,
                 {{Kind::Write, "a", 1, kDisk},
                  {Kind::Cut, "a", 40000},
                  {Kind::Write, "b", 1, 60000},
                  {Kind::Write, "b", 60001, 1, false}},
                 40000},
        DiskCase{"a file grows by a cut only as far as the disk",
                 0,
                 {{Kind::Write, "a", 1, 10}, {Kind::Cut, "a", kDisk + 1, 0, false}},
                 10},
        DiskCase{"a file renamed over another gives that one's room back",
                 0,
                 {{Kind::Write, "a", 1, 60000},
                  {Kind::Write, "b", 1, 40000},
                  {Kind::Rename, "b", 1, 0, true, "a"},
                  {Kind::Write, "c", 1, 60000}},
                 40000}));

TEST_F(FaultFsTest, ShowsTheDiskItIs) {
  const FaultyMount mount({"--enospc-after", std::to_string(kDisk)});
  TempFolder::Write(mount / "a", RandomBytes(kDisk / 2));
  // The word struct is needed, since the function has the same name as the type.
  struct statvfs figures {};
  ASSERT_EQ(::statvfs(mount.Path().c_str(), &figures), 0);
  // f_blocks and f_bavail are counted in units of f_frsize, not of f_bsize.
  const auto block = static_cast<std::int64_t>(figures.f_frsize);
  EXPECT_EQ(static_cast<std::int64_t>(figures.f_blocks), kDisk / block);
  // The free bytes are rounded down, not the used ones up. With blocks of 4096 that is 50000 /
  // 4096 = 12; taking 13 used blocks from a total of 24 would give 11.
  EXPECT_EQ(static_cast<std::int64_t>(figures.f_bavail), (kDisk - kDisk / 2) / block);
}

// --- Write-back errors ---

struct FlushCase {
  const char* name;
  // Done through the mount on piece004.kVx, piece005.kVx and piece006.kVx and the folder
  // "pieces": throws what the file primitives raise.
  void (*act)(Files& files, const FaultyMount& mount);
  const char* failing;  // the path below the mount that the failure names; nullptr: none
};
void PrintTo(const FlushCase& c, std::ostream* out) { *out << c.name; }

class WriteBackTest : public FaultFsTest, public ::testing::WithParamInterface<FlushCase> {};

// fsync fails for piece005.kVx and the folder "pieces", close for piece006.kVx.
TEST_P(WriteBackTest, FailsWhereItIsToldTo) {
  const auto& c = GetParam();
  // The flush option is given twice, once for a file and once for a folder, and both must hold.
  // The file named for its close is a different one, so the two faults can be told apart.
  const FaultyMount mount(
      {"--eio-fsync", "piece005.kVx", "--eio-fsync", "pieces", "--eio-close", "piece006.kVx"},
      {{"piece004.kVx", Chars("four")},
       {"piece005.kVx", Chars("five")},
       {"piece006.kVx", Chars("six")}});
  // Made only after mounting: the fault goes by name, so the folder need not exist when the mount
  // is told of it.
  fs::create_directory(mount.InBacking("pieces"));

  // Checked first because a null name cannot be joined to the mount's path. In the cases without a
  // failure, any exception ends the test as failed.
  if (c.failing != nullptr)
    EXPECT_TRUE(FailsWith([&] { c.act(*files, mount); }, failure::kDeviceIo, mount / c.failing));
  else
    c.act(*files, mount);
}

// Writes before flushing, so that the flush has something to put out. When the flush fails, its
// exception leaves before Close is reached.
void FlushAndClose(Files& files, const std::string& path) {
  auto file = files.OpenReadWrite(path);
  file->WriteAt(1, BytesOf(Chars("new")));
  file->Flush();
  file->Close();
}

INSTANTIATE_TEST_SUITE_P(
    Flushes, WriteBackTest,
    ::testing::Values(FlushCase{"a flush of the file named",
                                [](Files& files, const FaultyMount& mount) {
                                  FlushAndClose(files, mount / "piece005.kVx");
                                },
                                "piece005.kVx"},
                      FlushCase{"a flush of another file",
                                [](Files& files, const FaultyMount& mount) {
                                  FlushAndClose(files, mount / "piece004.kVx");
                                },
                                nullptr},
                      FlushCase{"a close of the file named for its close",
                                [](Files& files, const FaultyMount& mount) {
                                  // Opened for reading and never written to: the fault on close
                                  // does not wait for unwritten data.
                                  files.OpenRead(mount / "piece006.kVx")->Close();
                                },
                                "piece006.kVx"},
                      FlushCase{"a close of the file named for its flush",
                                [](Files& files, const FaultyMount& mount) {
                                  // A fault asked for on flush must not come out at close.
                                  files.OpenRead(mount / "piece005.kVx")->Close();
                                },
                                nullptr},
                      FlushCase{"a flush of the folder named",
                                [](Files& files, const FaultyMount& mount) {
                                  files.FlushFolder(mount / "pieces");
                                },
                                "pieces"},
                      FlushCase{
                          "a flush of a file written under another name and renamed to the name",
                          [](Files& files, const FaultyMount& mount) {
                            auto file = files.OpenNew(mount / "piece005.kVx.tmp");
                            file->WriteAt(1, BytesOf(Chars("whole")));
                            // The file stays open across the rename, so its flush fails only if
                            // the mount goes by the name the file has now. The failure still names
                            // the .tmp path, the one it was opened under.
                            files.Rename(mount / "piece005.kVx.tmp", mount / "piece005.kVx");
                            file->Flush();
                          },
                          "piece005.kVx.tmp"},
                      FlushCase{"a flush of the file named once renamed away from the name",
                                [](Files& files, const FaultyMount& mount) {
                                  auto file = files.OpenReadWrite(mount / "piece005.kVx");
                                  // The reverse: the open file loses the faulty name, and with it
                                  // the fault.
                                  files.Rename(mount / "piece005.kVx", mount / "piece009.kVx");
                                  file->Flush();
                                  file->Close();
                                },
                                nullptr}));

// --- Counts of requests ---

struct CountCase {
  const char* name;
  // Done through the mount, on a backing folder holding "file" (4 bytes) and the folder "sub"
  // with 50 files in it.
  void (*act)(Files& files, const FaultyMount& mount);
  // The key into the counts of FaultyMount::Requests().
  const char* request;
  // Both bounds are inclusive; equal ones ask for an exact count.
  std::int64_t least;
  std::int64_t most;
};
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class CountTest : public FaultFsTest, public ::testing::WithParamInterface<CountCase> {};

// With a delay on every lookup, as a share that answers each one after a round trip: the kernel
// keeps no name, so that each look at a name costs a lookup, and the delay is paid for each.
TEST_P(CountTest, CountsTheRequestsMade) {
  const auto& c = GetParam();
  const FaultyMount mount({"--delay-lookup", "1"}, {{"file", Chars("four")}});
  fs::create_directory(mount.InBacking("sub"));
  for (int i = 0; i < 50; ++i) TempFolder::Write(mount.InBacking("sub/" + std::to_string(i)), {});
  // Taken once the mount and folder are set up, so that only the requests of the act are counted.
  const auto before = mount.Requests();

  c.act(*files, mount);

  // A name that the counts do not hold makes at() throw, so a misspelt request fails the test and
  // does not pass for zero.
  const auto made = mount.Requests().at(c.request) - before.at(c.request);
  EXPECT_GE(made, c.least);
  EXPECT_LE(made, c.most);
}

constexpr std::int64_t kLooks = 5;

// What WhatIs returns is of no interest here, only the requests it causes. For a missing name it
// must return without throwing, or the loop would end early.
void LookAt(Files& files, const FaultyMount& mount, const std::string& name) {
  for (std::int64_t i = 0; i < kLooks; ++i) files.WhatIs(mount / name);
}

// A path costs one lookup for each part: "sub/missing" looked at five times makes 2 * 5 = 10.
// Listing "sub" costs one, for the folder itself, and none for its 50 files, so a listing that
// looked at each entry would be caught.
INSTANTIATE_TEST_SUITE_P(
    Requests, CountTest,
    ::testing::Values(
        CountCase{"a look at each of five missing names",
                  [](Files& files, const FaultyMount& mount) {
                    // Five different names, so no answer could be reused even if the kernel kept
                    // them.
                    for (std::int64_t i = 0; i < kLooks; ++i)
                      files.WhatIs(mount / ("missing" + std::to_string(i)));
                  },
                  "lookup", kLooks, kLooks},
        CountCase{"five looks at one missing name",
                  [](Files& files, const FaultyMount& mount) { LookAt(files, mount, "missing"); },
                  "lookup", kLooks, kLooks},
        CountCase{"five looks at one file",
                  [](Files& files, const FaultyMount& mount) { LookAt(files, mount, "file"); },
                  "lookup", kLooks, kLooks},
        CountCase{
            "five looks at a missing name in a folder",
            [](Files& files, const FaultyMount& mount) { LookAt(files, mount, "sub/missing"); },
            "lookup", 2 * kLooks, 2 * kLooks},
        CountCase{"a listing of a folder of 50 files",
                  [](Files&, const FaultyMount& mount) { SortedNames(mount / "sub"); }, "lookup", 1,
                  1},
        CountCase{"five reads",
                  [](Files& files, const FaultyMount& mount) {
                    auto file = files.OpenRead(mount / "file");
                    std::vector<char> byte(1);
                    // Reads positions 1, 2, 3, 4 and then 1 again, staying within the 4 bytes.
                    // Each must reach the mount, so none may be answered from bytes already read.
                    for (std::int64_t i = 0; i < kLooks; ++i)
                      file->ReadAt(1 + i % 4, BytesOf(byte));
                  },
                  "read", kLooks, kLooks},
        CountCase{"two flushes",
                  [](Files& files, const FaultyMount& mount) {
                    // Nothing is written before or between the flushes: each must still be passed
                    // on as a request of its own.
                    auto file = files.OpenReadWrite(mount / "file");
                    file->Flush();
                    file->Flush();
                  },
                  "fsync", 2, 2},
        CountCase{"a folder flush",
                  [](Files& files, const FaultyMount& mount) { files.FlushFolder(mount / "sub"); },
                  "fsyncdir", 1, 1}));

TEST_F(FaultFsTest, WritesItsCountsAsItEnds) {
  FaultyMount mount({}, {{"file", Chars("four")}});
  const auto before = mount.Requests();
  LookAt(*files, mount, "missing");

  const auto last = mount.Unmount();

  // Only a lower bound, as this mount has no lookup delay and the test claims no exact number. The
  // looks must show in the final counts, which come from Unmount and not from a mount still
  // answering.
  EXPECT_GE(last.at("lookup") - before.at("lookup"), kLooks);
  EXPECT_EQ(last.size(), before.size());
  // Unmounted: the mount point is an empty folder again.
  EXPECT_FALSE(fs::exists(mount / "file"));
  // Unmounting takes away the view only; the files in the backing folder stay.
  EXPECT_TRUE(fs::exists(mount.InBacking("file")));
}

// --- Its command line ---

struct RefusalCase {
  std::vector<std::string> options;
  const char* said;  // part of what the tool says
};
// These cases have no name of their own, so the options stand in for it in the test's output.
void PrintTo(const RefusalCase& c, std::ostream* out) {
  for (const auto& word : c.options) *out << word << ' ';
}

class RefusalTest : public FaultFsTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, RefusesAndSaysWhy) {
  try {
    // The refusal has to come out of the constructor, with the tool's own words in the exception's
    // message. Reaching the next statement means that the options were accepted.
    const FaultyMount mount(GetParam().options);
    ADD_FAILURE() << "mounted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find(GetParam().said), std::string::npos) << error.what();
  }
}

// The cases cover a range with its ends missing, an empty one (9:9 holds no byte, as the end is
// left out), a negative position, a negative size, a word in place of a number, and an option that
// does not exist but looks much like --eio-fsync.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, RefusalTest,
    ::testing::Values(RefusalCase{{"--eio-read", "piece005.kVx"}, "NAME:FROM:TO"},
                      RefusalCase{{"--eio-read", "piece005.kVx:9:9"}, "FROM must lie below TO"},
                      RefusalCase{{"--eio-write", "piece005.kVx:-1:9"}, "byte positions"},
                      RefusalCase{{"--enospc-after", "-1"}, "--enospc-after"},
                      RefusalCase{{"--delay-lookup", "soon"}, "--delay-lookup"},
                      RefusalCase{{"--eio-sync", "piece005.kVx"}, "--eio-sync"}));

}  // namespace

}  // namespace tovik::test
