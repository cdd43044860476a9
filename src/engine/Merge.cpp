// Merge_Files: the pieces of a set joined in number order into one file, which takes its name
// only when complete.

#include <algorithm>
#include <span>
#include <utility>

#include "Checksums.h"
#include "Files.h"
#include "RunTimeError.h"
#include "TemporaryFiles.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

// Beside the merged file, the name it is written under until it is complete: a name that says
// so, and the one a later merge looks for when a killed one left it.
constexpr std::string_view kIncomplete = ".incomplete";

// The lengths of checked pieces, in number order.
template <typename Pieces>
std::vector<std::int64_t> Lengths_Of(const Pieces& pieces) {
  std::vector<std::int64_t> lengths;
  lengths.reserve(pieces.size());
  for (const auto& piece : pieces) lengths.push_back(piece.identity.length);
  return lengths;
}

}  // namespace

RunTimeError modSplit_Merge::Changed(const std::string& piece) {
  return RunTimeError(failure::kPathFileAccess, piece + " changed since the set was checked");
}

void modSplit_Merge::Merge_Files(const std::string& piece, const std::string& merged, int count,
                                 int deletePieces) {
  try {
    const auto base = Base_Path(piece);
    const auto target = merged.empty() ? base : merged;
    Start_Progress(count);
    const auto pieces = Checked_Pieces(base, target, count);
    const auto sidecar = Checked_Sidecar(base, pieces);
    // Held from here until the new file is about to take its name, so that no other split or
    // merge works on it meanwhile.
    Write_Merged(target, pieces, sidecar, Hold_Merged(target));
    if (deletePieces == 1) Delete_Pieces(pieces);
    Fill_Progress();
    blnSuccess = true;
  } catch (const RunTimeError& failure) {
    Report("Merging progress error encounter at: ", "Merging file ERROR!", failure);
    blnSuccess = false;
  }
}

bool modSplit_Merge::Check_Set(const std::string& piece, const std::string& merged, int count) {
  try {
    const auto base = Base_Path(piece);
    Checked_Sidecar(base, Checked_Pieces(base, merged.empty() ? base : merged, count));
    return true;
  } catch (const RunTimeError& failure) {
    Report("Merging progress error encounter at: ", "Merging file ERROR!", failure);
    blnSuccess = false;
    return false;
  }
}

std::vector<std::int64_t> modSplit_Merge::Piece_Lengths(const std::string& piece,
                                                        std::int64_t count) const {
  return Lengths_Of(Piece_Identities(Base_Path(piece), count));
}

std::vector<modSplit_Merge::Piece_Fault> modSplit_Merge::Faults_Of(
    const std::vector<std::int64_t>& lengths) {
  const auto count = std::ssize(lengths);
  std::vector<Piece_Fault> faults;
  const auto first = lengths.front();
  if (first == 0) faults.push_back({1, 0});
  for (std::int64_t number = 2; number <= count; ++number) {
    const auto length = lengths[static_cast<std::size_t>(number - 1)];
    const bool wrong = number < count ? length != first : length > first;
    if (length == 0 || (first != 0 && wrong)) faults.push_back({number, length});
  }
  return faults;
}

std::vector<modSplit_Merge::Checked_Piece> modSplit_Merge::Piece_Identities(
    std::string_view base, std::int64_t count) const {
  std::vector<Checked_Piece> pieces;
  pieces.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  for (std::int64_t number = 1; number <= count; ++number) {
    auto path = Piece_Path(base, number);
    const auto identity = Identity_Of(path);
    pieces.push_back({std::move(path), identity});
  }
  return pieces;
}

// Before anything is written: a gap or a piece of the wrong length would give a merged file that
// is not the source, and a merged file that is itself a piece would be read while it is replaced.
std::vector<modSplit_Merge::Checked_Piece> modSplit_Merge::Checked_Pieces(const std::string& base,
                                                                          const std::string& merged,
                                                                          int count) const {
  auto pieces = Piece_Identities(base, std::max(count, 1));
  const auto faults = Faults_Of(Lengths_Of(pieces));
  if (!faults.empty()) throw Fault_Failure(pieces, faults.front());
  // Only a merged file with bytes can be a piece that counts as present.
  if (File_Present(merged)) {
    for (const auto& piece : pieces)
      if (files_.SameFile(piece.path, merged))
        throw RunTimeError(failure::kPathFileAccess, merged + " is a piece of the set");
  }
  return pieces;
}

RunTimeError modSplit_Merge::Fault_Failure(const std::vector<Checked_Piece>& pieces,
                                           const Piece_Fault& fault) const {
  const auto& path = pieces[static_cast<std::size_t>(fault.number - 1)].path;
  if (fault.length == 0) return RunTimeError(failure::kFileNotFound, path);
  const auto rule = fault.number < std::ssize(pieces) ? "every piece but the last holds "
                                                      : "the last piece holds at most ";
  return RunTimeError(failure::kBadRecordLength,
                      path + " holds " + std::to_string(fault.length) + " bytes; " + rule +
                          std::to_string(pieces.front().identity.length) + ", as piece 001 does");
}

// The sidecar beside the set, when the merge checks one: read whole, and everything its lines
// tell of the set without reading a piece is checked before anything is written. The digests are
// compared as the pieces are copied.
std::optional<Sidecar_Check> modSplit_Merge::Checked_Sidecar(
    const std::string& base, const std::vector<Checked_Piece>& pieces) const {
  const auto path = Sidecar_Path(base);
  if (!blnCheckSidecar || !Sidecar_Present(files_, path)) return std::nullopt;
  Sidecar_Check check(files_, path, Name_Of(base), rules_);
  const auto count = std::ssize(pieces);
  if (check.Last(count) > count) {
    const auto missing = Missing_Piece(Piece_Path(base, count + 1));
    throw RunTimeError(missing.number, missing.Text());
  }
  for (std::int64_t number = 1; number <= count; ++number) {
    if (auto fault = check.Unlisted(number, pieces[static_cast<std::size_t>(number - 1)].path))
      throw RunTimeError(fault->number, fault->Text());
  }
  if (auto fault = check.No_Whole_Line()) throw RunTimeError(fault->number, fault->Text());
  return check;
}

