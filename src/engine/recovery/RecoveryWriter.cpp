// Recovery files: the plan of a split's, their names, and writing them.

#include <algorithm>
#include <span>

#include "Counting.h"
#include "Digest.h"
#include "Gf16.h"
#include "HeldFiles.h"
#include "Par2Packets.h"
#include "Path_Rules.h"
#include "PieceHashes.h"
#include "Recovery.h"
#include "RecoveryBlocks.h"
#include "RecoveryState.h"
#include "RunTimeError.h"
#include "SetListing.h"
#include "TemporaryFiles.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

constexpr std::string_view kIndexExtension = ".par2";
constexpr std::string_view kVolumeMark = ".vol";
constexpr std::string_view kCreator = "Created by Tovik Splitter.";

std::string Digits(std::int64_t value, std::size_t width) {
  auto text = std::to_string(value);
  return std::string(width - std::min(width, text.size()), '0') + text;
}

// The packets that describe the set, in the order the files hold them.
std::vector<std::byte> Description(const par2::Hash& setId, const std::vector<std::byte>& main,
                                   const std::vector<par2::File_Entry>& entries) {
  using par2::Packet_Type;
  auto bytes = par2::Packet(setId, Packet_Type::Main, main);
  for (const auto& entry : entries)
    par2::Append(bytes, par2::Packet(setId, Packet_Type::File_Description,
                                     par2::File_Description_Body(entry)));
  for (const auto& entry : entries)
    par2::Append(bytes, par2::Packet(setId, Packet_Type::Slice_Checksums,
                                     par2::Slice_Checksums_Body(entry)));
  par2::Append(bytes, par2::Packet(setId, Packet_Type::Creator, par2::Creator_Body(kCreator)));
  return bytes;
}

// Bytes of the description that every recovery file holds, as one made for the set's names and
// slices measures: the digests it will hold do not change its size.
std::int64_t Description_Bytes(std::string_view source, std::int64_t length, std::int64_t size,
                               std::int64_t block) {
  const auto count = modSplit_Merge::Piece_Count(length, size);
  std::vector<par2::File_Entry> entries(static_cast<std::size_t>(count));
  for (std::int64_t number = 1; number <= count; ++number) {
    auto& entry = entries[static_cast<std::size_t>(number - 1)];
    entry.name = modSplit_Merge::Piece_Name(source, number);
    entry.slices.resize(
        static_cast<std::size_t>(Ceil_Div(std::min(size, length - (number - 1) * size), block)));
  }
  const std::vector<par2::Hash> ids(entries.size());
  return std::ssize(Description({}, par2::Main_Body(block, ids), entries));
}

// Takes the recovery blocks strip by strip into the volumes, each block behind the description
// and the blocks before it in its volume, and hashes each for its packet's header.
class Volume_Sink : public Strip_Sink {
 public:
  Volume_Sink(Temporary_Files& written, const std::vector<std::string>& volumes,
              const Recovery_Plan& plan, std::int64_t description, const par2::Hash& setId)
      : written_(written),
        volumes_(volumes),
        plan_(plan),
        description_(description),
        setId_(setId) {
    for (std::int64_t block = 0; block < plan.blocks; ++block) {
      hashes_.push_back(std::make_unique<Digest>(DigestKind::Md5));
      hashes_.back()->Take(par2::Recovery_Hash_Start(setId, static_cast<std::uint32_t>(block)));
    }
  }

  void Hash(std::size_t output, std::span<const std::byte> bytes) override {
    hashes_[output]->Take(bytes);
  }

  void Write(std::size_t output, std::int64_t offset, std::span<const std::byte> bytes) override {
    Volume(output).WriteAt(Packet_Position(output) + par2::kRecoveryPrefix + offset, bytes);
  }

  // Puts each block's header in front of it, once its data is whole.
  void Finish() {
    for (std::size_t output = 0; output < hashes_.size(); ++output) {
      const auto header =
          par2::Recovery_Header(setId_, static_cast<std::uint32_t>(output), plan_.block,
                                par2::To_Hash(hashes_[output]->Finish()));
      Volume(output).WriteAt(Packet_Position(output), header);
    }
    if (open_ != nullptr) written_.Close(*open_);
    open_ = nullptr;
  }

 private:
  std::int64_t Packet_Position(std::size_t output) const {
    const auto within = static_cast<std::int64_t>(output) % plan_.perVolume;
    return 1 + description_ + within * (par2::kRecoveryPrefix + plan_.block);
  }

  // The volume of `output`, open; the blocks come in order, so one volume is open at a time.
  OpenFile& Volume(std::size_t output) {
    const auto& volume =
        volumes_[static_cast<std::size_t>(static_cast<std::int64_t>(output) / plan_.perVolume)];
    if (open_ != &volume) {
      if (open_ != nullptr) written_.Close(*open_);
      open_ = &volume;
    }
    return written_.Reopen(volume);
  }

