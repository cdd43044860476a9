// Recovery files read back: the set they describe, trusted only as far as its numbers hold, and
// the pieces beside them measured against it.

#include <algorithm>
#include <mutex>
#include <set>

#include "Checksums.h"
#include "Counting.h"
#include "Par2Packets.h"
#include "Path_Rules.h"
#include "PieceHashes.h"
#include "Recovery.h"
#include "RecoveryState.h"
#include "RunTimeError.h"
#include "SetListing.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

// The recovery files of a set as one scan of them found them.
struct Scanned {
  std::vector<std::string> paths;
  std::vector<FileIdentity> identities;  // of each file, as it was read
  std::map<par2::Hash, par2::Found_Set> sets;
  std::size_t index = 0;  // the index's place among the paths, or their count without one
};

// The one set of these pieces among those scanned, and where it was found.
struct Chosen {
  Scanned scanned;
  par2::Hash id{};

  const par2::Found_Set& Set() const { return scanned.sets.at(id); }
  // The file to name for what the set says: the index when it holds the set, else the first file
  // that does.
  const std::string& Path() const {
    const auto& mains = Set().mainFiles;
    const bool inIndex = std::find(mains.begin(), mains.end(), scanned.index) != mains.end();
    return scanned.paths[inIndex ? scanned.index : mains.front()];
  }
};

// Reads every recovery file: the first, the index when there is one, whole; of the others, which
// repeat its description, only what it lacks. One budget holds the bodies of them all.
Scanned Scan_Recovery_Files(Files& files, Workers& workers, const Path_Rules& rules,
                            std::vector<std::string> paths, const std::string& index,
                            const std::function<void()>& stop) {
  Scanned scanned;
  scanned.paths = std::move(paths);
  scanned.identities.resize(scanned.paths.size());
  scanned.index = static_cast<std::size_t>(
      std::find_if(scanned.paths.begin(), scanned.paths.end(),
                   [&](const std::string& path) { return rules.SameName(path, index); }) -
      scanned.paths.begin());
  par2::Body_Budget budget;
  const auto scan = [&](std::size_t at, const par2::Packet_Memory* memory) {
    File file = files.OpenRegular(scanned.paths[at]);
    scanned.identities[at] = file->Identity();
    auto packets = par2::Scan_Packets(*file, scanned.paths[at], budget, memory, stop);
    file->Close();
    return packets;
  };
  const auto first = scan(0, nullptr);
  par2::Gather(scanned.sets, 0, first);
  const par2::Packet_Memory memory(first);
  std::mutex gathering;
  workers.Hand_Out(scanned.paths.size() - 1, [&](std::size_t, std::size_t at) {
    stop();
    const auto packets = scan(at + 1, &memory);
    const std::lock_guard lock(gathering);
    par2::Gather(scanned.sets, at + 1, packets);
  });
  return scanned;
}

// Every file the set describes is a piece of the set of `source`, with the checksums of its
// slices; names compared by the host's `rules`.
bool Of_These_Pieces(const par2::Found_Set& set, const std::string& source,
                     const Path_Rules& rules) {
  if (!set.hasMain || set.ids.empty()) return false;
  return std::all_of(set.ids.begin(), set.ids.end(), [&](const par2::Hash& id) {
    const auto file = set.files.find(id);
    return file != set.files.end() && set.checksums.contains(id) &&
           modSplit_Merge::Piece_Number(file->second.name, source, rules) > 0;
  });
}

// Of the sets of these pieces, the one the index holds, else the one with the most recovery
// blocks; nothing when no set describes them.
std::optional<Chosen> Choose_Set(Scanned scanned, const std::string& source,
                                 const Path_Rules& rules) {
  const par2::Hash* chosen = nullptr;
  const auto rank = [&](const par2::Found_Set& set) {
    const bool inIndex =
        std::find(set.mainFiles.begin(), set.mainFiles.end(), scanned.index) != set.mainFiles.end();
    return std::pair(inIndex, set.blocks.size());
  };
  for (const auto& [id, set] : scanned.sets)
    if (Of_These_Pieces(set, source, rules) &&
        (chosen == nullptr || rank(set) > rank(scanned.sets.at(*chosen))))
      chosen = &id;
  if (chosen == nullptr) return std::nullopt;
  const auto id = *chosen;
  return Chosen{std::move(scanned), id};
}

