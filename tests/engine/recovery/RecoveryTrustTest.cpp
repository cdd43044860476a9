// Recovery files that lie: a real split's files with one field altered and every packet signed
// again, so that only the reader's own check of that field can catch it. Each is refused, naming
// the file, or read as far as it can be trusted, before any buffer or loop takes its size from it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "EngineFixture.h"
#include "Gf16.h"
#include "Par2Packets.h"
#include "Recovery.h"
#include "RunTimeError.h"

namespace tovik::test {
namespace {

namespace fs = std::filesystem;
using Op = FailingFiles::Op;
using par2::Packet_Type;

constexpr std::int64_t kPiece = 4096;
constexpr std::int64_t kLength = 9 * kPiece + 1000;
constexpr std::string_view kIndex = "movie.avi.par2";

// One packet of a recovery file, to alter and sign again.
struct Crafted {
  Packet_Type type;
  std::vector<std::byte> body;
};
using Packets = std::vector<Crafted>;

Packet_Type Type_Named(std::string_view field) {
  using namespace std::string_view_literals;
  if (field == "PAR 2.0\0Main\0\0\0\0"sv) return Packet_Type::Main;
  if (field == "PAR 2.0\0FileDesc"sv) return Packet_Type::File_Description;
  if (field == "PAR 2.0\0IFSC\0\0\0\0"sv) return Packet_Type::Slice_Checksums;
  if (field == "PAR 2.0\0RecvSlic"sv) return Packet_Type::Recovery_Slice;
  if (field == "PAR 2.0\0Creator\0"sv) return Packet_Type::Creator;
  return Packet_Type::Other;
}

std::uint64_t Get(const std::vector<std::byte>& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int k = count - 1; k >= 0; --k)
    value = value << 8 | std::to_integer<std::uint64_t>(bytes[at + static_cast<std::size_t>(k)]);
  return value;
}

void Put(std::vector<std::byte>& bytes, std::size_t at, std::uint64_t value, int count) {
  for (int k = 0; k < count; ++k)
    bytes[at + static_cast<std::size_t>(k)] = static_cast<std::byte>(value >> (8 * k));
}

// The packets of a file this program wrote, one after the other.
Packets Packets_In(const std::vector<char>& file) {
  const auto* bytes = reinterpret_cast<const std::byte*>(file.data());
  Packets packets;
  for (std::size_t at = 0; at + par2::kHeaderBytes <= file.size();) {
    const std::vector<std::byte> header(bytes + at, bytes + at + par2::kHeaderBytes);
    const auto length = static_cast<std::size_t>(Get(header, 8, 8));
    const auto* type = reinterpret_cast<const char*>(bytes + at + 48);
    packets.push_back(
        {Type_Named({type, 16}), {bytes + at + par2::kHeaderBytes, bytes + at + length}});
    at += length;
  }
  return packets;
}

// The packets signed again, as members of the set their main packet makes.
std::vector<char> Signed(const Packets& packets) {
  par2::Hash set{};
  for (const auto& packet : packets)
    if (packet.type == Packet_Type::Main) set = par2::Md5_Of(packet.body);
  std::vector<char> file;
  for (const auto& packet : packets) {
    const auto bytes = par2::Packet(set, packet.type, packet.body);
    const auto* chars = reinterpret_cast<const char*>(bytes.data());
    file.insert(file.end(), chars, chars + bytes.size());
  }
  return file;
}

// The description of the piece named `name` among `packets`.
Crafted& Description_Of(Packets& packets, std::string_view name) {
  for (auto& packet : packets)
    if (packet.type == Packet_Type::File_Description &&
        std::string_view(reinterpret_cast<const char*>(packet.body.data()) + 56, name.size()) ==
            name)
      return packet;
  throw std::logic_error("no description of " + std::string(name));
}

void For_Each(Packets& packets, Packet_Type type, const std::function<void(Crafted&)>& alter) {
  for (auto& packet : packets)
    if (packet.type == type) alter(packet);
}

// movie.avi in ten pieces of 4096 bytes (the last of 1000), with recovery blocks for three of
// them in movie.avi.vol0+1.par2, vol1+1 and vol2+1.
class RecoveryTrust : public EngineTest {
 protected:
  void SetUp() override {
    const auto source = MakeSource("movie.avi", kLength);
    operations.Split({.source = source,
                      .target = folder.Path(),
                      .size = kPiece,
                      .recovery = Plan_Recovery("movie.avi", kLength, kPiece, {0, 3, 0})});
    ASSERT_TRUE(engine.blnSuccess);
    fs::remove(source);
  }

