// The repair of a checked set: the lost slices solved for from the recovery blocks, the damaged
// pieces written whole under temporary names, checked, and renamed over the pieces.

#include <algorithm>
#include <map>
#include <span>

#include "Checksums.h"
#include "Gf16.h"
#include "HeldFiles.h"
#include "PieceHashes.h"
#include "Recovery.h"
#include "RecoveryBlocks.h"
#include "RecoveryState.h"
#include "RunTimeError.h"
#include "TemporaryFiles.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

// Factors of the slices to rebuild, from every input; beyond this many a repair is refused
// rather than let memory grow.
constexpr std::size_t kMostFactors = std::size_t{8} << 20;

// What every step of a repair works with.
struct Repair_Work {
  Files& files;
  Workers& workers;
  const Recovery_State& state;
  const std::string& index;            // the recovery files' name, for what the steps say
  std::function<void()> stop;          // a look whether the user asked the work to stop
  const Recovery::Progress& progress;  // of the arithmetic, when someone is told
};

// A slice of the set: which piece, and which of its slices.
struct Slice_At {
  std::size_t piece;
  std::int64_t slice;
};

// Every slice of the set, in the set's order, which gives each its constant: those known, read
// from the pieces, and those to rebuild.
struct Set_Slices {
  std::vector<Slice_At> known;
  std::vector<Slice_At> unknown;
  std::vector<std::uint32_t> knownLogs;
  std::vector<std::uint32_t> unknownLogs;
};

Set_Slices Sort_Slices(const Recovery_State& state) {
  Set_Slices slices;
  std::size_t total = 0;
  for (const auto& piece : state.pieces) total += piece.bad.size();
  const auto logs = gf16::Input_Logs(total);
  std::size_t slice = 0;
  for (std::size_t piece = 0; piece < state.pieces.size(); ++piece) {
    for (std::size_t at = 0; at < state.pieces[piece].bad.size(); ++at, ++slice) {
      const bool bad = state.pieces[piece].bad[at];
      (bad ? slices.unknown : slices.known).push_back({piece, static_cast<std::int64_t>(at)});
      (bad ? slices.unknownLogs : slices.knownLogs).push_back(logs[slice]);
    }
  }
  return slices;
}

