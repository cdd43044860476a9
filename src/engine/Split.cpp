// Split_File: one pass over the source, one piece file at a time.

#include <algorithm>

#include "BatchScript.h"
#include "Files.h"
#include "MessageBoxes.h"
#include "RunTimeError.h"
#include "modSplit_Merge.h"

namespace tovik {

struct modSplit_Merge::Split {
  const std::string& source;
  const std::string& target;
  std::int64_t size;
  int batch;
  File file = nullptr;  // the source, open and locked while the split runs
  FileIdentity read = {};
  std::int64_t length = 0;
  std::int64_t count = 0;
  std::int64_t next = 1;  // the piece to write; a retry after making the folder starts here
  bool openingPiece = false;
  std::string copyList = {};  // "name001.kVx"+"name002.kVx"+...
  std::vector<std::string> pieces = {};
};

void modSplit_Merge::Split_File(const std::string& source, const std::string& target,
                                std::int64_t size, int batch) {
  Split split{source, target, size, batch};
  splitDone_.reset();
  try {
    Open_Source(split);
    if (split.count > kMaxPieces) return Refuse_Count();
    Remove_Stale_Pieces(split);
    Write_Pieces(split);
  } catch (const RunTimeError& failure) {
    const bool targetMissing = failure.Number() == failure::kPathNotFound && split.openingPiece;
    if (!targetMissing || !Ask_To_Create_Target()) {
      Report("Splitting progress error encounter at: ", "Splitting file ERROR!", failure);
      blnSuccess = false;
      return;
    }
    // Once the user agreed, the split has no trap left: a failure from here on, making the
    // folder included, reaches the caller.
    files_.MakeFolder(target);
    Write_Pieces(split);
  }
}

void modSplit_Merge::Open_Source(Split& split) {
  // Read-only: a missing source must fail, not be created empty.
  split.file = files_.OpenRead(split.source);
  split.file->Lock();
  split.read = split.file->Identity();
  split.length = split.read.length;
  split.count = Piece_Count(split.length, split.size);
  Start_Progress(split.count);
}

// The window checks the count it showed, but the source may have grown since.
void modSplit_Merge::Refuse_Count() {
  boxes_.MsgBox("Error! SPLIT file number too large! Please check", "SPLIT number too large",
                Icon::Warning, Buttons::Ok);
  blnSuccess = false;
}

// Pieces of an earlier, longer set of the same name would be merged with this one.
void modSplit_Merge::Remove_Stale_Pieces(const Split& split) {
  const auto stem = split.target + Name_Of(split.source);
  for (auto number = split.count + 1; number <= kMaxPieces; ++number) {
    const auto path = Piece_Name(stem, number);
    if (File_Present(path)) files_.Delete(path);
  }
}

void modSplit_Merge::Write_Pieces(Split& split) {
  for (; split.next <= split.count; ++split.next) Write_Piece(split);
  Fill_Progress();
  const auto name = Name_Of(split.source);
  auto copyList = split.copyList.substr(0, split.copyList.size() - 1) + " \"" + name + '"';
  if (split.batch == 1) Write_Batch_Script(split, copyList);
  split.file->Close();
  splitDone_ = Split_Done{split.source, split.read, std::move(split.pieces)};
  blnSuccess = true;
}

void modSplit_Merge::Write_Piece(Split& split) {
  const auto name = Piece_Name(Name_Of(split.source), split.next);
  const auto path = split.target + name;
  // An old piece with content goes, so that the new one keeps none of its bytes.
  if (File_Present(path)) files_.Delete(path);
  split.openingPiece = true;
  File piece = files_.OpenReadWrite(path);
  split.openingPiece = false;
  const auto offset = (split.next - 1) * split.size;
  try {
    Copy_Bytes(*split.file, offset + 1, *piece, 1, std::min(split.size, split.length - offset));
    piece->Close();
  } catch (const RunTimeError&) {
    // A piece cut short would look like a complete last piece.
    piece.reset();
    files_.Delete(path);
    throw;
  }
  Advance_Progress();
  split.copyList += '"' + name + "\"+";
  split.pieces.push_back(path);
}

void modSplit_Merge::Delete_Source(const std::string& source) {
  if (!splitDone_ || splitDone_->source != source)
    throw RunTimeError(failure::kInvalidCall, source + " was not split");
  File file = files_.OpenRead(source);
  file->Lock();
  if (file->Identity() != splitDone_->read)
    throw RunTimeError(failure::kPathFileAccess,
                       source + " changed while it was split, so it is kept");
  for (const auto& piece : splitDone_->pieces) Flush_File(piece);
  files_.Delete(source);
  file->Close();
  splitDone_.reset();
}

bool modSplit_Merge::Ask_To_Create_Target() {
  return boxes_.MsgBox("Specify target path NOT found! Would you like to create it?",
                       "Target path NOT found!", Icon::Question, Buttons::YesNo) == Answer::Yes;
}

void modSplit_Merge::Write_Batch_Script(const Split& split, const std::string& copyList) {
  const auto script = split.target + Strip_Ext(Name_Of(split.source)) + ".bat";
  const auto lines = Batch_Script_Lines(Name_Of(split.source), copyList);
  // A source named like its script (run.bat split into its own folder) would be overwritten.
  if (files_.SameFile(script, split.source))
    throw RunTimeError(failure::kPathFileAccess, script + " is the file being split");
  File out = files_.OpenOutput(script);
  for (const auto& line : lines) out->PrintLine(line);
  out->Close();
  boxes_.MsgBox("You can click on the " + script + " to restore back your 'SPLITTED' file",
                "Batch Merging information", Icon::Information, Buttons::Ok);
}

void modSplit_Merge::Report(std::string_view lead, const std::string& title,
                            const RunTimeError& failure) {
  boxes_.MsgBox(std::string(lead) + failure.Source() + " " + failure.Description(), title,
                Icon::Warning, Buttons::Ok);
}

}  // namespace tovik
