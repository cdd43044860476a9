// Recovery files read back: a set checked against them, and its damaged pieces rebuilt.

#include <algorithm>
#include <atomic>
#include <mutex>
#include <span>

#include "Checksums.h"
#include "Gf16.h"
#include "Par2Packets.h"
#include "PieceHashes.h"
#include "Recovery.h"
#include "RecoveryBlocks.h"
#include "RecoveryState.h"
#include "RunTimeError.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

// Factors of the slices to rebuild, from every input; beyond this many a repair is refused
// rather than let memory grow.
constexpr std::size_t kMostFactors = std::size_t{8} << 20;

// Check_Set looks up the file, checksums and number of each id with at(), which throws on a gap,
// so a set must pass here first. The slice size is tested for being positive before it divides. A
// piece needs one checksum for each slice, a last short one included: 1000 bytes in slices of 384
// need (1000 + 383) / 384 = 3.
bool Whole_Description(const par2::Found_Set& set,
                       const std::map<std::string, std::int64_t>& numbers) {
  if (!set.hasMain || set.sliceSize <= 0 || set.sliceSize % 4 != 0 || set.ids.empty()) return false;
  return std::all_of(set.ids.begin(), set.ids.end(), [&](const par2::Hash& id) {
    const auto file = set.files.find(id);
    const auto checksums = set.checksums.find(id);
    return file != set.files.end() && checksums != set.checksums.end() &&
           numbers.contains(file->second.name) &&
           std::ssize(checksums->second) ==
               (file->second.length + set.sliceSize - 1) / set.sliceSize;
  });
}

// Of the sets whose description is whole, the one the index holds, else the one with the most
// recovery blocks.
const par2::Found_Set* Choose_Set(const std::map<par2::Hash, par2::Found_Set>& sets,
                                  const std::map<std::string, std::int64_t>& numbers,
                                  std::size_t index) {
  const par2::Found_Set* chosen = nullptr;
  const auto rank = [index](const par2::Found_Set& set) {
    const bool inIndex =
        std::find(set.mainFiles.begin(), set.mainFiles.end(), index) != set.mainFiles.end();
    return std::pair(inIndex, set.blocks.size());
  };
  // The pair compares presence in the index first and the number of blocks second; the strict
  // comparison keeps the earlier set on a tie. The result points into `sets`, which must outlive
  // its use.
  for (const auto& [id, set] : sets)
    if (Whole_Description(set, numbers) && (chosen == nullptr || rank(set) > rank(*chosen)))
      chosen = &set;
  return chosen;
}

std::map<std::string, std::string> Sidecar_Digests(Files& files, const std::string& path) {
  File file = files.OpenRead(path);
  std::string text(static_cast<std::size_t>(file->Length()), '\0');
  file->ReadAt(1, std::as_writable_bytes(std::span(text)));
  file->Close();
  std::map<std::string, std::string> digests;
  // Of two lines for one name, the later wins.
  for (const auto& line : Parse_Sidecar(text, path)) digests[line.name] = line.digest;
  return digests;
}

// Runs use(at) for every index below `count` on the workers at once, each index once.
template <typename Use>
void Share_Out(Workers& workers, std::size_t count, Use use) {
  // A worker draws its next index when it is done with the last, so one long piece does not hold
  // up the rest. `next` is on this stack and shared by reference, which relies on Each returning
  // only once its workers are done.
  std::atomic<std::size_t> next = 0;
  workers.Each([&](std::size_t) {
    for (auto at = next++; at < count; at = next++) use(at);
  });
}

// A slice of the set: which piece, and which of its slices.
struct Slice_At {
  std::size_t piece;
  std::int64_t slice;
};

// Writes the rebuilt slices into the pieces' temporary files, each cut to its piece's length.
class Piece_Sink : public Strip_Sink {
 public:
  Piece_Sink(Files& files, const Recovery_State& state, const std::vector<Slice_At>& outputs,
             const std::vector<std::string>& temporaries)
      : files_(files), state_(state), outputs_(outputs), temporaries_(temporaries) {}

  // Nothing is hashed on the way: Check_Rebuilt reads the finished files back instead.
  void Hash(std::size_t, std::span<const std::byte>) override {}