// The recovery blocks, of those found, to rebuild the slices whose logs are `unknown` from: the
// first whose rows are independent, so that their matrix has an inverse.
std::vector<std::size_t> Independent_Blocks(const Recovery_State& state,
                                            const std::vector<std::uint32_t>& unknown,
                                            const std::function<void()>& stop) {
  const auto size = unknown.size();
  std::vector<std::vector<std::uint16_t>> rows;  // reduced, each with a 1 at its pivot
  std::vector<std::size_t> pivots;
  std::vector<std::size_t> chosen;
  for (std::size_t block = 0; block < state.blocks.size() && chosen.size() < size; ++block) {
    stop();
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

// The blocks chosen, and the factor of every input in every slice to rebuild: inputs are the
// known slices, then the chosen blocks.
struct Factors {
  std::vector<std::size_t> chosen;
  std::size_t width = 0;  // inputs
  std::vector<std::uint16_t> factors;

  std::uint16_t At(std::size_t output, std::size_t input) const {
    return factors[output * width + input];
  }
};

// Slice j = sum over chosen blocks r of inverse[j][r] * (block r + the known slices' share of
// it): a factor for every known slice and every chosen block.
Factors Build_Factors(const Repair_Work& work, const Set_Slices& slices) {
  const auto& state = work.state;
  const auto& stop = work.stop;
  const auto size = slices.unknown.size();
  const auto known = slices.known.size();
  if (size * (known + size) > kMostFactors)
    throw RunTimeError(failure::kOverflow, std::to_string(size) + " slices to rebuild at once");
  Factors built{Independent_Blocks(state, slices.unknownLogs, stop), known + size, {}};
  const auto& chosen = built.chosen;
  if (chosen.size() < size)
    throw RunTimeError(failure::kDeviceIo,
                       "the recovery blocks of " + work.index + " cannot rebuild these slices");
  const auto exponent = [&](std::size_t r) { return state.blocks[chosen[r]].exponent; };
  std::vector<std::uint16_t> inverse(size * size);
  for (std::size_t r = 0; r < size; ++r)
    for (std::size_t j = 0; j < size; ++j)
      inverse[r * size + j] = gf16::Exp(std::uint64_t{slices.unknownLogs[j]} * exponent(r));
  if (!gf16::Invert(inverse, size, stop))
    throw RunTimeError(
        failure::kTypeMismatch,
        "the recovery blocks of " + work.index + " chosen for these slices do not solve for them");
  built.factors.resize(size * built.width);
  for (std::size_t i = 0; i < known; ++i) {
    stop();
    for (std::size_t r = 0; r < size; ++r) {
      const auto share = gf16::Exp(std::uint64_t{slices.knownLogs[i]} * exponent(r));
      for (std::size_t j = 0; j < size; ++j)
        built.factors[j * built.width + i] ^= gf16::Multiply(inverse[j * size + r], share);
    }
  }
  for (std::size_t j = 0; j < size; ++j)
    for (std::size_t r = 0; r < size; ++r)
      built.factors[j * built.width + known + r] = inverse[j * size + r];
  return built;
}

// What the repair reads, held so that each file is what the check read: the pieces present, and
// the volumes of the chosen blocks.
struct Held_Inputs {
  std::vector<std::size_t> pieces;  // the file of each piece present, by the set's order
  std::vector<Block_Input> inputs;  // the known slices, then the chosen blocks
};

Held_Inputs Hold_Inputs(Held_Files& held, const Recovery_State& state, const Set_Slices& slices,
                        const std::vector<std::size_t>& chosen) {
  Held_Inputs hold{std::vector<std::size_t>(state.pieces.size()), {}};
  for (std::size_t at = 0; at < state.pieces.size(); ++at)
    if (state.pieces[at].length > 0)
      hold.pieces[at] = held.Add(state.pieces[at].path, state.pieces[at].identity);
  std::map<std::string, std::size_t> volumes;
  for (const auto block : chosen) {
    const auto& found = state.blocks[block];
    if (!volumes.contains(found.path)) volumes[found.path] = held.Add(found.path, found.identity);
  }
  for (const auto& at : slices.known) {
    const auto& piece = state.pieces[at.piece];
    const auto start = at.slice * state.block;
    hold.inputs.push_back(
        {hold.pieces[at.piece], start + 1,
         std::min({state.block, piece.entry.length - start, piece.length - start})});
  }
  for (const auto block : chosen)
    hold.inputs.push_back(
        {volumes[state.blocks[block].path], state.blocks[block].position, state.block});
  return hold;
}

// Writes the rebuilt slices into the pieces' temporary files, each cut to its piece's length.
class Piece_Sink : public Strip_Sink {
 public:
  Piece_Sink(Temporary_Files& written, const Recovery_State& state,
             const std::vector<Slice_At>& outputs)
      : written_(written), state_(state), outputs_(outputs) {}

  void Take(std::size_t, std::int64_t, std::span<std::byte>) override {}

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

// Reads each rebuilt piece back: it must be what the recovery files describe, and what the
// sidecar says of it when there is one.
void Check_Rebuilt(const Repair_Work& work, const Temporary_Files& written) {
  const auto& state = work.state;
  const auto& index = work.index;
  std::vector<std::string> wrong(state.pieces.size());
  std::vector<std::vector<std::byte>> buffers(work.workers.Count());
  work.workers.Hand_Out(state.pieces.size(), [&](std::size_t worker, std::size_t at) {
    const auto& piece = state.pieces[at];
    if (!piece.Damaged()) return;
    work.stop();
    File rebuilt = written.Read(piece.path);
    const auto hashes =
        Hash_Piece(*rebuilt, state.block, piece.entry.length,
                   {.whole = true, .sha256 = state.sidecar.has_value(), .between = work.stop},
                   buffers[worker]);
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

// Each damaged piece whole under its temporary name: the slices that are whole copied from it,
// the others solved for, strip by strip.
void Write_Rebuilt_Pieces(const Repair_Work& work, Temporary_Files& written, Held_Files& held,
                          const Held_Inputs& hold, const Set_Slices& slices,
                          const Factors& factors) {
  const auto& state = work.state;
  for (std::size_t at = 0; at < state.pieces.size(); ++at) {
    const auto& piece = state.pieces[at];
    if (!piece.Damaged()) continue;
    work.stop();
    auto& out = written.Create(piece.path);
    for (std::size_t s = 0; s < piece.bad.size(); ++s) {
      const auto start = static_cast<std::int64_t>(s) * state.block;
      if (!piece.bad[s])
        work.files.Copy(*held.Open(hold.pieces[at]), start + 1, out, start + 1,
                        std::min(state.block, piece.entry.length - start));
    }
    written.Close(piece.path);
  }
  Piece_Sink sink(written, state, slices.unknown);
  Block_Combiner combiner(work.workers, gf16::Best_Kernel(), kStripMemory,
                          [&work](std::int64_t done, std::int64_t total) {
                            work.stop();
                            if (work.progress) work.progress(done, total);
                          });
  combiner.Combine(
      held, hold.inputs, slices.unknown.size(), state.block,
      [&](std::size_t output, std::size_t input) { return factors.At(output, input); }, sink);
  sink.Close();
}

}  // namespace

std::vector<std::string> Recovery::Repair_Set(const Recovery_Check& check,
                                              const Progress& progress) {
  if (!check.state || !check.Repairable())
    throw RunTimeError(failure::kInvalidCall, check.index + " cannot repair this set");
  const Repair_Work work{
      files_, workers_, *check.state, check.index, [this] { engine_.Check_Interrupt(); }, progress};
  const auto slices = Sort_Slices(work.state);
  const auto factors = Build_Factors(work, slices);
  // What the check read is read again: each file must still be what it was then.
  Held_Files held(files_);
  const auto hold = Hold_Inputs(held, work.state, slices, factors.chosen);
  const auto folder =
      check.index.substr(0, check.index.size() - engine_.Name_Of(check.index).size());
  Temporary_Files written(files_, folder, std::string(kTemporary));
  Write_Rebuilt_Pieces(work, written, held, hold, slices, factors);
  Check_Rebuilt(work, written);
  written.Flush(work.stop);
  work.stop();
  held.Close_All();
  written.Commit();
  std::vector<std::string> rebuilt;
  for (const auto& damaged : check.damaged) rebuilt.push_back(damaged.path);
  return rebuilt;
}

}  // namespace tovik