  Set_Listing Listing() const { return engine.List_Set(folder / "movie.avi"); }
  std::string Piece(int number) const {
    return modSplit_Merge::Piece_Name(folder / "movie.avi", number);
  }
  // Every recovery file altered by `alter`, given its name, and signed again.
  void Alter(const std::function<void(const std::string&, Packets&)>& alter) const {
    for (const auto& path : recovery.Recovery_Files(Listing())) {
      auto packets = Packets_In(TempFolder::Read(path));
      alter(engine.Name_Of(path), packets);
      TempFolder::Write(path, Signed(packets));
    }
  }
  // The check's refusal of the set, or a failure of the test when it reads the set.
  RunTimeError Refusal() {
    try {
      recovery.Check_Set(Listing(), true);
    } catch (const RunTimeError& failure) {
      return failure;
    }
    ADD_FAILURE() << "the set was read";
    return RunTimeError(0);
  }

  Recovery recovery{files, engine, 3};
};

// The slice size of the main packet, which every recovery file repeats.
void Slice_Size(Packets& packets, std::uint64_t size) {
  For_Each(packets, Packet_Type::Main, [size](Crafted& main) { Put(main.body, 0, size, 8); });
}

// The length that the description of `piece` gives it.
void Length_Of(Packets& packets, std::string_view piece, std::uint64_t length) {
  Put(Description_Of(packets, piece).body, 48, length, 8);
}

struct Trust_Case {
  const char* label;
  std::function<void(const std::string& name, Packets&)> alter;
  int number;           // of the refusal; 0 for a set read as far as it can be trusted
  const char* file;     // the file the refusal names
  const char* says;     // what it says of it
  std::int64_t blocks;  // of a set read, which is whole: the recovery blocks that count
};

std::ostream& operator<<(std::ostream& out, const Trust_Case& c) { return out << c.label; }

class Untrusted : public RecoveryTrust, public ::testing::WithParamInterface<Trust_Case> {};

TEST_P(Untrusted, FilesAreRefusedOrReadAsFarAsTheyCanBeTrusted) {
  const auto& c = GetParam();
  Alter(c.alter);
  if (c.number == 0) {
    const auto check = recovery.Check_Set(Listing(), true);
    EXPECT_TRUE(check.Whole());
    EXPECT_EQ(check.available, c.blocks);
    return;
  }
  const auto refusal = Refusal();
  EXPECT_EQ(refusal.Number(), c.number) << refusal.Description();
  EXPECT_NE(refusal.Description().find(folder / c.file), std::string::npos)
      << refusal.Description();
  EXPECT_NE(refusal.Description().find(c.says), std::string::npos) << refusal.Description();
  // Describe reads as the check reads.
  EXPECT_THROW(recovery.Describe(Listing()), RunTimeError);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, Untrusted,
    ::testing::Values(
        Trust_Case{"SliceOfNoWholeWords", [](auto&, Packets& p) { Slice_Size(p, 4094); },
                   failure::kTypeMismatch, "movie.avi.par2",
                   "describes slices of 4094 bytes, no multiple of 4", 0},
        Trust_Case{"SliceLongerThanTheLargestPiece", [](auto&, Packets& p) { Slice_Size(p, 8192); },
                   failure::kTypeMismatch, "movie.avi.par2",
                   "describes slices of 8192 bytes, more than its largest piece holds", 0},
        // Pieces described as long as the slice, so that only the limit stands in the way: refused
        // before a byte is padded.
        Trust_Case{"SliceAboveTheLimit",
                   [](auto&, Packets& p) {
                     Slice_Size(p, std::uint64_t{1} << 33);
                     For_Each(p, Packet_Type::File_Description,
                              [](Crafted& d) { Put(d.body, 48, std::uint64_t{1} << 33, 8); });
                   },
                   failure::kOverflow, "movie.avi.par2",
                   "describes slices of 8589934592 bytes, more than the 4294967296 a reader takes",
                   0},
        Trust_Case{"LengthNearTheLargest",
                   [](auto&, Packets& p) {
                     Length_Of(p, "movie.avi010.kVx", std::numeric_limits<std::int64_t>::max() - 2);
                   },
                   failure::kTypeMismatch, "movie.avi.par2",
                   "describes piece movie.avi010.kVx as 9223372036854775805 bytes, "
                   "2251799813685248 slices, but checksums 1 of them",
                   0},
        Trust_Case{"LengthsOfNoPieceSet",
                   [](auto&, Packets& p) { Length_Of(p, "movie.avi003.kVx", 4092); },
                   failure::kTypeMismatch, "movie.avi.par2",
                   "describes piece movie.avi003.kVx as 4092 bytes, which no piece set has", 0},
        // Slices of 4 bytes in pieces described as 16384 bytes long, each with its checksums.
        Trust_Case{"MoreSlicesThanASetHas",
                   [](auto&, Packets& p) {
                     Slice_Size(p, 4);
                     For_Each(p, Packet_Type::File_Description,
                              [](Crafted& d) { Put(d.body, 48, 16384, 8); });
                     For_Each(p, Packet_Type::Slice_Checksums,
                              [](Crafted& c) { c.body.resize(16 + 20 * 4096); });
                   },
                   failure::kOverflow, "movie.avi.par2",
                   "describes 40960 slices, more than the 32768 a set may have", 0},
        Trust_Case{"PieceBeyondTheSet",
                   [](auto&, Packets& p) {
                     auto& body = Description_Of(p, "movie.avi002.kVx").body;
                     std::memcpy(body.data() + 56 + 9, "999", 3);
                   },
                   failure::kTypeMismatch, "movie.avi.par2",
                   "describes piece 999 in a set of 10 pieces", 0},
        Trust_Case{"PieceTwice",
                   [](auto&, Packets& p) {
                     auto& body = Description_Of(p, "movie.avi002.kVx").body;
                     std::memcpy(body.data() + 56 + 9, "003", 3);
                   },
                   failure::kTypeMismatch, "movie.avi.par2",
                   "describes piece 003 twice in a set of 10 pieces", 0},
        // 2^65535 is 1: block 65535 would be block 0 again, counted twice.
        Trust_Case{"BlockBeyondTheExponents",
                   [](const std::string& name, Packets& p) {
                     if (name != "movie.avi.vol0+1.par2") return;
                     For_Each(p, Packet_Type::Recovery_Slice,
                              [](Crafted& r) { Put(r.body, 0, 65535, 4); });
                   },
                   failure::kTypeMismatch, "movie.avi.vol0+1.par2",
                   "holds recovery block 65535, where they are numbered 0 to 65534", 0},
        Trust_Case{"BlockTwiceWithOtherBytes",
                   [](const std::string& name, Packets& p) {
                     if (name != "movie.avi.vol1+1.par2") return;
                     For_Each(p, Packet_Type::Recovery_Slice,
                              [](Crafted& r) { Put(r.body, 0, 0, 4); });
                   },
                   failure::kTypeMismatch, "movie.avi.vol0+1.par2",
                   "holds recovery block 0 with other bytes than ", 0},
        // Two bodies of 9 MiB that the scan would keep.
        Trust_Case{"MoreBodiesThanTheBudget",
                   [](const std::string& name, Packets& p) {
                     if (name != kIndex) return;
                     Packets crafted(
                         2, {Packet_Type::Creator, std::vector<std::byte>(std::size_t{9} << 20)});
                     crafted.insert(crafted.end(), p.begin(), p.end());
                     p = std::move(crafted);
                   },
                   failure::kOverflow, "movie.avi.par2", "holds more than 16 MiB of descriptions",
                   0},
        // A description of piece 002 as 4095 bytes in front of the true one, two bytes longer
        // than whole words: no packet, so the true one stands.
        Trust_Case{"PacketOfNoWholeWords",
                   [](auto&, Packets& p) {
                     auto odd = Description_Of(p, "movie.avi002.kVx");
                     Put(odd.body, 48, 4095, 8);
                     odd.body.resize(odd.body.size() + 2);
                     Packets crafted{p.front(), odd};
                     crafted.insert(crafted.end(), p.begin() + 1, p.end());
                     p = std::move(crafted);
                   },
                   0, "", "", 3},
        // A block four bytes short of a slice is no block of the set.
        Trust_Case{"BlockOfAnotherLength",
                   [](const std::string& name, Packets& p) {
                     if (name != "movie.avi.vol2+1.par2") return;
                     For_Each(p, Packet_Type::Recovery_Slice,
                              [](Crafted& r) { r.body.resize(r.body.size() - 4); });
                   },
                   0, "", "", 2}),
    [](const auto& test) { return std::string(test.param.label); });

// An index signed again with a recovery set of one piece describes a set of one: the pieces
// beside it are another set, never a whole one, with pieces 001 and 002 gone.
TEST_F(RecoveryTrust, ARecoverySetOfOnePieceIsNoWholeSetOfTen) {
  Alter([](auto&, Packets& p) {
    For_Each(p, Packet_Type::Main, [](Crafted& main) { Put(main.body, 8, 1, 4); });
  });
  fs::remove(Piece(1));
  fs::remove(Piece(2));
  try {
    const auto check = recovery.Check_Set(Listing(), true);
    EXPECT_FALSE(check.Whole());
    EXPECT_FALSE(check.Repairable());
  } catch (const RunTimeError& failure) {
    EXPECT_EQ(failure.Number(), failure::kTypeMismatch) << failure.Description();
  }
}

// A file that claims a packet running to its end from every 4 KiB, none of which holds: a scan
// that hashed each would read the file hundreds of times over. It reads it about twice, and the
// true packets in front of it are taken.
TEST_F(RecoveryTrust, PacketsClaimingTheRestOfTheFileFromEveryPartCostAboutTwoReads) {
  const auto index = folder / std::string(kIndex);
  const auto calm = files.Calls(Op::Read);
  EXPECT_TRUE(recovery.Check_Set(Listing(), true).Whole());
  const auto clean = files.Calls(Op::Read) - calm;

  auto bytes = TempFolder::Read(index);
  constexpr std::size_t kFiller = std::size_t{4} << 20;
  const auto start = bytes.size();
  bytes.resize(start + kFiller);
  for (auto at = start; at + par2::kHeaderBytes <= bytes.size(); at += 4096) {
    std::memcpy(bytes.data() + at, "PAR2\0PKT", 8);
    std::vector<std::byte> length(8);
    Put(length, 0, (bytes.size() - at) / 4 * 4, 8);
    std::memcpy(bytes.data() + at + 8, length.data(), 8);
  }
  TempFolder::Write(index, bytes);
  const auto before = files.Calls(Op::Read);
  const auto check = recovery.Check_Set(Listing(), true);
  const auto reads = files.Calls(Op::Read) - before - clean;

  EXPECT_TRUE(check.Whole());
  const auto parts = static_cast<int>(kFiller >> 20) + 1;  // reads of 1 MiB
  EXPECT_LE(reads, 2 * parts + 2);
}

// A file cut short anywhere holds the packets before the cut, and no other: without the volumes,
// the set is refused until the description is whole, then read.
TEST_F(RecoveryTrust, AnIndexCutShortAnywhereIsRefusedOrReadWhole) {
  for (const auto& path : recovery.Recovery_Files(Listing()))
    if (engine.Name_Of(path) != kIndex) fs::remove(path);
  const auto index = folder / std::string(kIndex);
  const auto whole = TempFolder::Read(index);
  const auto packets = Packets_In(whole);
  ASSERT_EQ(packets.back().type, Packet_Type::Creator);
  const auto described = whole.size() - par2::kHeaderBytes - packets.back().body.size();
  for (const auto cut : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64 + 10},
                         whole.size() / 2, described - 1, described, whole.size() - 1}) {
    TempFolder::Write(index, {whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)});
    if (cut < described) {
      try {
        recovery.Check_Set(Listing(), true);
        ADD_FAILURE() << "a description cut at " << cut << " was taken";
      } catch (const RunTimeError& failure) {
        EXPECT_EQ(failure.Number(), failure::kDeviceIo) << cut << ": " << failure.Description();
      }
    } else {
      EXPECT_TRUE(recovery.Check_Set(Listing(), true).Whole()) << cut;
    }
  }
}

