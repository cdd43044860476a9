#include "Par2Packets.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "Counting.h"
#include "Digest.h"
#include "Recovery.h"
#include "RunTimeError.h"

namespace tovik::par2 {

namespace {

using namespace std::string_view_literals;

constexpr auto kMagic = "PAR2\0PKT"sv;
constexpr std::string_view kTypes[] = {"PAR 2.0\0Main\0\0\0\0"sv, "PAR 2.0\0FileDesc"sv,
                                       "PAR 2.0\0IFSC\0\0\0\0"sv, "PAR 2.0\0RecvSlic"sv,
                                       "PAR 2.0\0Creator\0"sv};
// Bodies longer than this are no packets of a set of at most 32768 slices.
constexpr std::int64_t kLongestBody = std::int64_t{16} << 20;
// Read in parts of this size while a packet is hashed or the next one is looked for.
constexpr std::int64_t kReadPart = std::int64_t{1} << 20;

std::string_view Type_Text(Packet_Type type) { return kTypes[static_cast<std::size_t>(type)]; }

Packet_Type Type_Of(std::span<const std::byte> field) {
  const std::string_view text(reinterpret_cast<const char*>(field.data()), field.size());
  for (std::size_t type = 0; type < std::size(kTypes); ++type)
    if (text == kTypes[type]) return static_cast<Packet_Type>(type);
  return Packet_Type::Other;
}

void Append_Text(std::vector<std::byte>& out, std::string_view text) {
  par2::Append(out, std::as_bytes(std::span(text.data(), text.size())));
}

// A packet's first bytes, made whole at once: appended to an empty vector, GCC 12 warns of a
// write past its first growth that never happens.
std::vector<std::byte> Starting_With_Magic() {
  const auto magic = std::as_bytes(std::span(kMagic.data(), kMagic.size()));
  return {magic.begin(), magic.end()};
}

void Append_Number(std::vector<std::byte>& out, std::uint64_t value, int bytes) {
  for (int at = 0; at < bytes; ++at) out.push_back(static_cast<std::byte>(value >> (8 * at)));
}

std::uint64_t Number_At(std::span<const std::byte> bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int k = count - 1; k >= 0; --k)
    value = value << 8 | std::to_integer<std::uint64_t>(bytes[at + static_cast<std::size_t>(k)]);
  return value;
}

Hash Hash_At(std::span<const std::byte> bytes, std::size_t at) {
  Hash hash{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), hash.size(), hash.begin());
  return hash;
}

// A name padded with zeros to a multiple of 4 bytes, as the format stores text.
void Append_Padded(std::vector<std::byte>& out, std::string_view text) {
  const auto end = out.size();
  out.resize(end + Round_Up<std::size_t>(text.size(), 4), std::byte{0});
  std::transform(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(end),
                 [](char c) { return static_cast<std::byte>(c); });
}

std::string Text_Of(std::span<const std::byte> bytes) {
  std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  return text;
}

// A file read through a window of kReadPart bytes, so that the many small packets of a
// description cost one read between them.
class Window {
 public:
  Window(OpenFile& file, const std::function<void()>& between)
      : file_(file), between_(between), length_(file.Length()) {}

  std::int64_t Length() const { return length_; }
  // `count` bytes from `position`, at most kReadPart of them; good until the next call.
  std::span<const std::byte> At(std::int64_t position, std::int64_t count) {
    if (!Holds(position, count)) Load(position);
    return Held_From(position).first(static_cast<std::size_t>(count));
  }
  // What the window holds from `position` on, at least `least` bytes where the file has them:
  // a search reads no part of the file twice.
  std::span<const std::byte> Ahead(std::int64_t position, std::int64_t least) {
    if (!Holds(position, std::min(least, length_ - position + 1))) Load(position);
    return Held_From(position);
  }
  // Where the part of the file that the last failed read was for ends.
  std::int64_t Unreadable_End() const { return unreadableEnd_; }

 private:
  bool Holds(std::int64_t position, std::int64_t count) const {
    return position >= start_ && position + count <= start_ + std::ssize(buffer_);
  }
  std::span<const std::byte> Held_From(std::int64_t position) const {
    return std::span<const std::byte>(buffer_).subspan(static_cast<std::size_t>(position - start_));
  }
  void Load(std::int64_t position) {
    if (between_) between_();
    const auto count = std::min(kReadPart, length_ - position + 1);
    buffer_.clear();
    start_ = position;
    unreadableEnd_ = position + count;
    buffer_.resize(static_cast<std::size_t>(count));
    try {
      file_.ReadAt(position, buffer_);
    } catch (...) {
      buffer_.clear();
      throw;
    }
  }