  Temporary_Files& written_;
  const std::vector<std::string>& volumes_;
  const Recovery_Plan& plan_;
  std::int64_t description_;
  par2::Hash setId_;
  std::vector<std::unique_ptr<Digest>> hashes_;
  const std::string* open_ = nullptr;  // the volume held open
};

// Writes `bytes` as the whole of `target`'s temporary file.
void Write_Whole(Temporary_Files& written, const std::string& target,
                 std::span<const std::byte> bytes) {
  written.Create(target).WriteAt(1, bytes);
  written.Close(target);
}

}  // namespace

Recovery_Plan Plan_Recovery(std::string_view source, std::int64_t length, std::int64_t size,
                            const Recovery_Request& request) {
  Recovery_Plan plan;
  const auto count = modSplit_Merge::Piece_Count(length, size);
  const auto longest = std::min(size, length);
  const auto widest = Round_Up(longest, 4);
  if (request.block > widest || request.block > kLongestSlice) {
    plan.fault = request.block > widest ? Recovery_Fault::Block_Too_Large
                                        : Recovery_Fault::Block_Above_Limit;
    return plan;
  }
  plan.block = request.block > 0 ? Round_Up(request.block, 4) : std::min(widest, kLongestSlice);
  const auto perPiece = Ceil_Div(longest, plan.block);
  plan.slices = (count - 1) * perPiece + Ceil_Div(length - (count - 1) * size, plan.block);
  if (plan.slices > kMaxSlices) {
    plan.fault = Recovery_Fault::Too_Many_Slices;
    return plan;
  }
  const auto pieces = request.pieces > 0
                          ? std::min(request.pieces, count)
                          : std::max<std::int64_t>(1, Ceil_Div(request.percent * count, 100));
  plan.blocks = std::min(pieces * perPiece, plan.slices);
  const auto room = longest - Description_Bytes(source, length, size, plan.block);
  plan.perVolume =
      std::clamp<std::int64_t>(room / (par2::kRecoveryPrefix + plan.block), 1, plan.blocks);
  plan.volumes = Ceil_Div(plan.blocks, plan.perVolume);
  return plan;
}

Recovery::Recovery(Files& files, const modSplit_Merge& engine, std::size_t workers)
    : files_(files), engine_(engine), workers_(workers) {}

namespace {

// Whether `name` is one of the recovery files of `source`.
bool Is_Recovery_Name(std::string_view name, const std::string& source, const Path_Rules& rules) {
  const bool index = rules.SameName(name, source + std::string(kIndexExtension));
  const bool volume = rules.NameStartsWith(name, source + std::string(kVolumeMark)) &&
                      rules.NameEndsWith(name, kIndexExtension);
  return index || volume;
}

}  // namespace

