#pragma once
// How many requests of each kind the kernel sent, so that a test or a benchmark reads what a
// command cost the file system (how many lookups a listing made, say).

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tovik::faultfs {

enum class Request : std::size_t {
  Lookup,
  Forget,
  Getattr,
  Setattr,
  Readlink,
  Mkdir,
  Unlink,
  Rmdir,
  Symlink,
  Rename,
  Open,
  Read,
  Write,
  Flush,
  Release,
  Fsync,
  Opendir,
  Readdir,
  Releasedir,
  Fsyncdir,
  Statfs,
  Create,
  kCount
};

class Counts {
 public:
  void Add(Request request, std::uint64_t count = 1) {
    counts_[static_cast<std::size_t>(request)].fetch_add(count, std::memory_order_relaxed);
  }
  // Writes one "name count" line per kind of request, every kind, to `path`: through a file
  // beside it renamed over it, so that a reader finds the whole list or the one before.
  void WriteTo(const std::string& path) const;

 private:
  std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Request::kCount)> counts_{};
};

}  // namespace tovik::faultfs
