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
    for (int number = 1; number <= count; ++number) {
      const auto path = Piece_Name(base, number);
      Append_Piece(path, target);
      if (deletePieces == 1) files_.Delete(path);
      Advance_Progress();
    }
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
  for (int number = 1; number <= count; ++number) {
    const auto path = Piece_Name(base, number);
    if (!File_Present(path)) throw RunTimeError(failure::kFileNotFound, path);
    if (files_.SameFile(path, merged))
      throw RunTimeError(failure::kPathFileAccess, merged + " is a piece of the set");
  }
}

void modSplit_Merge::Append_Piece(const std::string& piece, const std::string& merged) {
  File out = files_.OpenBinary(merged);
  File in = files_.OpenRead(piece);
  Copy_Bytes(*in, 1, *out, out->Length() + 1, in->Length());
  in->Close();
  out->Close();
}

}  // namespace tovik