// The pieces a set describes, in number order.
std::vector<const par2::File_Entry*> By_Number(const par2::Found_Set& set,
                                               const std::string& source, const Path_Rules& rules) {
  std::vector<const par2::File_Entry*> pieces;
  for (const auto& id : set.ids) pieces.push_back(&set.files.at(id));
  std::sort(pieces.begin(), pieces.end(), [&](const auto* a, const auto* b) {
    return modSplit_Merge::Piece_Number(a->name, source, rules) <
           modSplit_Merge::Piece_Number(b->name, source, rules);
  });
  return pieces;
}

// Refuses a set whose numbers cannot be trusted, before any of them sizes a buffer or a loop:
// each check leans on those before it, so that no sum or product below can overflow.
void Refuse_Untrusted(const Chosen& chosen, const std::string& source, const Path_Rules& rules) {
  const auto& set = chosen.Set();
  const auto& path = chosen.Path();
  const auto refuse = [&](int number, const std::string& what) {
    throw RunTimeError(number, path + " " + what);
  };
  const auto pieces = By_Number(set, source, rules);
  const auto count = std::ssize(pieces);
  const auto numbered = [&](std::int64_t number) {
    return "describes piece " + modSplit_Merge::Piece_Digits(number);
  };
  const auto inSet = " in a set of " + std::to_string(count) + " pieces";
  // Numbers from 1 to the count, none twice, are every number of the set.
  std::set<std::int64_t> numbers;
  for (const auto* piece : pieces)
    numbers.insert(modSplit_Merge::Piece_Number(piece->name, source, rules));
  if (*numbers.rbegin() > count)
    refuse(failure::kTypeMismatch, numbered(*numbers.rbegin()) + inSet);
  for (std::size_t at = 1; at < pieces.size(); ++at) {
    const auto number = modSplit_Merge::Piece_Number(pieces[at]->name, source, rules);
    if (number == modSplit_Merge::Piece_Number(pieces[at - 1]->name, source, rules))
      refuse(failure::kTypeMismatch, numbered(number) + " twice" + inSet);
  }
  const auto slice = set.sliceSize;
  const auto slices = "describes slices of " + std::to_string(slice) + " bytes";
  if (slice <= 0 || slice % 4 != 0) refuse(failure::kTypeMismatch, slices + ", no multiple of 4");
  const auto largest = (*std::max_element(pieces.begin(), pieces.end(), [](auto* a, auto* b) {
                         return a->length < b->length;
                       }))->length;
  if (slice - 4 >= largest)
    refuse(failure::kTypeMismatch, slices + ", more than its largest piece holds");
  if (slice > kLongestSlice)
    refuse(failure::kOverflow,
           slices + ", more than the " + std::to_string(kLongestSlice) + " a reader takes");
  std::int64_t total = 0;
  for (const auto* piece : pieces) {
    const auto named = "piece " + piece->name;
    const auto needs = Ceil_Div(piece->length, slice);
    const auto checksummed = std::ssize(set.checksums.at(piece->id));
    if (needs != checksummed)
      refuse(failure::kTypeMismatch, "describes " + named + " as " + std::to_string(piece->length) +
                                         " bytes, " + std::to_string(needs) +
                                         " slices, but checksums " + std::to_string(checksummed) +
                                         " of them");
    const bool last = piece == pieces.back();
    if (last ? piece->length > pieces.front()->length : piece->length != pieces.front()->length)
      refuse(failure::kTypeMismatch, "describes " + named + " as " + std::to_string(piece->length) +
                                         " bytes, which no piece set has beside a first piece of " +
                                         std::to_string(pieces.front()->length));
    total += needs;
  }
  if (total > kMaxSlices)
    refuse(failure::kOverflow, "describes " + std::to_string(total) + " slices, more than the " +
                                   std::to_string(kMaxSlices) + " a set may have");
  const auto blockPath = [&](const par2::Found_Set::Block& block) {
    return chosen.scanned.paths[block.file];
  };
  for (const auto& [exponent, block] : set.blocks)
    if (exponent >= par2::kExponents)
      throw RunTimeError(failure::kTypeMismatch, blockPath(block) + " holds recovery block " +
                                                     std::to_string(exponent) +
                                                     ", where they are numbered 0 to " +
                                                     std::to_string(par2::kExponents - 1));
  if (!set.clashing.empty()) {
    const auto& [exponent, block] = set.clashing.front();
    throw RunTimeError(failure::kTypeMismatch, blockPath(block) + " holds recovery block " +
                                                   std::to_string(exponent) +
                                                   " with other bytes than " +
                                                   blockPath(set.blocks.at(exponent)) + " does");
  }
}

