#pragma once
// The disk of --enospc-after: the file system holds at most so many bytes of file data, counted as
// the lengths of its regular files added up (a hole counts as data, as on a file system without
// sparse files, such as FAT), each file once whatever its names. A write that would go past it
// writes what fits and then fails with ENOSPC; a cut or a delete gives its bytes back at once,
// even while the deleted file is still open. Without a size, every call below just does its work.

#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace tovik::faultfs {

class Space {
 public:
  // Counts what `backing` already holds when a size is given.
  Space(std::optional<std::int64_t> size, const std::string& backing);

  // pwrite of what fits of `bytes` at `offset`; -1 with errno ENOSPC when no byte does.
  ssize_t Write(int fd, std::span<const char> bytes, off_t offset);
  // Runs `cut`, which gives the file that `fd` (an O_PATH one will do) names the length `length`;
  // -1 with errno ENOSPC, and `cut` not run, when the file would grow past the disk.
  int Resize(int fd, off_t length, const std::function<int()>& cut);
  // Runs `remove`, which takes the name `name` in folder `folder` away from what it names (an
  // unlink, a rename over it), and gives back the bytes of a file that loses its last name.
  int Remove(int folder, const char* name, const std::function<int()>& remove);
  // The backing file system's figures, its size and free space those of this disk.
  void Show(struct statvfs& figures);

 private:
  std::optional<std::int64_t> size_;
  std::mutex mutex_;
  std::int64_t used_ = 0;  // guarded by mutex_
};

}  // namespace tovik::faultfs