void modSplit_Merge::Check_Merged(const std::string& merged) { Hold_Merged(merged); }

// What is under the merged file's name is replaced only by a whole merged file, and never while
// another operation holds it; a folder or a device is not replaced at all.
File modSplit_Merge::Hold_Merged(const std::string& merged) {
  const auto found = files_.WhatIs(merged);
  if (found.kind == PathEntry::Kind::Absent) return nullptr;
  if (found.kind != PathEntry::Kind::Regular) throw RunTimeError(failure::kPathFileAccess, merged);
  File old = files_.OpenRead(merged);
  old->Lock();
  return old;
}

modSplit_Merge::Merged_Check modSplit_Merge::Clear_Merged(const std::string& piece,
                                                          const std::string& merged, int count,
                                                          bool replace) {
  const auto found = files_.WhatIs(merged);
  if (found.kind == PathEntry::Kind::Absent) return Merged_Check::Clear;
  // The set is looked at first: a set that cannot be merged is the reason to give.
  if (!Check_Set(piece, merged, count)) return Merged_Check::Set_Refused;
  if (found.kind == PathEntry::Kind::Folder) return Merged_Check::Is_A_Folder;
  if (found.length == 0) return Merged_Check::Clear;
  if (!replace) return Merged_Check::Kept;
  Check_Merged(merged);
  return Merged_Check::Clear;
}

// The merged file is written whole under its incomplete name, matched against the sidecar,
// flushed, and only then given its name, so that neither a failure nor a killed or interrupted
// merge leaves a part of it under that name, and an old file of that name stays until then.
void modSplit_Merge::Write_Merged(const std::string& merged,
                                  const std::vector<Checked_Piece>& pieces,
                                  const std::optional<Sidecar_Check>& sidecar, File old) {
  // A missing folder is the merged file's, and named so.
  const auto folder = Folder_With_Separator(merged);
  if (files_.WhatIs(folder).kind != PathEntry::Kind::Folder)
    throw RunTimeError(failure::kPathNotFound, merged);
  Temporary_Files written(files_, folder, std::string(kIncomplete));
  Append_Pieces(pieces, sidecar, written.Create(merged));
  written.Flush([this] { Check_Interrupt(); });
  // Windows renames over no file that is open, this merge's own hold included.
  if (old) old->Close();
  written.Commit();
}

// Each piece is copied from a file that is the one the check saw, unchanged before and after the
// copy; with a sidecar, its bytes are hashed as they are copied, and the digests are compared
// once the hashes have caught up with the copy.
void modSplit_Merge::Append_Pieces(const std::vector<Checked_Piece>& pieces,
                                   const std::optional<Sidecar_Check>& sidecar, OpenFile& out) {
  std::optional<Set_Hashes> hashes;
  if (sidecar) hashes.emplace();
  std::int64_t position = 1;
  for (const auto& piece : pieces) {
    File in = files_.OpenRead(piece.path);
    if (in->Identity() != piece.identity) throw Changed(piece.path);
    Copy_Bytes(*in, 1, out, position, piece.identity.length, hashes ? &*hashes : nullptr,
               Then::Flushed);
    if (in->Identity() != piece.identity) throw Changed(piece.path);
    in->Close();
    if (hashes) hashes->End_Piece();
    position += piece.identity.length;
    Advance_Progress();
  }
  if (!sidecar) return;
  const auto digests = hashes->Finish();
  for (std::int64_t number = 1; number <= std::ssize(pieces); ++number) {
    const auto at = static_cast<std::size_t>(number - 1);
    if (auto fault = sidecar->Piece_Fault(number, pieces[at].path, digests.pieces[at]))
      throw RunTimeError(fault->number, fault->Text());
  }
  if (auto fault = sidecar->Whole_Fault(digests.whole))
    throw RunTimeError(fault->number, fault->Text());
}

// Pieces are deleted after the merged file is complete and on disk, and only those that are
// still the files copied: a piece written to since holds what the merged file does not.
void modSplit_Merge::Delete_Pieces(const std::vector<Checked_Piece>& pieces) {
  for (const auto& piece : pieces) {
    if (Identity_Of(piece.path) != piece.identity)
      throw RunTimeError(failure::kPathFileAccess,
                         piece.path + " changed after it was merged, so it is kept");
    files_.Delete(piece.path);
  }
}

std::vector<Sidecar_Fault> modSplit_Merge::Verify_Set(const std::string& piece,
                                                      std::int64_t count) const {
  const auto base = Base_Path(piece);
  const Sidecar_Check check(files_, Sidecar_Path(base), Name_Of(base), rules_);
  return Sidecar_Faults(files_, check, count,
                        [&](std::int64_t number) { return Piece_Path(base, number); });
}

FileIdentity modSplit_Merge::Identity_Of(const std::string& path) const {
  if (files_.WhatIs(path).kind != PathEntry::Kind::Regular) return {};
  File file = files_.OpenRead(path);
  const auto identity = file->Identity();
  file->Close();
  return identity;
}

void modSplit_Merge::Flush_File(const std::string& path) {
  File file = files_.OpenRead(path);
  file->Flush();
  file->Close();
}

}  // namespace tovik