// The recovery files of the set, read and trusted: the set of these pieces, or nothing.
std::optional<Chosen> Read_Recovery(Files& files, Workers& workers, const modSplit_Merge& engine,
                                    const Set_Listing& listing, std::vector<std::string> paths) {
  const auto stop = [&engine] { engine.Check_Interrupt(); };
  const auto& rules = engine.Rules();
  auto scanned =
      Scan_Recovery_Files(files, workers, rules, std::move(paths), listing.Base() + ".par2", stop);
  auto chosen = Choose_Set(std::move(scanned), listing.Source(), rules);
  if (chosen) Refuse_Untrusted(*chosen, listing.Source(), rules);
  return chosen;
}

// The state a check measures: the set's pieces in the set's order, each where the listing finds
// it, and one whole copy of each of its recovery blocks.
std::shared_ptr<Recovery_State> Described_State(const Chosen& chosen, const Set_Listing& listing,
                                                const Path_Rules& rules) {
  const auto& set = chosen.Set();
  auto state = std::make_shared<Recovery_State>();
  state->block = set.sliceSize;
  auto ids = set.ids;
  std::sort(ids.begin(), ids.end(), par2::Id_Less);
  for (const auto& id : ids) {
    Recovery_State::Piece piece;
    piece.entry = set.files.at(id);
    piece.entry.slices = set.checksums.at(id);
    piece.number = modSplit_Merge::Piece_Number(piece.entry.name, listing.Source(), rules);
    // The piece as the merge finds it, whatever the case of its extension.
    piece.path = listing.Piece_Path(piece.number);
    piece.bad.assign(piece.entry.slices.size(), true);
    state->pieces.push_back(std::move(piece));
  }
  for (const auto& [exponent, block] : set.blocks)
    if (block.length == set.sliceSize)
      state->blocks.push_back({chosen.scanned.paths[block.file],
                               chosen.scanned.identities[block.file], block.position, exponent});
  return state;
}

// Reads every piece present and marks the slices that differ from their checksums, or that it
// does not hold or could not read; gives, by piece, whether one whole by its slices differs from
// the sidecar.
std::vector<char> Measure_Pieces(Files& files, Workers& workers, Recovery_State& state,
                                 const std::function<void()>& stop) {
  std::vector<char> disagrees(state.pieces.size());
  std::vector<std::vector<std::byte>> buffers(workers.Count());
  workers.Hand_Out(state.pieces.size(), [&](std::size_t worker, std::size_t at) {
    stop();
    auto& piece = state.pieces[at];
    const auto found = files.WhatIs(piece.path);
    if (found.kind != PathEntry::Kind::Regular || found.length == 0) return;
    File file = files.OpenRegular(piece.path);
    piece.identity = file->Identity();
    piece.length = piece.identity.length;
    const auto hashes = Hash_Piece(
        *file, state.block, piece.entry.length,
        {.sha256 = state.sidecar.has_value(), .damage = true, .between = stop}, buffers[worker]);
    file->Close();
    for (std::size_t slice = 0; slice < hashes.slices.size(); ++slice)
      piece.bad[slice] = hashes.lost[slice] || hashes.slices[slice] != piece.entry.slices[slice];
    disagrees[at] = static_cast<char>(
        state.sidecar && state.sidecar->Piece_Fault(piece.number, piece.path, hashes.sha256));
  });
  return disagrees;
}