  OpenFile& file_;
  const std::function<void()>& between_;
  std::int64_t length_;
  std::int64_t start_ = 0;
  std::vector<std::byte> buffer_;
  std::int64_t unreadableEnd_ = 0;
};

// Where the next "PAR2\0PKT" starts at or after `from`, or past the end when none does.
std::int64_t Next_Magic(Window& window, std::int64_t from) {
  const auto magic = std::ssize(kMagic);
  while (from + magic - 1 <= window.Length()) {
    const auto part = window.Ahead(from, magic);
    const std::string_view text(reinterpret_cast<const char*>(part.data()), part.size());
    const auto found = text.find(kMagic);
    if (found != std::string_view::npos) return from + static_cast<std::int64_t>(found);
    from += std::ssize(part) - (magic - 1);
  }
  return window.Length() + 1;
}

// The packet at `position` whose header is `header`, as its frame gives it.
struct Framed {
  std::int64_t position;
  std::span<const std::byte> header;
  std::int64_t length;
  Packet_Type type;
};

// Whether `bytes`, the file's from `position`, begin with a packet's frame: the magic, and a length
// of whole words that the file holds and that a packet of its type may have. Bodies longer than
// kLongestBody are no packets of a set of at most 32768 slices, blocks longer than kLongestSlice
// no blocks of a set that a reader takes: neither is hashed.
bool Is_Framed(const Framed& packet, std::int64_t fileLength) {
  const auto& header = packet.header;
  const bool magic =
      std::equal(kMagic.begin(), kMagic.end(), reinterpret_cast<const char*>(header.data()));
  const auto longest = packet.type == Packet_Type::Recovery_Slice ? kRecoveryPrefix + kLongestSlice
                                                                  : kHeaderBytes + kLongestBody;
  return magic && packet.length >= kHeaderBytes && packet.length % 4 == 0 &&
         packet.length <= longest && packet.length <= fileLength - packet.position + 1;
}

// What a scan of one file has found and may still spend.
struct Scan {
  Window& window;
  const std::string& path;
  Body_Budget& budget;
  File_Packets packets = {};
  Digest md5{DigestKind::Md5};
  // Bytes that packets whose hash fails may still cost: a damaged file's packets fail once each,
  // but a crafted one could claim the rest of the file from every byte.
  std::int64_t failing = 0;
};

// Hashes `packet`, keeping its body or noting its block; false when its hash fails.
bool Take_Packet(Scan& scan, const Framed& packet) {
  const auto& [position, header, length, type] = packet;
  const auto bodyBytes = length - kHeaderBytes;
  const bool wanted = type != Packet_Type::Recovery_Slice && type != Packet_Type::Other;
  const bool keep = wanted && scan.budget.Take(bodyBytes);
  scan.md5.Take(header.subspan(32));
  std::vector<std::byte> body;
  std::array<std::byte, 4> exponent{};
  try {
    for (std::int64_t done = kHeaderBytes; done < length;) {
      const auto part = scan.window.At(position + done, std::min(kReadPart, length - done));
      scan.md5.Take(part);
      if (keep) par2::Append(body, part);
      if (done == kHeaderBytes && part.size() >= 4) std::copy_n(part.begin(), 4, exponent.begin());
      done += std::ssize(part);
    }
  } catch (...) {
    if (keep) scan.budget.Give_Back(bodyBytes);
    scan.md5.Finish();
    throw;
  }
  const auto hash = Hash_At(header, 16);
  if (To_Hash(scan.md5.Finish()) != hash) {
    if (keep) scan.budget.Give_Back(bodyBytes);
    scan.failing -= length;
    return false;
  }
  if (wanted && !keep)
    throw RunTimeError(failure::kOverflow, scan.path + " holds more than " +
                                               std::to_string(Body_Budget::kBytes >> 20) +
                                               " MiB of descriptions");
  const auto set = Hash_At(header, 32);
  if (type == Packet_Type::Recovery_Slice && length >= kRecoveryPrefix)
    scan.packets.blocks.push_back({set, static_cast<std::uint32_t>(Number_At(exponent, 0, 4)),
                                   position + kRecoveryPrefix, length - kRecoveryPrefix, hash});
  else if (keep)
    scan.packets.bodies.push_back({set, type, std::move(body), hash, length});
  return true;
}

