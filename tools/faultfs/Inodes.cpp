/*
 * Keeps two tables in step under one mutex: kernel number to open file, and device and inode pair
 * back to number. Enter adds to both and Forget erases from both, so two names of one file share
 * an entry. The numbers count upwards and are not reused.
 */
#include "Inodes.h"

#include <fcntl.h>

#include <cerrno>

namespace tovik::faultfs {

int StatOf(int fd, struct stat& info) {
  return ::fstatat(fd, "", &info, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

Inodes::Inodes(Fd root) {
  struct stat info {};
  StatOf(root.Get(), info);
  const std::pair key{info.st_dev, info.st_ino};
  // The root is never forgotten: its count stays above zero.
  inodes_.emplace(FUSE_ROOT_ID, std::make_unique<Inode>(Inode{std::move(root), key, "", 1}));
}

int Inodes::Enter(fuse_ino_t parent, const char* name, fuse_entry_param& entry) {
  Fd fd(::openat(Descriptor(parent), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.Valid()) return errno;
  entry = {};
  if (const int error = StatOf(fd.Get(), entry.attr); error != 0) return error;
  const std::pair key{entry.attr.st_dev, entry.attr.st_ino};
  const std::lock_guard lock(mutex_);
  // A known pair keeps its number and first descriptor, and the new one closes on return: a file
  // entered as 2 and found again stays 2, with two lookups.
  auto [known, added] = numbers_.try_emplace(key, next_);
  if (added) inodes_.emplace(next_++, std::make_unique<Inode>(Inode{std::move(fd), key, {}, 0}));
  auto& inode = *inodes_.at(known->second);
  inode.name = name;
  ++inode.lookups;
  entry.ino = known->second;
  return 0;
}

void Inodes::Forget(fuse_ino_t ino, std::uint64_t count) {
  const std::lock_guard lock(mutex_);
  const auto found = inodes_.find(ino);
  if (found == inodes_.end()) return;
  auto& inode = *found->second;
  // Capped because the count is unsigned: forgetting 3 of 2 gives 0, not a huge number.
  inode.lookups -= std::min(count, inode.lookups);
  if (inode.lookups > 0) return;
  numbers_.erase(inode.key);
  inodes_.erase(found);
}

// The caller holds mutex_; an unknown number throws std::out_of_range.
const Inodes::Inode& Inodes::At(fuse_ino_t ino) const { return *inodes_.at(ino); }

int Inodes::Descriptor(fuse_ino_t ino) const {
  const std::lock_guard lock(mutex_);
  return At(ino).fd.Get();
}

std::string Inodes::NameOf(fuse_ino_t ino) const {
  const std::lock_guard lock(mutex_);
  return At(ino).name;
}

void Inodes::Named(int folder, const char* name) {
  struct stat info {};
  // Not following links finds a renamed link itself, not its target.
  if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return;
  const std::lock_guard lock(mutex_);
  const auto known = numbers_.find({info.st_dev, info.st_ino});
  if (known != numbers_.end()) inodes_.at(known->second)->name = name;
}

}  // namespace tovik::faultfs
