/*
 * Charges the growth of regular files against an optional disk size and gives bytes back when
 * files shrink or lose their last name. The constructor adds up what the folder holds; after that
 * `used_` moves by differences. Write, Resize and Remove each hold the mutex from reading the
 * file's state to updating the total, so that two requests cannot both spend the same room.
 */
#include "Space.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <utility>

namespace tovik::faultfs {

namespace {

namespace fs = std::filesystem;

// The lengths of the regular files under `folder`, each file once.
std::int64_t LengthsUnder(const std::string& folder) {
  // Inode numbers are unique only within a device, hence the pair. A file with two hard links
  // counts once, and lstat keeps symbolic links out.
  std::set<std::pair<dev_t, ino_t>> seen;
  std::int64_t total = 0;
  for (const auto& entry :
       fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        seen.emplace(info.st_dev, info.st_ino).second)
      total += info.st_size;
  }
  return total;
}

}  // namespace

Space::Space(std::optional<std::int64_t> size, const std::string& backing) : size_(size) {
  if (size_) used_ = LengthsUnder(backing);
}

ssize_t Space::Write(int fd, std::span<const char> bytes, off_t offset) {
  if (!size_) return ::pwrite(fd, bytes.data(), bytes.size(), offset);
  const std::lock_guard lock(mutex_);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return -1;
  // A file without a name any more gave its bytes back when it lost it.
  const bool counted = info.st_nlink > 0;
  const std::int64_t overwritten = std::max<std::int64_t>(0, info.st_size - offset);
  const std::int64_t room = counted ? std::max<std::int64_t>(0, *size_ - used_) : std::ssize(bytes);
  // With size 100, 90 used and a file of 30, writing 20 bytes at 25 overwrites 5 and has room for
  // 10, so 15 go in and `used_` becomes 100.
  const auto fits = std::min(std::ssize(bytes), overwritten + room);
  if (fits == 0 && !bytes.empty()) {
    errno = ENOSPC;
    return -1;
  }
  const auto put = ::pwrite(fd, bytes.data(), static_cast<std::size_t>(fits), offset);
  if (put > 0 && counted) used_ += std::max<std::int64_t>(0, offset + put - info.st_size);
  return put;
}

int Space::Resize(int fd, off_t length, const std::function<int()>& cut) {
  if (!size_) return cut();
  const std::lock_guard lock(mutex_);
  struct stat info {};
  if (::fstatat(fd, "", &info, AT_EMPTY_PATH) != 0) return -1;
  const std::int64_t growth = info.st_nlink > 0 ? length - info.st_size : 0;
  // Shrinking passes even on an overfull disk. With size 100 and 90 used, a file of 30 may grow to
  // 40 but not 41.
  if (growth > 0 && used_ + growth > *size_) {
    errno = ENOSPC;
    return -1;
  }
  // Runs with the mutex held, so `cut` must not call back into this object; the same goes for
  // `remove` below.
  const int result = cut();
  if (result == 0) used_ += growth;
  return result;
}

int Space::Remove(int folder, const char* name, const std::function<int()>& remove) {
  if (!size_) return remove();
  const std::lock_guard lock(mutex_);
  struct stat before {};
  const bool present = ::fstatat(folder, name, &before, AT_SYMLINK_NOFOLLOW) == 0;
  const int result = remove();
  // A file with other names keeps its bytes counted. Failure returns before the second fstatat can
  // change errno.
  if (result != 0 || !present || !S_ISREG(before.st_mode) || before.st_nlink != 1) return result;
  // A rename of a file over another name of itself leaves both as they were.
  struct stat after {};
  const bool same = ::fstatat(folder, name, &after, AT_SYMLINK_NOFOLLOW) == 0 &&
                    after.st_dev == before.st_dev && after.st_ino == before.st_ino;
  if (!same) used_ -= before.st_size;
  return result;
}

void Space::Show(struct statvfs& figures) {
  if (!size_) return;
  const std::lock_guard lock(mutex_);
  const auto block = static_cast<std::int64_t>(figures.f_frsize);
  // Whole blocks only, rounded down: 10000 bytes in blocks of 4096 show as 2. `f_frsize` must
  // already be filled in.
  figures.f_blocks = static_cast<fsblkcnt_t>(*size_ / block);
  figures.f_bfree = figures.f_bavail =
      static_cast<fsblkcnt_t>(std::max<std::int64_t>(0, *size_ - used_) / block);
}

}  // namespace tovik::faultfs