// The pieces of the set that the recovery files do not describe: numbered above their count,
// beside them or in the sidecar.
std::vector<std::string> Undescribed_Pieces(const Set_Listing& listing,
                                            const Recovery_State& state) {
  const auto count = std::ssize(state.pieces);
  std::set<std::int64_t> numbers;
  for (const auto number : listing.Numbers())
    if (number > count) numbers.insert(number);
  if (state.sidecar)
    for (auto number = count + 1; number <= state.sidecar->Last(count); ++number)
      numbers.insert(number);
  std::vector<std::string> paths;
  paths.reserve(numbers.size());
  for (const auto number : numbers) paths.push_back(listing.Piece_Path(number));
  return paths;
}

// What the measured state says of the set.
Recovery_Check Judge_Set(std::shared_ptr<Recovery_State> state, const std::vector<char>& disagrees,
                         std::vector<std::string> undescribed, std::string index) {
  Recovery_Check check;
  check.index = std::move(index);
  for (std::size_t at = 0; at < state->pieces.size(); ++at) {
    const auto& piece = state->pieces[at];
    if (piece.Damaged()) {
      const auto bad = std::count(piece.bad.begin(), piece.bad.end(), true);
      check.damaged.push_back({piece.number, piece.path, piece.length == 0, bad});
      check.needed += bad;
    } else if (disagrees[at] != 0) {
      check.disagreeing.push_back(piece.path);
    }
  }
  std::sort(check.damaged.begin(), check.damaged.end(),
            [](const auto& a, const auto& b) { return a.number < b.number; });
  std::sort(check.disagreeing.begin(), check.disagreeing.end());
  check.undescribed = std::move(undescribed);
  check.available = std::ssize(state->blocks);
  check.state = std::move(state);
  return check;
}

}  // namespace

std::string Count_Of(std::size_t count, const std::string& one) {
  return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

std::optional<std::string> What_Recovery_Can_Do(const Recovery_Check& check) {
  if (!check.undescribed.empty())
    return "the recovery files describe another set than the pieces beside them, and cannot "
           "repair it";
  if (check.damaged.empty()) return std::nullopt;
  const auto pieces = Count_Of(check.damaged.size(), "piece");
  if (check.Repairable())
    return "the recovery files can rebuild the " + pieces + " missing or damaged";
  return "the " + pieces + " missing or damaged need " +
         Count_Of(static_cast<std::size_t>(check.needed), "recovery block") +
         "; the recovery files hold " + std::to_string(check.available) +
         ", too few to repair them";
}

std::optional<Described_Set> Recovery::Describe(const Set_Listing& listing) {
  auto paths = Recovery_Files(listing);
  if (paths.empty()) return std::nullopt;
  const auto chosen = Read_Recovery(files_, workers_, engine_, listing, std::move(paths));
  if (!chosen) return std::nullopt;
  Described_Set described{listing.Base() + ".par2", {}};
  for (const auto* piece : By_Number(chosen->Set(), listing.Source(), engine_.Rules()))
    described.lengths.push_back(piece->length);
  return described;
}

Recovery_Check Recovery::Check_Set(const Set_Listing& listing, bool sidecar) {
  const auto stop = [this] { engine_.Check_Interrupt(); };
  const auto index = listing.Base() + ".par2";
  auto paths = Recovery_Files(listing);
  if (paths.empty()) throw RunTimeError(failure::kFileNotFound, index);
  const auto chosen = Read_Recovery(files_, workers_, engine_, listing, std::move(paths));
  if (!chosen)
    throw RunTimeError(failure::kDeviceIo, "the recovery files beside " + index +
                                               " hold no whole description of the pieces");
  auto state = Described_State(*chosen, listing, engine_.Rules());
  if (const auto listed = listing.Find(Sidecar_Path(listing.Source())); sidecar && listed)
    state->sidecar.emplace(files_, listing.Path_Of(listed->name), listing.Source(),
                           engine_.Rules());
  const auto disagrees = Measure_Pieces(files_, workers_, *state, stop);
  auto undescribed = Undescribed_Pieces(listing, *state);
  return Judge_Set(std::move(state), disagrees, std::move(undescribed), index);
}

}  // namespace tovik
