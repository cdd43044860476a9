// Recovery files read back: a set checked against them, and its damaged pieces rebuilt.

#include <algorithm>
#include <mutex>
#include <set>
#include <span>

#include "Checksums.h"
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

// Factors of the slices to rebuild, from every input; beyond this many a repair is refused
// rather than let memory grow.
constexpr std::size_t kMostFactors = std::size_t{8} << 20;

// Every file the set describes is a piece of the set of `source`, each number once, with the
// checksums of each of its slices; names compared by the host's `rules`.
bool Whole_Description(const par2::Found_Set& set, const std::string& source,
                       const Path_Rules& rules) {
  if (!set.hasMain || set.sliceSize <= 0 || set.sliceSize % 4 != 0 || set.ids.empty()) return false;
  std::set<std::int64_t> numbers;
  return std::all_of(set.ids.begin(), set.ids.end(), [&](const par2::Hash& id) {
    const auto file = set.files.find(id);
    const auto checksums = set.checksums.find(id);
    if (file == set.files.end() || checksums == set.checksums.end()) return false;
    const auto number = modSplit_Merge::Piece_Number(file->second.name, source, rules);
    return number > 0 && numbers.insert(number).second &&
           std::ssize(checksums->second) ==
               (file->second.length + set.sliceSize - 1) / set.sliceSize;
  });
}

// Of the sets whose description is whole, the one the index holds, else the one with the most
// recovery blocks.
const par2::Found_Set* Choose_Set(const std::map<par2::Hash, par2::Found_Set>& sets,
                                  const std::string& source, const Path_Rules& rules,
                                  std::size_t index) {
  const par2::Found_Set* chosen = nullptr;
  const auto rank = [index](const par2::Found_Set& set) {
    const bool inIndex =
        std::find(set.mainFiles.begin(), set.mainFiles.end(), index) != set.mainFiles.end();
    return std::pair(inIndex, set.blocks.size());
  };
  for (const auto& [id, set] : sets)
    if (Whole_Description(set, source, rules) && (chosen == nullptr || rank(set) > rank(*chosen)))
      chosen = &set;
  return chosen;
}

// A slice of the set: which piece, and which of its slices.
struct Slice_At {
  std::size_t piece;
  std::int64_t slice;
};

// Writes the rebuilt slices into the pieces' temporary files, each cut to its piece's length.
class Piece_Sink : public Strip_Sink {
 public:
  Piece_Sink(Temporary_Files& written, const Recovery_State& state,
             const std::vector<Slice_At>& outputs)
      : written_(written), state_(state), outputs_(outputs) {}

  void Hash(std::size_t, std::span<const std::byte>) override {}

  void Write(std::size_t output, std::int64_t offset, std::span<const std::byte> bytes) override {
    const auto [piece, slice] = outputs_[output];
    const auto& path = state_.pieces[piece].path;
    const auto start = slice * state_.block + offset;
    const auto kept =
        std::clamp<std::int64_t>(state_.pieces[piece].entry.length - start, 0, std::ssize(bytes));
    if (kept == 0) return;
    if (open_ != &path) Close();
    open_ = &path;
    written_.Reopen(path).WriteAt(start + 1, bytes.first(static_cast<std::size_t>(kept)));
  }

  void Close() {
    if (open_ != nullptr) written_.Close(*open_);
    open_ = nullptr;
  }

 private:
  Temporary_Files& written_;
  const Recovery_State& state_;
  const std::vector<Slice_At>& outputs_;
  const std::string* open_ = nullptr;  // the piece whose temporary file is held open
};

