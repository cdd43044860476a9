// What only POSIX hosts have: symbolic links, named pipes, devices such as /dev/null and
// /dev/full, and files in memory, through the host's file primitives.

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "FilesFixture.h"

namespace tovik::test {

namespace fs = std::filesystem;

void MakeHostEntries(const TempFolder& folder) {
  MakeLink(folder / "dir/x", folder / "soft");
  MakeLink(folder / "nowhere", folder / "dangling");
  MakePipe(folder / "pipe");
}

void ChangeAttributes(const std::string& path) {
  // The clock the system stamps with moves in ticks: changed until the stamp moves.
  struct stat before {};
  struct stat now {};
  ::stat(path.c_str(), &before);
  for (auto mode = fs::perms::owner_read;; mode ^= fs::perms::owner_write) {
    fs::permissions(path, fs::perms::owner_read | mode);
    ::stat(path.c_str(), &now);
    if (now.st_ctim.tv_sec != before.st_ctim.tv_sec ||
        now.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
      return;
  }
}

std::vector<Source> HostSources() { return {Source::OnDisk, Source::InMemory}; }

struct MemoryFile::Open {
  int fd;
};

MemoryFile::MemoryFile(const std::vector<char>& bytes)
    : open_(std::make_unique<Open>(Open{::memfd_create("tovik-source", MFD_CLOEXEC)})) {
  if (open_->fd < 0 || ::write(open_->fd, bytes.data(), bytes.size()) != std::ssize(bytes))
    throw std::runtime_error("cannot make a file in memory");
}

MemoryFile::~MemoryFile() {
  if (open_->fd >= 0) ::close(open_->fd);
}

std::string MemoryFile::Path() const { return "/proc/self/fd/" + std::to_string(open_->fd); }

namespace {

using Kind = PathEntry::Kind;

INSTANTIATE_TEST_SUITE_P(Links, SameFileTest,
                         ::testing::Values(SameCase{"dir/x", "soft", true},
                                           SameCase{"soft", "hard", true},
                                           SameCase{"dangling", "dangling", false}));

INSTANTIATE_TEST_SUITE_P(PosixKinds, WhatIsTest,
                         ::testing::Values(WhatIsCase{"soft", {Kind::Regular, 32}, true},
                                           WhatIsCase{"pipe", {Kind::Other, 0}},
                                           WhatIsCase{"/dev/null", {Kind::Other, 0}},
                                           WhatIsCase{"dangling", {Kind::Absent, 0}, true}));

// /dev/full refuses every write with ENOSPC, as a full disk does.
TEST_F(FilesTest, EveryWriteToAFullDeviceFailsDiskFull) {
  const std::string full = "/dev/full";
  if (!fs::is_character_file(full)) GTEST_SKIP() << "no " << full << " on this host";
  const auto source = Make("source.bin", RandomBytes(1000));
  auto from = files->OpenRead(source);
  auto to = files->OpenReadWrite(full);

  EXPECT_TRUE(
      FailsWith([&] { to->WriteAt(1, BytesOf(RandomBytes(10))); }, failure::kDiskFull, full));
  EXPECT_TRUE(FailsWith([&] { to->PrintLine("line"); }, failure::kDiskFull, full));
  // The kernel copies only between regular files: this copy goes through the buffer.
  EXPECT_TRUE(FailsWith([&] { files->Copy(*from, 1, *to, 1, 1000); }, failure::kDiskFull, full));
}

}  // namespace
}  // namespace tovik::test