  void Write(std::size_t output, std::int64_t offset, std::span<const std::byte> bytes) override {
    // `output` is an index into the unknown slices. A last slice is rebuilt at full block length,
    // and what lies past the piece's end is dropped: for a piece of 1000 bytes in blocks of 384,
    // slice 2 starts at 768, so a strip of 384 bytes at offset 0 keeps 232, and a strip at offset
    // 256 starts at 1024 and keeps none.
    const auto [piece, slice] = outputs_[output];
    const auto start = slice * state_.block + offset;
    const auto kept =
        std::clamp<std::int64_t>(state_.pieces[piece].entry.length - start, 0, std::ssize(bytes));
    if (kept == 0) return;
    // One temporary file is open at a time; openPiece_ means something only while open_ is set.
    if (!open_ || openPiece_ != piece) {
      Close();
      open_ = files_.OpenReadWrite(temporaries_[piece]);
      openPiece_ = piece;
    }
    open_->WriteAt(start + 1, bytes.first(static_cast<std::size_t>(kept)));
  }

  void Close() {
    if (open_) open_->Close();
    open_.reset();
  }

 private:
  Files& files_;
  const Recovery_State& state_;
  const std::vector<Slice_At>& outputs_;
  const std::vector<std::string>& temporaries_;
  File open_;
  std::size_t openPiece_ = 0;
};

// The recovery blocks, of those found, to rebuild the slices whose logs are `unknown` from: the
// first whose rows are independent, so that their matrix has an inverse.
std::vector<std::size_t> Independent_Blocks(const Recovery_State& state,
                                            const std::vector<std::uint32_t>& unknown) {
  // Gaussian elimination, one block at a time. A block's row holds, for each unknown slice, the
  // factor with which that slice went into the block: the slice's constant raised to the block's
  // exponent. The row is reduced by the rows already kept and is kept itself if anything is left.
  // Fewer than `size` blocks come back when too few are independent, which the caller must test.
  const auto size = unknown.size();
  std::vector<std::vector<std::uint16_t>> rows;  // reduced, each with a 1 at its pivot
  std::vector<std::size_t> pivots;
  std::vector<std::size_t> chosen;
  for (std::size_t block = 0; block < state.blocks.size() && chosen.size() < size; ++block) {
    std::vector<std::uint16_t> row(size);
    for (std::size_t j = 0; j < size; ++j)
      row[j] = gf16::Exp(std::uint64_t{unknown[j]} * state.blocks[block].exponent);
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // The kept row has a 1 at its pivot, and adding is XOR in this field, so this clears the
      // column. A kept row is zero at the pivots of those before it, so later steps do not fill a
      // cleared column again.
      const auto factor = row[pivots[r]];
      if (factor == 0) continue;
      for (std::size_t j = 0; j < size; ++j) row[j] ^= gf16::Multiply(factor, rows[r][j]);
    }
    const auto pivot = std::find_if(row.begin(), row.end(), [](auto v) { return v != 0; });
    // Nothing left means that the block says no more than those already chosen, so it cannot help
    // to tell the slices apart.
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
// sidecar says of it when it has a line for it.
void Check_Rebuilt(Files& files, Workers& workers, const Recovery_State& state,
                   const std::vector<std::string>& temporaries, const std::string& index) {
  std::vector<File> opened(temporaries.size());
  for (std::size_t at = 0; at < temporaries.size(); ++at)
    if (!temporaries[at].empty()) opened[at] = files.OpenRead(temporaries[at]);
  // Elements of char, not bool: std::vector<bool> packs its elements into shared bytes, which the
  // workers could not write at the same time.
  std::vector<char> wrong(opened.size());
  Share_Out(workers, opened.size(), [&](std::size_t at) {
    // A piece that was not rebuilt has an empty temporary name, hence no file here.
    if (!opened[at]) return;
    const auto& piece = state.pieces[at];
    std::vector<std::byte> buffer;
    const auto hashes = Hash_Piece(*opened[at], state.block, piece.entry.length,
                                   {true, !piece.sidecar.empty()}, buffer);
    wrong[at] = static_cast<char>(hashes.md5 != piece.entry.md5 ||
                                  opened[at]->Length() != piece.entry.length ||
                                  (!piece.sidecar.empty() && hashes.sha256 != piece.sidecar));
  });
  for (auto& file : opened)
    if (file) file->Close();
  // The first wrong piece in the set's order is reported, after all the files are closed. Cutting
  // 5 characters takes ".par2" off the index path, which gives back the base path that
  // Sidecar_Path needs.
  for (std::size_t at = 0; at < opened.size(); ++at)
    if (wrong[at] != 0)
      throw RunTimeError(
          failure::kDeviceIo,
          state.pieces[at].path + " as rebuilt from " + index + " differs from what " +
              (state.pieces[at].sidecar.empty() ? index
                                                : Sidecar_Path(index.substr(0, index.size() - 5))) +
              " says of it");
}

}  // namespace

