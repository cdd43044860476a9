// Merge_Files: the pieces of a set appended in number order to one file.

#include <algorithm>
#include <utility>

#include "Checksums.h"
#include "Files.h"
#include "RunTimeError.h"
#include "modSplit_Merge.h"

namespace tovik {

void modSplit_Merge::Merge_Files(const std::string& piece, const std::string& merged, int count,
                                 int deletePieces) {
  try {
    const auto base = Base_Path(piece);
    const auto target = merged.empty() ? base : merged;
    Start_Progress(count);
    Refuse_Faults(base, target, count);
    // A sidecar that Check_Set found whole for this very set is not read a second time.
    if (std::exchange(sidecarPassed_, {}) != Piece_Name(base, count)) Check_Sidecar(base, count);
    // One open of the merged file for the whole set: where extents are cloned, reopening and
    // closing it for every piece cost more than the copies. It is appended to, never emptied,
    // and stays locked until the pieces are deleted.
    const bool created = !files_.Exists(target);
    File out = files_.OpenReadWrite(target);
    out->Lock();
    Append_Pieces(base, count, target, *out, created);
    if (deletePieces == 1) {
      // Only a merged file that survives a power cut may stand in for the pieces.
      out->Flush();
      for (int number = 1; number <= count; ++number) files_.Delete(Piece_Name(base, number));
    }
    out->Close();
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
    Refuse_Faults(base, merged.empty() ? base : merged, count);
    Check_Sidecar(base, count);
    return true;
  } catch (const RunTimeError& failure) {
    Report("Merging progress error encounter at: ", "Merging file ERROR!", failure);
    blnSuccess = false;
    return false;
  }
}

std::vector<std::int64_t> modSplit_Merge::Piece_Lengths(const std::string& piece,
                                                        std::int64_t count) const {
  const auto base = Base_Path(piece);
  std::vector<std::int64_t> lengths;
  lengths.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  for (std::int64_t number = 1; number <= count; ++number)
    lengths.push_back(files_.WhatIs(Piece_Name(base, number)).length);
  return lengths;
}

std::vector<modSplit_Merge::Piece_Fault> modSplit_Merge::Set_Faults(const std::string& piece,
                                                                    std::int64_t count) const {
  return Faults_Of(Piece_Lengths(piece, std::max<std::int64_t>(count, 1)));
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

RunTimeError modSplit_Merge::Fault_Failure(const std::string& base, std::int64_t count,
                                           const Piece_Fault& fault) const {
  const auto path = Piece_Name(base, fault.number);
  if (fault.length == 0) return RunTimeError(failure::kFileNotFound, path);
  const auto first = files_.LengthOf(Piece_Name(base, 1));
  const auto rule =
      fault.number < count ? "every piece but the last holds " : "the last piece holds at most ";
  return RunTimeError(failure::kBadRecordLength, path + " holds " + std::to_string(fault.length) +
                                                     " bytes; " + rule + std::to_string(first) +
                                                     ", as piece 001 does");
}

// Before anything is written or deleted: a gap or a piece of the wrong length would give a
// merged file that is not the source, and a merged file that is itself a piece would be appended
// to itself.
void modSplit_Merge::Refuse_Faults(const std::string& base, const std::string& merged,
                                   int count) const {
  const auto faults = Set_Faults(Piece_Name(base, 1), count);
  if (!faults.empty()) throw Fault_Failure(base, count, faults.front());
  // Only a merged file with bytes can be a piece that counts as present.
  if (!File_Present(merged)) return;
  for (int number = 1; number <= count; ++number) {
    if (files_.SameFile(Piece_Name(base, number), merged))
      throw RunTimeError(failure::kPathFileAccess, merged + " is a piece of the set");
  }
}

// Before anything is written: every piece, and the pieces joined, must match the sidecar.
void modSplit_Merge::Check_Sidecar(const std::string& base, int count) {
  sidecarPassed_.clear();
  if (!blnCheckSidecar || !File_Present(Sidecar_Path(base))) return;
  const auto faults = Sidecar_Faults(files_, base, Name_Of(base), count, rules_);
  if (!faults.empty()) throw RunTimeError(faults.front().number, faults.front().Text());
  sidecarPassed_ = Piece_Name(base, count);
}

void modSplit_Merge::Append_Pieces(const std::string& base, int count, const std::string& merged,
                                   OpenFile& out, bool created) {
  const auto start = out.Length();
  try {
    auto end = start + 1;
    for (int number = 1; number <= count; ++number) {
      end = Append_Piece(Piece_Name(base, number), out, end);
      Advance_Progress();
    }
  } catch (const RunTimeError&) {
    // A merged file that lacks a piece must not look finished.
    if (created)
      files_.Delete(merged);
    else
      out.CutTo(start);
    throw;
  }
}

void modSplit_Merge::Delete_Merged(const std::string& merged) {
  if (!File_Present(merged)) return;
  File old = files_.OpenRead(merged);
  old->Lock();
  files_.Delete(merged);
  old->Close();
}

modSplit_Merge::Merged_Check modSplit_Merge::Clear_Merged(const std::string& piece,
                                                          const std::string& merged, int count,
                                                          bool replace) {
  const auto found = files_.WhatIs(merged);
  if (found.kind == PathEntry::Kind::Absent) return Merged_Check::Clear;
  // The set is looked at before the old merged file goes: a set that cannot be merged leaves it.
  if (!Check_Set(piece, merged, count)) return Merged_Check::Set_Refused;
  if (found.kind == PathEntry::Kind::Folder) return Merged_Check::Is_A_Folder;
  if (found.length == 0) return Merged_Check::Clear;
  if (!replace) return Merged_Check::Kept;
  Delete_Merged(merged);
  return Merged_Check::Clear;
}

std::int64_t modSplit_Merge::Append_Piece(const std::string& piece, OpenFile& merged,
                                          std::int64_t position) {
  File in = files_.OpenRead(piece);
  const auto length = in->Length();
  Copy_Bytes(*in, 1, merged, position, length);
  in->Close();
  return position + length;
}

void modSplit_Merge::Flush_File(const std::string& path) {
  File file = files_.OpenRead(path);
  file->Flush();
  file->Close();
}

}  // namespace tovik
