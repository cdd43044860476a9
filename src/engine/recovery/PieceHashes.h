#pragma once
// The hashes of one piece that recovery files hold, taken in one read of the piece from its
// start: the MD5 of the whole piece and of its first 16 KiB, the MD5 and CRC-32 of each slice, and
// the SHA-256 of the sidecar when asked.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Files.h"
#include "Par2Packets.h"

namespace tovik {

struct Piece_Hashes {
  par2::Hash md5{};
  par2::Hash md5Head{};
  std::vector<par2::Slice_Checksum> slices;
  // By slice: the file does not hold the slice, or holds it where it could not be read; its
  // checksums are left empty.
  std::vector<bool> lost;
  std::string sha256;  // lower-case hex; empty unless asked
};

struct Hash_Choice {
  bool whole = false;  // md5 and md5Head
  bool sha256 = false;
  // A read that fails with 57 loses the slices it was for, and the hashing goes on after them:
  // an unreadable range is damage to rebuild, where a reader that needs every byte fails. The
  // digests of the whole file are then of no use.
  bool damage = false;
  std::function<void()> between = {};  // runs between the reads, and may stop them by throwing
};

// The slices are those of the file's first `described` bytes in `block`-byte slices, the last
// one padded with zeros; a file shorter than that holds the slices it reaches the end of, and
// loses the rest, so that a shorter or longer file is compared slice by slice with what it should
// be. `buffer` is the read buffer, kept by the caller.
Piece_Hashes Hash_Piece(OpenFile& file, std::int64_t block, std::int64_t described,
                        const Hash_Choice& choice, std::vector<std::byte>& buffer);

}  // namespace tovik