// A set of four pieces of 100 bytes, a slice each, whose logarithms are 1, 2, 4 and 7, and one
// volume with blocks of the exponents 0, 21845 and 21846. For the slices of logarithms 1 and 4,
// which differ by 3, blocks 0 and 21845 make the same row (3 * 21845 is 65535): with those two
// slices lost, the repair must pass over block 21845 and take block 21846.
class RecoveryDependentBlocks : public EngineTest {
 protected:
  static constexpr std::size_t kSlice = 100;

  // The recovery block of `exponent` for `slices`, in the set's order with logarithms `logs`.
  static std::vector<std::byte> Block(const std::vector<std::vector<char>>& slices,
                                      const std::vector<std::uint32_t>& logs,
                                      std::uint32_t exponent) {
    std::vector<std::byte> block(4 + kSlice);
    Put(block, 0, exponent, 4);
    for (std::size_t word = 0; word < kSlice / 2; ++word) {
      std::uint16_t sum = 0;
      for (std::size_t k = 0; k < slices.size(); ++k) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(slices[k].data());
        const auto value = static_cast<std::uint16_t>(bytes[2 * word] | bytes[2 * word + 1] << 8);
        sum ^= gf16::Multiply(gf16::Exp(std::uint64_t{logs[k]} * exponent), value);
      }
      Put(block, 4 + 2 * word, sum, 2);
    }
    return block;
  }
};

