#pragma once
// The hashes of one piece that recovery files hold, taken in one read of the piece from its
// start: the MD5 of the whole piece and of its first 16 KiB, the MD5 and CRC-32 of each slice, and
// the SHA-256 of the sidecar when asked.

#include <cstdint>
#include <string>
#include <vector>

#include "Files.h"
#include "Par2Packets.h"

namespace tovik {

struct Piece_Hashes {
  par2::Hash md5{};
  par2::Hash md5Head{};
  std::vector<par2::Slice_Checksum> slices;
  std::string sha256;  // lower-case hex; empty unless asked
};

struct Hash_Choice {
  bool whole = false;  // md5 and md5Head
  bool sha256 = false;
};

// The slices are those of the file's first `described` bytes in `block`-byte slices, each padded
// with zeros, bytes the file does not reach read as zeros too, so that a shorter or longer file is
// compared slice by slice with what it should be. `buffer` is the read buffer, kept by the caller.
Piece_Hashes Hash_Piece(OpenFile& file, std::int64_t block, std::int64_t described,
                        Hash_Choice choice, std::vector<std::byte>& buffer);

}  // namespace tovik
