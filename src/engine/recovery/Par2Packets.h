#pragma once
// PAR 2.0 packets, the format that par2 and every other parity tool reads. A packet is a 64-byte
// header ("PAR2\0PKT", the packet's length, the MD5 of everything after that hash, the recovery
// set's id, the packet's type) and a body of a multiple of 4 bytes; numbers are little-endian.
// The set's id is the MD5 of its main packet's body, so that every packet names the set it
// belongs to, and a packet whose hash fails is ignored wherever it lies.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Files.h"

namespace tovik::par2 {

// An MD5 digest, and the ids made of one.
using Hash = std::array<std::byte, 16>;

inline constexpr std::int64_t kHeaderBytes = 64;
// A recovery packet's header and exponent, before the block's data.
inline constexpr std::int64_t kRecoveryPrefix = kHeaderBytes + 4;
// The exponents of recovery blocks: 2^65535 is 1, so exponent e + 65535 repeats block e.
inline constexpr std::uint32_t kExponents = 65535;

enum class Packet_Type { Main, File_Description, Slice_Checksums, Recovery_Slice, Creator, Other };

struct Slice_Checksum {
  Hash md5{};
  std::uint32_t crc = 0;

  bool operator==(const Slice_Checksum&) const = default;
};

// A file of a recovery set, as its description and slice checksum packets give it. The
// checksums are those of each slice padded with zeros to the slice size.
struct File_Entry {
  Hash id{};
  Hash md5{};
  Hash md5_16k{};  // of the first 16 KiB, or of the whole file when shorter
  std::int64_t length = 0;
  std::string name;
  std::vector<Slice_Checksum> slices;
};

inline constexpr std::int64_t kHashedHead = std::int64_t{16} << 10;

Hash Md5_Of(std::span<const std::byte> bytes);
// The first 16 bytes of `digest`, an MD5 digest, as a hash.
Hash To_Hash(std::span<const std::byte> digest);
// `bytes` added at the end of `out`.
void Append(std::vector<std::byte>& out, std::span<const std::byte> bytes);
Hash File_Id(const Hash& md5Head, std::int64_t length, std::string_view name);
// The order of the files in a set, and of their slices' constants: ids as 128-bit little-endian
// numbers, from the smallest.
bool Id_Less(const Hash& a, const Hash& b);

std::vector<std::byte> Main_Body(std::int64_t sliceSize, const std::vector<Hash>& sortedIds);
std::vector<std::byte> File_Description_Body(const File_Entry& file);
std::vector<std::byte> Slice_Checksums_Body(const File_Entry& file);
std::vector<std::byte> Creator_Body(std::string_view creator);
// A whole packet: its header, then `body`.
std::vector<std::byte> Packet(const Hash& setId, Packet_Type type, std::span<const std::byte> body);

// A recovery packet is written in strips: its hash starts with Recovery_Hash_Start, takes the
// block's data, and its header, made with that hash, goes in front of the data.
std::vector<std::byte> Recovery_Hash_Start(const Hash& setId, std::uint32_t exponent);
std::vector<std::byte> Recovery_Header(const Hash& setId, std::uint32_t exponent,
                                       std::int64_t blockSize, const Hash& packetHash);

// The memory that the packets' bodies kept by the scans of one check may take, shared by them.
// The description of the largest set, 999 pieces in 32768 slices, takes less than 1 MiB.
class Body_Budget {
 public:
  static constexpr std::int64_t kBytes = std::int64_t{16} << 20;

  // Takes room for a body of `bytes`; false, taking nothing, when it would pass the budget.
  bool Take(std::int64_t bytes);
  // Gives back the room of a body that was not kept after all.
  void Give_Back(std::int64_t bytes) { left_ += bytes; }

 private:
  std::atomic<std::int64_t> left_ = kBytes;
};

// What one file holds: every packet whose hash holds, wherever in the file it lies. A recovery
// block is noted by where its data lies; other packets' bodies are kept.
struct File_Packets {
  struct Body {
    Hash set;
    Packet_Type type;
    std::vector<std::byte> bytes;
    Hash hash;            // the packet's, from its header
    std::int64_t length;  // the packet's, header included
  };
  struct Block {
    Hash set;
    std::uint32_t exponent;
    std::int64_t position;  // 1-based, of the data
    std::int64_t length;
    Hash hash;  // the packet's
  };
  std::vector<Body> bodies;
  std::vector<Block> blocks;
  std::vector<Hash> mains;  // sets whose main packet the file holds as a copy passed over
};

// The packets taken from one file of a set, so that the copies of them that its other files repeat
// are passed over unread.
class Packet_Memory {
 public:
  explicit Packet_Memory(const File_Packets& packets);
  bool Known(const Hash& hash, std::int64_t length) const;

 private:
  struct Key_Hash {
    std::size_t operator()(const std::pair<Hash, std::int64_t>& key) const;
  };
  std::unordered_set<std::pair<Hash, std::int64_t>, Key_Hash> taken_;
};

// The packets of `file`, named `path`, with `budget` the room left for the bodies it keeps; with
// `memory`, copies of packets it knows are passed over unread. Reads each byte about twice at
// most, however the file was made: the packets whose hash fails are hashed up to the file's
// length in all, and past that only those that fit what is left. A part of the file that cannot
// be read (57) counts for nothing and the scan goes on after it. `between` runs between the
// reads, where it may stop the scan by throwing. Fails with 6, naming the file, when it holds
// more bodies than the budget has room for; a scan that fails gives back the room it took.
File_Packets Scan_Packets(OpenFile& file, const std::string& path, Body_Budget& budget,
                          const Packet_Memory* memory, const std::function<void()>& between);

// One recovery set, gathered from the packets of every file that holds a part of it.
struct Found_Set {
  struct Block {
    std::size_t file;  // which of the files scanned
    std::int64_t position;
    std::int64_t length;
    Hash hash;  // the packet's, which differs between two blocks of one exponent only when one
                // of them is not what it claims
  };
  bool hasMain = false;
  std::int64_t sliceSize = 0;
  std::vector<Hash> ids;               // the files of the set, in the order of the main packet
  std::vector<std::size_t> mainFiles;  // the files that hold its main packet
  std::map<Hash, File_Entry> files;    // by id, from their description packets
  std::map<Hash, std::vector<Slice_Checksum>> checksums;  // by file id
  std::map<std::uint32_t, Block> blocks;  // one whole copy of each recovery block, by exponent
  // Blocks of an exponent already taken, with another hash, by exponent.
  std::vector<std::pair<std::uint32_t, Block>> clashing;
};
// Adds what `file` (its index among the files scanned) holds to the sets found so far, by id.
void Gather(std::map<Hash, Found_Set>& sets, std::size_t file, const File_Packets& packets);

}  // namespace tovik::par2