TEST_F(RecoveryDependentBlocks, AreSkippedForOnesThatSolveTheLostSlices) {
  const auto source = MakeSource("movie.avi", 4 * kSlice);
  const auto plan = Plan_Recovery("movie.avi", 4 * kSlice, kSlice, {0, 1, 0});
  operations.Split({.source = source, .target = folder.Path(), .size = kSlice, .recovery = plan});
  ASSERT_TRUE(engine.blnSuccess);
  fs::remove(source);
  fs::remove(folder / "movie.avi.vol0+1.par2");
  auto packets = Packets_In(TempFolder::Read(folder / "movie.avi.par2"));
  // The pieces in the set's order: the main packet's, by id.
  std::vector<std::string> names;
  const auto& main = packets.front().body;
  ASSERT_EQ(packets.front().type, Packet_Type::Main);
  for (std::size_t at = 12; at < main.size(); at += 16)
    for (const auto& packet : packets)
      if (packet.type == Packet_Type::File_Description &&
          std::equal(main.begin() + static_cast<std::ptrdiff_t>(at),
                     main.begin() + static_cast<std::ptrdiff_t>(at + 16), packet.body.begin()))
        names.emplace_back(reinterpret_cast<const char*>(packet.body.data()) + 56, 16);
  ASSERT_EQ(names.size(), 4U);
  std::vector<std::vector<char>> slices;
  slices.reserve(names.size());
  for (const auto& name : names) slices.push_back(Bytes(name));
  const auto logs = gf16::Input_Logs(4);
  ASSERT_EQ(logs[0] + 3, logs[2]);
  for (const std::uint32_t exponent : {0U, 21845U, 21846U})
    packets.push_back({Packet_Type::Recovery_Slice, Block(slices, logs, exponent)});
  TempFolder::Write(folder / "movie.avi.vol0+3.par2", Signed(packets));
  fs::remove(folder / names[0]);
  fs::remove(folder / names[2]);

  Recovery recovery(files, engine, 2);
  const auto check = recovery.Check_Set(engine.List_Set(folder / "movie.avi"), true);
  ASSERT_EQ(check.damaged.size(), 2U);
  EXPECT_EQ(check.available, 3);
  ASSERT_TRUE(check.Repairable());
  recovery.Repair_Set(check);
  EXPECT_EQ(Bytes(names[0]), slices[0]);
  EXPECT_EQ(Bytes(names[2]), slices[2]);
}

}  // namespace
}  // namespace tovik::test