// Gathers the packets of all the recovery files, chooses one described set, then hashes the pieces
// on disk slice by slice against it. The result carries its state along, so that Repair_Set can
// work from the same slices and blocks without scanning again.
Recovery_Check Recovery::Check_Set(const std::string& base, const std::vector<std::string>& paths,
                                   bool sidecar) {
  const auto source = engine_.Name_Of(base);
  const auto folder = base.substr(0, base.size() - source.size());
  Recovery_Check check;
  check.index = base + ".par2";
  // Has to come before opened.front() and paths.size() - 1, neither of which works on an empty
  // list.
  if (paths.empty()) throw RunTimeError(failure::kFileNotFound, check.index);
  std::vector<File> opened;
  opened.reserve(paths.size());
  for (const auto& path : paths) opened.push_back(files_.OpenRead(path));
  // The first file, the index when there is one, is read whole; of the others, which repeat
  // its description, only what it lacks.
  std::map<par2::Hash, par2::Found_Set> sets;
  const auto first = par2::Scan_Packets(*opened.front());
  par2::Gather(sets, 0, first);
  const par2::Packet_Memory memory(first);
  std::mutex gathering;
  Share_Out(workers_, paths.size() - 1, [&](std::size_t at) {
    const auto packets = par2::Scan_Packets(*opened[at + 1], &memory);
    // The scans run side by side, but `sets` is shared, so the gathering takes turns. File numbers
    // are places in `paths`; the first file was number 0, hence at + 1.
    const std::lock_guard lock(gathering);
    par2::Gather(sets, at + 1, packets);
  });
  opened.clear();

  const auto numbers = Piece_Numbers(source);
  // Without an index among the paths this is paths.size(), a number given to no file, and the
  // choice falls to the number of blocks.
  const auto index = std::find(paths.begin(), paths.end(), check.index) - paths.begin();
  const auto* set = Choose_Set(sets, numbers, static_cast<std::size_t>(index));
  if (set == nullptr)
    throw RunTimeError(failure::kDeviceIo, "the recovery files beside " + check.index +
                                               " hold no whole description of the pieces");
  auto state = std::make_shared<Recovery_State>();
  state->block = set->sliceSize;
  auto ids = set->ids;
  // The order of the pieces fixes the number of each slice in the set, and with it the constant
  // Repair_Set calculates with. Another order would rebuild wrong bytes.
  std::sort(ids.begin(), ids.end(), par2::Id_Less);
  for (const auto& id : ids) {
    Recovery_State::Piece piece;
    piece.entry = set->files.at(id);
    piece.entry.slices = set->checksums.at(id);
    piece.number = numbers.at(piece.entry.name);
    piece.path = folder + piece.entry.name;
    state->pieces.push_back(std::move(piece));
  }
  // A block of another length than the slices cannot enter the sums and is not counted as
  // available.
  for (const auto& [exponent, block] : set->blocks)
    if (block.length == set->sliceSize)
      state->blocks.push_back({paths[block.file], block.position, exponent});
  if (sidecar && engine_.File_Present(Sidecar_Path(base))) {
    const auto digests = Sidecar_Digests(files_, Sidecar_Path(base));
    for (auto& piece : state->pieces)
      if (const auto line = digests.find(piece.entry.name); line != digests.end())
        piece.sidecar = line->second;
  }

  std::vector<File> pieces(state->pieces.size());
  for (std::size_t at = 0; at < pieces.size(); ++at) {
    auto& piece = state->pieces[at];
    const auto found = files_.WhatIs(piece.path);
    // Every slice counts as bad until its hash agrees, so a piece that is missing, empty or not a
    // regular file, which is not opened below, stays bad throughout.
    piece.bad.assign(piece.entry.slices.size(), true);
    if (found.kind == PathEntry::Kind::Regular && found.length > 0)
      pieces[at] = files_.OpenRead(piece.path);
  }
  std::vector<char> disagrees(pieces.size());
  // Each call writes only to its own piece and its own element of `disagrees`, so no lock is
  // needed.
  Share_Out(workers_, pieces.size(), [&](std::size_t at) {
    if (!pieces[at]) return;
    auto& piece = state->pieces[at];
    std::vector<std::byte> buffer;
    piece.length = pieces[at]->Length();
    const auto hashes = Hash_Piece(*pieces[at], state->block, piece.entry.length,
                                   {false, !piece.sidecar.empty()}, buffer);
    for (std::size_t slice = 0; slice < hashes.slices.size(); ++slice)
      piece.bad[slice] = hashes.slices[slice] != piece.entry.slices[slice];
    disagrees[at] = static_cast<char>(!piece.sidecar.empty() && hashes.sha256 != piece.sidecar);
  });
  for (auto& piece : pieces)
    if (piece) piece->Close();

  // A damaged piece is listed once, as damaged, whatever the sidecar says. Disagreeing pieces are
  // those that match the recovery files but not their sidecar line, which no rebuilding from these
  // files would change. One block is needed for each bad slice: pieces with 2 and 1 bad slices
  // make `needed` 3.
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
  // The pieces were walked in the order of their ids, which is not that of their numbers.
  std::sort(check.damaged.begin(), check.damaged.end(),
            [](const auto& a, const auto& b) { return a.number < b.number; });
  std::sort(check.disagreeing.begin(), check.disagreeing.end());
  check.available = std::ssize(state->blocks);
  check.state = std::move(state);
  return check;
}

