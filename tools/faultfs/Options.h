#pragma once
// What tovik-faultfs is told on its command line: the folder it mirrors, where it mounts it, and
// the faults and delays it puts between the two.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::faultfs {

// Bytes `from` to `to` - 1 of every file whose last name is `name`.
struct Range {
  std::string name;
  std::int64_t from = 0;
  std::int64_t to = 0;
};

struct Options {
  std::string backing;
  std::string mountpoint;
  std::vector<Range> readErrors;
  std::vector<Range> writeErrors;
  std::vector<std::string> fsyncErrors;  // last names whose fsync fails
  std::vector<std::string> closeErrors;  // last names whose close (flush) fails
  std::optional<std::int64_t> diskSize;  // bytes of file data the file system holds
  std::chrono::milliseconds lookupDelay{0};
  std::string countFile;  // empty: no counts written
};

// Reads the command line into `options`; an exit status when the program ends at once instead
// (it was asked for its help, or refused the command line, saying why).
std::optional<int> ReadCommandLine(int argc, char** argv, Options& options);

// True when bytes `offset` to `offset` + `count` - 1 of the file `name` touch one of `ranges`.
bool Touches(const std::vector<Range>& ranges, std::string_view name, std::int64_t offset,
             std::int64_t count);

// True when `names` holds `name`.
bool Names(const std::vector<std::string>& names, std::string_view name);

}  // namespace tovik::faultfs