// Where the scan goes on after the packet, or the bytes that are none, at `position`.
std::int64_t Scan_Step(Scan& scan, std::int64_t position, const Packet_Memory* memory) {
  std::array<std::byte, kHeaderBytes> header{};
  const auto read = scan.window.At(position, kHeaderBytes);
  std::copy(read.begin(), read.end(), header.begin());
  const Framed packet{position, header, static_cast<std::int64_t>(Number_At(header, 8, 8)),
                      Type_Of(std::span(header).subspan(48, 16))};
  if (!Is_Framed(packet, scan.window.Length())) return Next_Magic(scan.window, position + 1);
  // Every recovery file repeats the description; a copy of a packet taken from another file is
  // passed over, noting only that this file holds the set's main packet.
  if (memory != nullptr && packet.type != Packet_Type::Recovery_Slice &&
      memory->Known(Hash_At(header, 16), packet.length)) {
    if (packet.type == Packet_Type::Main) scan.packets.mains.push_back(Hash_At(header, 32));
    return position + packet.length;
  }
  if (packet.length <= scan.failing && Take_Packet(scan, packet)) return position + packet.length;
  return Next_Magic(scan.window, position + 1);
}

void Gather_Main(Found_Set& set, const Hash& id, std::span<const std::byte> body,
                 std::size_t file) {
  // The id of a set is the hash of its main packet's body; any other main packet is none of it.
  if (body.size() < 12 || Md5_Of(body) != id) return;
  const auto count = Number_At(body, 8, 4);
  if ((body.size() - 12) % 16 != 0 || count > (body.size() - 12) / 16) return;
  set.mainFiles.push_back(file);
  if (set.hasMain) return;
  set.hasMain = true;
  set.sliceSize = static_cast<std::int64_t>(Number_At(body, 0, 8));
  for (std::size_t k = 0; k < count; ++k) set.ids.push_back(Hash_At(body, 12 + 16 * k));
}

void Gather_Description(Found_Set& set, std::span<const std::byte> body) {
  if (body.size() < 56) return;
  File_Entry entry;
  entry.id = Hash_At(body, 0);
  entry.md5 = Hash_At(body, 16);
  entry.md5_16k = Hash_At(body, 32);
  entry.length = static_cast<std::int64_t>(Number_At(body, 48, 8));
  entry.name = Text_Of(body.subspan(56));
  if (entry.length < 0) return;
  set.files.try_emplace(entry.id, std::move(entry));
}

void Gather_Checksums(Found_Set& set, std::span<const std::byte> body) {
  if (body.size() < 16 || (body.size() - 16) % 20 != 0) return;
  std::vector<Slice_Checksum> slices;
  for (std::size_t at = 16; at < body.size(); at += 20)
    slices.push_back({Hash_At(body, at), static_cast<std::uint32_t>(Number_At(body, at + 16, 4))});
  set.checksums.try_emplace(Hash_At(body, 0), std::move(slices));
}

}  // namespace

// Resized, then copied into: GCC's optimiser reads an insert at the end as a write past it.
void Append(std::vector<std::byte>& out, std::span<const std::byte> bytes) {
  const auto end = out.size();
  out.resize(end + bytes.size());
  std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(end));
}

Hash To_Hash(std::span<const std::byte> digest) {
  Hash hash{};
  std::copy_n(digest.begin(), hash.size(), hash.begin());
  return hash;
}

Hash Md5_Of(std::span<const std::byte> bytes) {
  Digest md5(DigestKind::Md5);
  md5.Take(bytes);
  return To_Hash(md5.Finish());
}

Hash File_Id(const Hash& md5Head, std::int64_t length, std::string_view name) {
  std::vector<std::byte> fields;
  Append(fields, md5Head);
  Append_Number(fields, static_cast<std::uint64_t>(length), 8);
  Append_Text(fields, name);
  return Md5_Of(fields);
}

bool Id_Less(const Hash& a, const Hash& b) {
  return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
}

std::vector<std::byte> Main_Body(std::int64_t sliceSize, const std::vector<Hash>& sortedIds) {
  std::vector<std::byte> body;
  Append_Number(body, static_cast<std::uint64_t>(sliceSize), 8);
  Append_Number(body, sortedIds.size(), 4);
  for (const auto& id : sortedIds) Append(body, id);
  return body;
}