// Solves for the bad slices from the whole slices and as many recovery blocks, writes each damaged
// piece anew under a temporary name, reads it back, and only then commits. `check` must come from
// Check_Set, whose findings on good and bad slices are used as they are.
std::vector<std::string> Recovery::Repair_Set(const Recovery_Check& check) {
  if (!check.state || !check.Repairable())
    throw RunTimeError(failure::kInvalidCall, check.index + " cannot repair this set");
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
    // `slice` runs on across the pieces while `at` starts again in each. With pieces of 3 and 2
    // slices, where slice 1 of the first and slice 0 of the second are bad, the known slices get
    // logs 0, 2 and 4 and the unknown ones logs 1 and 3. Each list keeps step with its logs.
    for (std::size_t at = 0; at < state.pieces[piece].bad.size(); ++at, ++slice) {
      const bool bad = state.pieces[piece].bad[at];
      (bad ? unknown : known).push_back({piece, static_cast<std::int64_t>(at)});
      (bad ? unknownLogs : knownLogs).push_back(logs[slice]);
    }
  }
  const auto size = unknown.size();
  // This is the size of the `factors` table below, tested before it is allocated: 1000 bad and
  // 7000 known slices need 8,000,000 factors and pass, 1000 and 7500 need 8,500,000 and are
  // refused. At two bytes each the table stays within 16 MiB.
  if (size * (known.size() + size) > kMostFactors)
    throw RunTimeError(failure::kOverflow, std::to_string(size) + " slices to rebuild at once");

  // Slice j = sum over chosen blocks r of inverse[j][r] * (block r + the known slices' share of
  // it): a factor for every known slice and every chosen block.
  const auto chosen = Independent_Blocks(state, unknownLogs);
  // Can happen even with enough blocks by count, when some of them depend on others.
  if (chosen.size() < size)
    throw RunTimeError(failure::kDeviceIo,
                       "the recovery blocks of " + check.index + " cannot rebuild these slices");
  // Filled with one row for each chosen block and one column for each unknown slice, then inverted
  // in place. After that the roles are swapped: row j is an unknown slice and column r a block.
  std::vector<std::uint16_t> inverse(size * size);
  for (std::size_t r = 0; r < size; ++r)
    for (std::size_t j = 0; j < size; ++j)
      inverse[r * size + j] =
          gf16::Exp(std::uint64_t{unknownLogs[j]} * state.blocks[chosen[r]].exponent);
  gf16::Invert(inverse, size);
  // A row of `factors` makes one unknown slice; its columns are the known slices, then the chosen
  // blocks. `inputs` below must be filled in the same order, since Combine asks for factors by
  // input number.
  const auto width = known.size() + size;
  std::vector<std::uint16_t> factors(size * width);
  for (std::size_t i = 0; i < known.size(); ++i) {
    for (std::size_t r = 0; r < size; ++r) {
      const auto share = gf16::Exp(std::uint64_t{knownLogs[i]} * state.blocks[chosen[r]].exponent);
      // Taking a known slice's share out of a block is the same as adding it, as both are XOR
      // here, so no sign is needed.
      for (std::size_t j = 0; j < size; ++j)
        factors[j * width + i] ^= gf16::Multiply(inverse[j * size + r], share);
    }
  }
  for (std::size_t j = 0; j < size; ++j)
    for (std::size_t r = 0; r < size; ++r)
      factors[j * width + known.size() + r] = inverse[j * size + r];

  // Only pieces with a whole slice are opened, so a missing piece stays null. `inputs` holds bare
  // pointers to these files and the volumes, which therefore have to stay open until Combine is
  // done.
  std::vector<File> pieces(state.pieces.size());
  for (const auto& at : known)
    if (!pieces[at.piece]) pieces[at.piece] = files_.OpenRead(state.pieces[at.piece].path);
  std::map<std::string, File> volumes;
  for (const auto block : chosen)
    if (!volumes.contains(state.blocks[block].path))
      volumes[state.blocks[block].path] = files_.OpenRead(state.blocks[block].path);
  std::vector<Block_Input> inputs;
  for (const auto& at : known) {
    const auto& piece = state.pieces[at.piece];
    // A last slice may be short, and PAR2 counts the rest of it as zeros: with 1000 bytes in
    // blocks of 384, slice 2 starts at 768 and gives 232. A piece longer than described is not
    // read beyond its described end.
    const auto start = at.slice * state.block;
    inputs.push_back({pieces[at.piece].get(), start + 1,
                      std::min({state.block, piece.entry.length - start, piece.length - start})});
  }
  for (const auto block : chosen)
    inputs.push_back(
        {volumes[state.blocks[block].path].get(), state.blocks[block].position, state.block});

  Temporary_Files written(files_);
  std::vector<std::string> temporaries(state.pieces.size());
  for (std::size_t at = 0; at < state.pieces.size(); ++at) {
    const auto& piece = state.pieces[at];
    if (!piece.Damaged()) continue;
    temporaries[at] = written.Add(piece.path);
    File out = files_.OpenNew(temporaries[at]);
    // The slices that are whole come from the damaged piece itself.
    for (std::size_t s = 0; s < piece.bad.size(); ++s) {
      // A slice that is not bad is among the known ones, so its piece was opened above and
      // pieces[at] is not null here. The gaps left for bad slices are filled by the sink.
      const auto start = static_cast<std::int64_t>(s) * state.block;
      if (!piece.bad[s])
        files_.Copy(*pieces[at], start + 1, *out, start + 1,
                    std::min(state.block, piece.entry.length - start));
    }
    out->Close();
  }
  Piece_Sink sink(files_, state, unknown, temporaries);
  Block_Combiner combiner(workers_, gf16::Best_Kernel(), kStripMemory);
  combiner.Combine(
      inputs, size, state.block,
      [&](std::size_t output, std::size_t input) { return factors[output * width + input]; }, sink);
  // Closes the last temporary file before Check_Rebuilt opens it for reading.
  sink.Close();
  // The damaged pieces are let go before Commit puts the rebuilt files under their names; an open
  // file can stand in the way of that on Windows.
  pieces.clear();
  volumes.clear();
  Check_Rebuilt(files_, workers_, state, temporaries, check.index);
  // Until now the set's own pieces were only read, so a failure in the combining or the check
  // leaves them as they were. Commit has to stay after both.
  written.Flush();
  written.Commit();
  std::vector<std::string> rebuilt;
  // Check_Set sorted the damaged pieces by number, so these paths are in number order too.
  for (const auto& damaged : check.damaged) rebuilt.push_back(damaged.path);
  return rebuilt;
}

}  // namespace tovik
