#pragma once
// What the checking and the repair of a set share: the set as a check found it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Checksums.h"
#include "Files.h"
#include "Par2Packets.h"

namespace tovik {

struct Recovery_State {
  struct Piece {
    par2::File_Entry entry;  // as the recovery files describe it, slice checksums included
    std::int64_t number = 0;
    std::string path;         // the one file of the piece found, or the name a split writes
    FileIdentity identity;    // as the check read it; all zero when missing
    std::int64_t length = 0;  // as found; 0 when missing
    std::vector<bool> bad;    // by slice

    bool Damaged() const {
      return length != entry.length || std::find(bad.begin(), bad.end(), true) != bad.end();
    }
  };
  struct Block {
    std::string path;
    FileIdentity identity;  // of the file, as the check read it
    std::int64_t position;  // 1-based, of the data
    std::uint32_t exponent;
  };
  std::int64_t block = 0;
  std::vector<Piece> pieces;             // in the set's order
  std::vector<Block> blocks;             // whole ones, one per exponent
  std::optional<Sidecar_Check> sidecar;  // when the check was asked to read it and it is there
};

}  // namespace tovik