std::vector<std::byte> File_Description_Body(const File_Entry& file) {
  std::vector<std::byte> body;
  Append(body, file.id);
  Append(body, file.md5);
  Append(body, file.md5_16k);
  Append_Number(body, static_cast<std::uint64_t>(file.length), 8);
  Append_Padded(body, file.name);
  return body;
}

std::vector<std::byte> Slice_Checksums_Body(const File_Entry& file) {
  std::vector<std::byte> body;
  Append(body, file.id);
  for (const auto& slice : file.slices) {
    Append(body, slice.md5);
    Append_Number(body, slice.crc, 4);
  }
  return body;
}

std::vector<std::byte> Creator_Body(std::string_view creator) {
  std::vector<std::byte> body;
  Append_Padded(body, creator);
  return body;
}

std::vector<std::byte> Packet(const Hash& setId, Packet_Type type,
                              std::span<const std::byte> body) {
  std::vector<std::byte> hashed;
  Append(hashed, setId);
  Append_Text(hashed, Type_Text(type));
  Append(hashed, body);
  auto packet = Starting_With_Magic();
  Append_Number(packet, static_cast<std::uint64_t>(kHeaderBytes) + body.size(), 8);
  Append(packet, Md5_Of(hashed));
  Append(packet, hashed);
  return packet;
}

std::vector<std::byte> Recovery_Hash_Start(const Hash& setId, std::uint32_t exponent) {
  std::vector<std::byte> start;
  Append(start, setId);
  Append_Text(start, Type_Text(Packet_Type::Recovery_Slice));
  Append_Number(start, exponent, 4);
  return start;
}

std::vector<std::byte> Recovery_Header(const Hash& setId, std::uint32_t exponent,
                                       std::int64_t blockSize, const Hash& packetHash) {
  auto header = Starting_With_Magic();
  Append_Number(header, static_cast<std::uint64_t>(kRecoveryPrefix + blockSize), 8);
  Append(header, packetHash);
  Append(header, Recovery_Hash_Start(setId, exponent));
  return header;
}

Packet_Memory::Packet_Memory(const File_Packets& packets) {
  for (const auto& body : packets.bodies) taken_.emplace(body.hash, body.length);
}

bool Packet_Memory::Known(const Hash& hash, std::int64_t length) const {
  return taken_.contains({hash, length});
}

// The key is an MD5 digest already: its first bytes serve as a hash.
std::size_t Packet_Memory::Key_Hash::operator()(const std::pair<Hash, std::int64_t>& key) const {
  return static_cast<std::size_t>(Number_At(key.first, 0, 8));
}

bool Body_Budget::Take(std::int64_t bytes) {
  auto left = left_.load();
  while (left >= bytes)
    if (left_.compare_exchange_weak(left, left - bytes)) return true;
  return false;
}

File_Packets Scan_Packets(OpenFile& file, const std::string& path, Body_Budget& budget,
                          const Packet_Memory* memory, const std::function<void()>& between) {
  Window window(file, between);
  Scan scan{window, path, budget};
  scan.failing = window.Length();
  try {
    for (std::int64_t position = 1; position + kHeaderBytes - 1 <= window.Length();) {
      try {
        position = Scan_Step(scan, position, memory);
      } catch (const RunTimeError& failure) {
        if (failure.Number() != failure::kDeviceIo) throw;
        position = std::max(position + 1, window.Unreadable_End());
      }
    }
  } catch (...) {
    // A scan that fails keeps nothing.
    for (const auto& body : scan.packets.bodies) budget.Give_Back(std::ssize(body.bytes));
    throw;
  }
  return std::move(scan.packets);
}

void Gather(std::map<Hash, Found_Set>& sets, std::size_t file, const File_Packets& packets) {
  for (const auto& set : packets.mains) sets[set].mainFiles.push_back(file);
  for (const auto& body : packets.bodies) {
    auto& set = sets[body.set];
    switch (body.type) {
      case Packet_Type::Main: Gather_Main(set, body.set, body.bytes, file); break;
      case Packet_Type::File_Description: Gather_Description(set, body.bytes); break;
      case Packet_Type::Slice_Checksums: Gather_Checksums(set, body.bytes); break;
      default: break;
    }
  }
  for (const auto& block : packets.blocks) {
    auto& set = sets[block.set];
    const Found_Set::Block found{file, block.position, block.length, block.hash};
    const auto [taken, added] = set.blocks.try_emplace(block.exponent, found);
    if (!added && taken->second.hash != block.hash)
      set.clashing.emplace_back(block.exponent, found);
  }
}

}  // namespace tovik::par2
