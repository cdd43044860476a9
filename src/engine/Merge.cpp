// Merge_Files: the pieces of a set appended in number order to one file.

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
    Check_Set(base, target, count);
    // One open of the merged file for the whole set: where extents are cloned, reopening and
    // closing it for every piece cost more than the copies. It is appended to, never emptied.
    File out = files_.OpenReadWrite(target);
    auto end = out->Length() + 1;
    for (int number = 1; number <= count; ++number) {
      const auto path = Piece_Name(base, number);
      end = Append_Piece(path, *out, end);
      if (deletePieces == 1) files_.Delete(path);
      Advance_Progress();
    }
    out->Close();
    Fill_Progress();
    blnSuccess = true;
  } catch (const RunTimeError& failure) {
    Report("Merging progress error encounter at: ", "Merging file ERROR!", failure);
    blnSuccess = false;
  }
}

// Before anything is written or deleted: a gap would give a merged file that lacks a piece, and
// a merged file that is itself a piece would be appended to itself.
void modSplit_Merge::Check_Set(const std::string& base, const std::string& merged, int count) {
  // Only a merged file with bytes can be a piece that counts as present.
  const bool mergedPresent = File_Present(merged);
  for (int number = 1; number <= count; ++number) {
    const auto path = Piece_Name(base, number);
    if (!File_Present(path)) throw RunTimeError(failure::kFileNotFound, path);
    if (mergedPresent && files_.SameFile(path, merged))
      throw RunTimeError(failure::kPathFileAccess, merged + " is a piece of the set");
  }
}

std::int64_t modSplit_Merge::Append_Piece(const std::string& piece, OpenFile& merged,
                                          std::int64_t position) {
  File in = files_.OpenRead(piece);
  const auto length = in->Length();
  Copy_Bytes(*in, 1, merged, position, length);
  in->Close();
  return position + length;
}

}  // namespace tovik
