#pragma once
// What the writing and the repair of recovery files share: the set as a check found it, and the
// temporary files that take their names only when whole.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Files.h"
#include "Par2Packets.h"

namespace tovik {

// Memory of the arithmetic's strips, whatever the set; with the rest of the program it keeps a
// split or a repair under 64 MiB.
inline constexpr std::size_t kStripMemory = std::size_t{40} << 20;

// The piece numbers of the set of `source` by their file names: movie.avi002.kVx gives 2.
std::map<std::string, std::int64_t> Piece_Numbers(std::string_view source);

struct Recovery_State {
  struct Piece {
    par2::File_Entry entry;  // as the recovery files describe it, slice checksums included
    std::int64_t number = 0;
    std::string path;
    std::int64_t length = 0;  // as found; 0 when missing
    std::vector<bool> bad;    // by slice
    std::string sidecar;      // the sidecar's digest of the piece; empty when it has none

    bool Damaged() const {
      return length != entry.length || std::find(bad.begin(), bad.end(), true) != bad.end();
    }
  };
  struct Block {
    std::string path;
    std::int64_t position;  // 1-based, of the data
    std::uint32_t exponent;
  };
  std::int64_t block = 0;
  std::vector<Piece> pieces;  // in the set's order
  std::vector<Block> blocks;  // whole ones, one per exponent
};

// Files written under NAME.tmp, each renamed to NAME by Commit once all are whole. Those not
// renamed are removed when this object goes, whatever ended the work.
class Temporary_Files {
 public:
  explicit Temporary_Files(Files& files) : files_(files) {}
  ~Temporary_Files();
  Temporary_Files(const Temporary_Files&) = delete;
  Temporary_Files& operator=(const Temporary_Files&) = delete;

  // The temporary name of `target`.
  std::string Add(const std::string& target);
  // Writes each through to the disk.
  void Flush();
  // Renames each onto its target, in the order added.
  void Commit();

 private:
  Files& files_;
  std::vector<std::pair<std::string, std::string>> pending_;  // (temporary, target)
};

}  // namespace tovik
