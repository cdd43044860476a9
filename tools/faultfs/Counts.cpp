/*
 * Writes the counters as text, one relaxed load each, so a list written while requests arrive is
 * no snapshot of one moment.
 */
#include "Counts.h"

#include <cstdio>
#include <fstream>

namespace tovik::faultfs {

namespace {

// Indexed by Request value, so the order must match the enum; a name too few leaves a null pointer
// last.
constexpr std::array<const char*, static_cast<std::size_t>(Request::kCount)> kNames{
    "lookup",  "forget",  "getattr",    "setattr",  "readlink", "mkdir", "unlink",  "rmdir",
    "symlink", "rename",  "open",       "read",     "write",    "flush", "release", "fsync",
    "opendir", "readdir", "releasedir", "fsyncdir", "statfs",   "create"};

}  // namespace

void Counts::WriteTo(const std::string& path) const {
  const auto whole = path + ".tmp";
  {
    std::ofstream out(whole, std::ios::trunc);
    for (std::size_t kind = 0; kind < kNames.size(); ++kind)
      out << kNames[kind] << ' ' << counts_[kind].load(std::memory_order_relaxed) << '\n';
    // A failed write returns before the rename, leaving the previous list in place.
    if (!out.flush()) {
      std::perror(whole.c_str());
      return;
    }
  }
  if (std::rename(whole.c_str(), path.c_str()) != 0) std::perror(path.c_str());
}

}  // namespace tovik::faultfs
