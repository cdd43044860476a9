#pragma once
// The files and folders the kernel knows by number: each holds an O_PATH descriptor of its file in
// the backing folder, so that it stays the same file through renames, and the kernel's count of
// lookups, so that it is let go when the kernel forgets it.

#include <fuse_lowlevel.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "Fd.h"

namespace tovik::faultfs {

class Inodes {
 public:
  explicit Inodes(Fd root);

  // Looks `name` up in the folder `parent` and fills `entry` for the kernel, counting one lookup
  // of what it names; 0, or the errno of the failure.
  int Enter(fuse_ino_t parent, const char* name, fuse_entry_param& entry);
  // The kernel has forgotten `count` lookups of `ino`.
  void Forget(fuse_ino_t ino, std::uint64_t count);
  // The O_PATH descriptor of `ino`, valid while the kernel has not forgotten it.
  int Descriptor(fuse_ino_t ino) const;
  // The last name under which `ino` was looked up, made or renamed.
  std::string NameOf(fuse_ino_t ino) const;
  // What `name` in `folder` names is now known under that name, if it is known at all.
  void Named(int folder, const char* name);

 private:
  struct Inode {
    Fd fd;
    std::pair<dev_t, ino_t> key;
    std::string name;
    std::uint64_t lookups = 0;
  };

  const Inode& At(fuse_ino_t ino) const;

  mutable std::mutex mutex_;
  std::unordered_map<fuse_ino_t, std::unique_ptr<Inode>> inodes_;  // guarded by mutex_
  std::map<std::pair<dev_t, ino_t>, fuse_ino_t> numbers_;          // guarded by mutex_
  fuse_ino_t next_ = FUSE_ROOT_ID + 1;                             // guarded by mutex_
};

// The attributes of what the O_PATH descriptor `fd` names, a symbolic link itself included.
int StatOf(int fd, struct stat& info);

}  // namespace tovik::faultfs