// The recovery blocks, of those found, to rebuild the slices whose logs are `unknown` from: the
// first whose rows are independent, so that their matrix has an inverse.
std::vector<std::size_t> Independent_Blocks(const Recovery_State& state,
                                            const std::vector<std::uint32_t>& unknown) {
  const auto size = unknown.size();
  std::vector<std::vector<std::uint16_t>> rows;  // reduced, each with a 1 at its pivot
  std::vector<std::size_t> pivots;
  std::vector<std::size_t> chosen;
  for (std::size_t block = 0; block < state.blocks.size() && chosen.size() < size; ++block) {
    std::vector<std::uint16_t> row(size);
    for (std::size_t j = 0; j < size; ++j)
      row[j] = gf16::Exp(std::uint64_t{unknown[j]} * state.blocks[block].exponent);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto factor = row[pivots[r]];
      if (factor == 0) continue;
      for (std::size_t j = 0; j < size; ++j) row[j] ^= gf16::Multiply(factor, rows[r][j]);
    }
    const auto pivot = std::find_if(row.begin(), row.end(), [](auto v) { return v != 0; });
    if (pivot == row.end()) continue;
    const auto scale = gf16::Inverse(*pivot);
    for (auto& value : row) value = gf16::Multiply(scale, value);
    pivots.push_back(static_cast<std::size_t>(pivot - row.begin()));
    rows.push_back(std::move(row));
    chosen.push_back(block);
  }
  return chosen;
}

// Reads each rebuilt piece back: it must be what the recovery files describe, and what the
// sidecar says of it when there is one.
void Check_Rebuilt(Workers& workers, const Recovery_State& state, const Temporary_Files& written,
                   const std::string& index) {
  std::vector<std::string> wrong(state.pieces.size());
  std::vector<std::vector<std::byte>> buffers(workers.Count());
  workers.Hand_Out(state.pieces.size(), [&](std::size_t worker, std::size_t at) {
    const auto& piece = state.pieces[at];
    if (!piece.Damaged()) return;
    File rebuilt = written.Read(piece.path);
    const auto hashes = Hash_Piece(*rebuilt, state.block, piece.entry.length,
                                   {true, state.sidecar.has_value()}, buffers[worker]);
    if (hashes.md5 != piece.entry.md5 || rebuilt->Length() != piece.entry.length)
      wrong[at] = index;
    else if (state.sidecar && state.sidecar->Piece_Fault(piece.number, piece.path, hashes.sha256))
      wrong[at] = Sidecar_Path(index.substr(0, index.size() - 5));
    rebuilt->Close();
  });
  for (std::size_t at = 0; at < wrong.size(); ++at)
    if (!wrong[at].empty())
      throw RunTimeError(failure::kDeviceIo, state.pieces[at].path + " as rebuilt from " + index +
                                                 " differs from what " + wrong[at] + " says of it");
}

}  // namespace