std::vector<std::string> Recovery::Recovery_Files(const Set_Listing& listing) const {
  std::vector<std::string> paths;
  for (const auto& entry : listing.Entries())
    if (Is_Recovery_Name(entry.name, listing.Source(), engine_.Rules()))
      paths.push_back(listing.Path_Of(entry.name));
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::vector<std::string> Recovery::Old_Recovery(const Set_Listing& listing, bool replacing) {
  const auto& source = listing.Source();
  const auto paths = Recovery_Files(listing);
  enum class Kind : char { Empty, Own, Foreign };
  std::vector<Kind> kinds(paths.size(), Kind::Empty);
  // The room for bodies goes back once a file is judged: each file is judged alone.
  par2::Body_Budget budget;
  workers_.Hand_Out(paths.size(), [&](std::size_t, std::size_t at) {
    engine_.Check_Interrupt();
    const auto found = files_.WhatIs(paths[at]);
    if (found.kind == PathEntry::Kind::Regular && found.length == 0) return;
    kinds[at] = Kind::Foreign;
    if (found.kind != PathEntry::Kind::Regular) return;
    std::map<par2::Hash, par2::Found_Set> sets;
    try {
      File file = files_.OpenRegular(paths[at]);
      const auto packets = par2::Scan_Packets(*file, paths[at], budget, nullptr,
                                              [this] { engine_.Check_Interrupt(); });
      file->Close();
      par2::Gather(sets, at, packets);
      for (const auto& body : packets.bodies) budget.Give_Back(std::ssize(body.bytes));
    } catch (const RunTimeError& failure) {
      // A file that cannot be read as a recovery file is no file of this program's: it stays, or
      // stands in the way of new ones.
      if (failure.Number() == failure::kUserInterrupt) throw;
      return;
    }
    bool pieces = false;
    bool others = false;
    for (const auto& set : sets) {
      for (const auto& described : set.second.files) {
        const bool piece =
            modSplit_Merge::Piece_Number(described.second.name, source, engine_.Rules()) > 0;
        (piece ? pieces : others) = true;
      }
    }
    if (pieces && !others) kinds[at] = Kind::Own;
  });
  std::vector<std::string> old;
  for (std::size_t at = 0; at < paths.size(); ++at) {
    if (kinds[at] == Kind::Own) old.push_back(paths[at]);
    if (kinds[at] == Kind::Foreign && replacing)
      throw RunTimeError(failure::kFileExists,
                         paths[at] + " is not a recovery file of this program for " + source);
  }
  return old;
}

void Recovery::Drop_Old_Recovery(const Set_Listing& listing, const std::vector<std::string>& old) {
  for (const auto& entry : listing.Entries()) {
    const std::string_view name = entry.name;
    if (name.ends_with(kTemporary) &&
        Is_Recovery_Name(name.substr(0, name.size() - kTemporary.size()), listing.Source(),
                         engine_.Rules()))
      files_.Delete(listing.Path_Of(name));
  }
  for (const auto& path : old) files_.Delete(path);
}

void Recovery::Write_Recovery(const std::string& base, std::int64_t count,
                              const Recovery_Plan& plan, bool flush) {
  const auto stop = [this] { engine_.Check_Interrupt(); };
  std::vector<std::string> paths;
  std::vector<par2::File_Entry> entries(static_cast<std::size_t>(count));
  std::vector<FileIdentity> read(entries.size());
  for (std::int64_t number = 1; number <= count; ++number) {
    paths.push_back(modSplit_Merge::Piece_Name(base, number));
    entries[static_cast<std::size_t>(number - 1)].name = engine_.Name_Of(paths.back());
  }
  std::vector<std::vector<std::byte>> buffers(workers_.Count());
  workers_.Hand_Out(entries.size(), [&](std::size_t worker, std::size_t at) {
    stop();
    File piece = files_.OpenRead(paths[at]);
    read[at] = piece->Identity();
    auto& entry = entries[at];
    entry.length = read[at].length;
    auto hashes = Hash_Piece(*piece, plan.block, entry.length, {true, false}, buffers[worker]);
    piece->Close();
    entry.md5 = hashes.md5;
    entry.md5_16k = hashes.md5Head;
    entry.slices = std::move(hashes.slices);
    entry.id = par2::File_Id(entry.md5_16k, entry.length, entry.name);
  });
  // The set's order: its slices' constants follow the files' ids.
  std::vector<std::size_t> order(entries.size());
  for (std::size_t at = 0; at < order.size(); ++at) order[at] = at;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return par2::Id_Less(entries[a].id, entries[b].id);
  });
  // The pieces are read again for the blocks: each must still be what was hashed.
  Held_Files pieces(files_);
  std::vector<par2::File_Entry> sorted;
  std::vector<par2::Hash> ids;
  std::vector<Block_Input> inputs;
  for (const auto at : order) {
    sorted.push_back(entries[at]);
    ids.push_back(entries[at].id);
    const auto file = pieces.Add(paths[at], read[at]);
    for (std::int64_t start = 0; start < entries[at].length; start += plan.block)
      inputs.push_back({file, start + 1, std::min(plan.block, entries[at].length - start)});
  }
  const auto main = par2::Main_Body(plan.block, ids);
  const auto setId = par2::Md5_Of(main);
  const auto description = Description(setId, main, sorted);

  const auto folder = base.substr(0, base.size() - engine_.Name_Of(base).size());
  Temporary_Files written(files_, folder, std::string(kTemporary));
  const auto width = std::to_string(plan.blocks).size();
  std::vector<std::string> volumes;
  for (std::int64_t first = 0; first < plan.blocks; first += plan.perVolume) {
    const auto held = std::min(plan.perVolume, plan.blocks - first);
    volumes.push_back(base + std::string(kVolumeMark) + Digits(first, width) + "+" +
                      Digits(held, width) + std::string(kIndexExtension));
    Write_Whole(written, volumes.back(), description);
  }
  const auto logs = gf16::Input_Logs(inputs.size());
  Volume_Sink sink(written, volumes, plan, std::ssize(description), setId);
  Block_Combiner combiner(workers_, gf16::Best_Kernel(), kStripMemory,
                          [&stop](std::int64_t, std::int64_t) { stop(); });
  combiner.Combine(
      pieces, inputs, static_cast<std::size_t>(plan.blocks), plan.block,
      [&logs](std::size_t exponent, std::size_t input) {
        return gf16::Exp(std::uint64_t{logs[input]} * exponent);
      },
      sink);
  sink.Finish();
  Write_Whole(written, base + std::string(kIndexExtension), description);
  if (flush) written.Flush(stop);
  stop();
  written.Commit();
}

}  // namespace tovik