Recovery_Check Recovery::Check_Set(const Set_Listing& listing, bool sidecar) {
  const auto stop = [this] { engine_.Check_Interrupt(); };
  const auto& base = listing.Base();
  const auto& source = listing.Source();
  const auto paths = Recovery_Files(listing);
  Recovery_Check check;
  check.index = base + ".par2";
  if (paths.empty()) throw RunTimeError(failure::kFileNotFound, check.index);
  // The first file, the index when there is one, is read whole; of the others, which repeat
  // its description, only what it lacks.
  std::map<par2::Hash, par2::Found_Set> sets;
  std::vector<FileIdentity> identities(paths.size());
  const auto scan = [&](std::size_t at, const par2::Packet_Memory* memory) {
    File file = files_.OpenRead(paths[at]);
    identities[at] = file->Identity();
    auto packets = par2::Scan_Packets(*file, memory);
    file->Close();
    return packets;
  };
  const auto first = scan(0, nullptr);
  par2::Gather(sets, 0, first);
  const par2::Packet_Memory memory(first);
  std::mutex gathering;
  workers_.Hand_Out(paths.size() - 1, [&](std::size_t, std::size_t at) {
    stop();
    const auto packets = scan(at + 1, &memory);
    const std::lock_guard lock(gathering);
    par2::Gather(sets, at + 1, packets);
  });

  const auto index = std::find_if(paths.begin(), paths.end(),
                                  [&](const std::string& path) {
                                    return engine_.Rules().SameName(path, check.index);
                                  }) -
                     paths.begin();
  const auto* set = Choose_Set(sets, source, engine_.Rules(), static_cast<std::size_t>(index));
  if (set == nullptr)
    throw RunTimeError(failure::kDeviceIo, "the recovery files beside " + check.index +
                                               " hold no whole description of the pieces");
  auto state = std::make_shared<Recovery_State>();
  state->block = set->sliceSize;
  auto ids = set->ids;
  std::sort(ids.begin(), ids.end(), par2::Id_Less);
  for (const auto& id : ids) {
    Recovery_State::Piece piece;
    piece.entry = set->files.at(id);
    piece.entry.slices = set->checksums.at(id);
    piece.number = modSplit_Merge::Piece_Number(piece.entry.name, source, engine_.Rules());
    // The piece as the merge finds it, whatever the case of its extension.
    piece.path = listing.Piece_Path(piece.number);
    piece.bad.assign(piece.entry.slices.size(), true);
    state->pieces.push_back(std::move(piece));
  }
  for (const auto& [exponent, block] : set->blocks)
    if (block.length == set->sliceSize)
      state->blocks.push_back(
          {paths[block.file], identities[block.file], block.position, exponent});
  if (const auto listed = listing.Find(Sidecar_Path(source)); sidecar && listed)
    state->sidecar.emplace(files_, listing.Path_Of(listed->name), source, engine_.Rules());

  std::vector<char> disagrees(state->pieces.size());
  std::vector<std::vector<std::byte>> buffers(workers_.Count());
  workers_.Hand_Out(state->pieces.size(), [&](std::size_t worker, std::size_t at) {
    stop();
    auto& piece = state->pieces[at];
    const auto found = files_.WhatIs(piece.path);
    if (found.kind != PathEntry::Kind::Regular || found.length == 0) return;
    File file = files_.OpenRead(piece.path);
    piece.identity = file->Identity();
    piece.length = piece.identity.length;
    const auto hashes = Hash_Piece(*file, state->block, piece.entry.length,
                                   {false, state->sidecar.has_value()}, buffers[worker]);
    file->Close();
    for (std::size_t slice = 0; slice < hashes.slices.size(); ++slice)
      piece.bad[slice] = hashes.slices[slice] != piece.entry.slices[slice];
    disagrees[at] = static_cast<char>(
        state->sidecar && state->sidecar->Piece_Fault(piece.number, piece.path, hashes.sha256));
  });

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
  check.available = std::ssize(state->blocks);
  check.state = std::move(state);
  return check;
}

std::vector<std::string> Recovery::Repair_Set(const Recovery_Check& check) {
  if (!check.state || !check.Repairable())
    throw RunTimeError(failure::kInvalidCall, check.index + " cannot repair this set");
  const auto stop = [this] { engine_.Check_Interrupt(); };
  const auto& state = *check.state;
  // Every slice of the set, in the set's order, which gives each its constant.
  std::vector<Slice_At> known;
  std::vector<Slice_At> unknown;
  std::vector<std::uint32_t> knownLogs;
  std::vector<std::uint32_t> unknownLogs;
  std::size_t total = 0;
  for (const auto& piece : state.pieces) total += piece.bad.size();
  const auto logs = gf16::Input_Logs(total);
  std::size_t slice = 0;
  for (std::size_t piece = 0; piece < state.pieces.size(); ++piece) {
    for (std::size_t at = 0; at < state.pieces[piece].bad.size(); ++at, ++slice) {
      const bool bad = state.pieces[piece].bad[at];
      (bad ? unknown : known).push_back({piece, static_cast<std::int64_t>(at)});
      (bad ? unknownLogs : knownLogs).push_back(logs[slice]);
    }
  }
  const auto size = unknown.size();
  if (size * (known.size() + size) > kMostFactors)
    throw RunTimeError(failure::kOverflow, std::to_string(size) + " slices to rebuild at once");

  // Slice j = sum over chosen blocks r of inverse[j][r] * (block r + the known slices' share of
  // it): a factor for every known slice and every chosen block.
  const auto chosen = Independent_Blocks(state, unknownLogs);
  if (chosen.size() < size)
    throw RunTimeError(failure::kDeviceIo,
                       "the recovery blocks of " + check.index + " cannot rebuild these slices");
  std::vector<std::uint16_t> inverse(size * size);
  for (std::size_t r = 0; r < size; ++r)
    for (std::size_t j = 0; j < size; ++j)
      inverse[r * size + j] =
          gf16::Exp(std::uint64_t{unknownLogs[j]} * state.blocks[chosen[r]].exponent);
  gf16::Invert(inverse, size);
  const auto width = known.size() + size;
  std::vector<std::uint16_t> factors(size * width);
  for (std::size_t i = 0; i < known.size(); ++i) {
    for (std::size_t r = 0; r < size; ++r) {
      const auto share = gf16::Exp(std::uint64_t{knownLogs[i]} * state.blocks[chosen[r]].exponent);
      for (std::size_t j = 0; j < size; ++j)
        factors[j * width + i] ^= gf16::Multiply(inverse[j * size + r], share);
    }
  }
  for (std::size_t j = 0; j < size; ++j)
    for (std::size_t r = 0; r < size; ++r)
      factors[j * width + known.size() + r] = inverse[j * size + r];

  // What the check read is read again: each file must still be what it was then.
  Held_Files held(files_);
  std::vector<std::size_t> pieceFiles(state.pieces.size());
  for (std::size_t at = 0; at < state.pieces.size(); ++at)
    if (state.pieces[at].length > 0)
      pieceFiles[at] = held.Add(state.pieces[at].path, state.pieces[at].identity);
  std::map<std::string, std::size_t> volumeFiles;
  for (const auto block : chosen) {
    const auto& found = state.blocks[block];
    if (!volumeFiles.contains(found.path))
      volumeFiles[found.path] = held.Add(found.path, found.identity);
  }
  std::vector<Block_Input> inputs;
  for (const auto& at : known) {
    const auto& piece = state.pieces[at.piece];
    const auto start = at.slice * state.block;
    inputs.push_back({pieceFiles[at.piece], start + 1,
                      std::min({state.block, piece.entry.length - start, piece.length - start})});
  }
  for (const auto block : chosen)
    inputs.push_back(
        {volumeFiles[state.blocks[block].path], state.blocks[block].position, state.block});

  const auto folder =
      check.index.substr(0, check.index.size() - engine_.Name_Of(check.index).size());
  Temporary_Files written(files_, folder, std::string(kTemporary));
  for (std::size_t at = 0; at < state.pieces.size(); ++at) {
    const auto& piece = state.pieces[at];
    if (!piece.Damaged()) continue;
    stop();
    auto& out = written.Create(piece.path);
    // The slices that are whole come from the damaged piece itself.
    for (std::size_t s = 0; s < piece.bad.size(); ++s) {
      const auto start = static_cast<std::int64_t>(s) * state.block;
      if (!piece.bad[s])
        files_.Copy(*held.Open(pieceFiles[at]), start + 1, out, start + 1,
                    std::min(state.block, piece.entry.length - start));
    }
    written.Close(piece.path);
  }
  Piece_Sink sink(written, state, unknown);
  Block_Combiner combiner(workers_, gf16::Best_Kernel(), kStripMemory, stop);
  combiner.Combine(
      held, inputs, size, state.block,
      [&](std::size_t output, std::size_t input) { return factors[output * width + input]; }, sink);
  sink.Close();
  Check_Rebuilt(workers_, state, written, check.index);
  written.Flush(stop);
  stop();
  held.Close_All();
  written.Commit();
  std::vector<std::string> rebuilt;
  for (const auto& damaged : check.damaged) rebuilt.push_back(damaged.path);
  return rebuilt;
}

}  // namespace tovik
