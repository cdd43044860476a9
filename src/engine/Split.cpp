// Split_File: one pass over the source, one piece file at a time.

#include <algorithm>
#include <limits>
#include <span>

#include "BatchScript.h"
#include "Files.h"
#include "MessageBoxes.h"
#include "RunTimeError.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {
// Enough of an existing script to hold its first lines for any name a file system allows.
constexpr std::int64_t kScriptHead = 4096;
}  // namespace

struct modSplit_Merge::Split {
  const std::string& source;
  const std::string& target;
  std::int64_t size;
  int batch;
  File file = nullptr;  // the source, open while the split runs
  std::int64_t length = 0;
  std::int64_t count = 0;
  std::int64_t next = 1;  // the piece to write; a retry after making the folder starts here
  bool openingPiece = false;
};

void modSplit_Merge::Split_File(const std::string& source, const std::string& target,
                                std::int64_t size, int batch) {
  Split split{source, target, size, batch};
  try {
    Open_Source(split);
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
  split.length = split.file->Length();
  split.count = Piece_Count(split.length, split.size);
  if (split.count > std::numeric_limits<std::int16_t>::max())
    throw RunTimeError(failure::kOverflow, std::to_string(split.count) + " pieces");
  Start_Progress(split.count);
}

void modSplit_Merge::Write_Pieces(Split& split) {
  for (; split.next <= split.count; ++split.next) Write_Piece(split);
  Fill_Progress();
  if (split.batch == 1) Write_Batch_Script(split);
  split.file->Close();
  blnSuccess = true;
}

void modSplit_Merge::Write_Piece(Split& split) {
  const auto name = Piece_Name(Name_Of(split.source), split.next);
  const auto path = split.target + name;
  // An old piece with content goes, so that the new one keeps none of its bytes.
  if (File_Present(path)) files_.Delete(path);
  split.openingPiece = true;
  File piece = files_.OpenBinary(path);
  split.openingPiece = false;
  const auto offset = (split.next - 1) * split.size;
  Copy_Bytes(*split.file, offset + 1, *piece, 1, std::min(split.size, split.length - offset));
  piece->Close();
  Advance_Progress();
}

bool modSplit_Merge::Ask_To_Create_Target() {
  return boxes_.MsgBox("Specify target path NOT found! Would you like to create it?",
                       "Target path NOT found!", Icon::Question, Buttons::YesNo) == Answer::Yes;
}

void modSplit_Merge::Write_Batch_Script(const Split& split) {
  const auto name = Name_Of(split.source);
  const auto script = split.target + Strip_Ext(name) + ".bat";
  const auto lines = Batch_Script_Lines(name, split.count);
  // Written whole under this name first, so that a failure never leaves a part of a script
  // under the name a user runs.
  const auto temporary = script + ".tmp";
  Check_Script_Name(script, split.source);
  Check_Script_Name(temporary, split.source);
  try {
    File out = files_.OpenOutput(temporary);
    for (const auto& line : lines) out->PrintLine(line);
    out->Close();
    files_.Rename(temporary, script);
  } catch (const RunTimeError&) {
    Discard(temporary);
    throw;
  }
  boxes_.MsgBox("You can click on the " + script + " to restore back your 'SPLITTED' file",
                "Batch Merging information", Icon::Information, Buttons::Ok);
}

// A script replaces no file but an empty one or an earlier script of this program; above all
// not the source (run.bat split into its own folder).
void modSplit_Merge::Check_Script_Name(const std::string& path, const std::string& source) {
  if (files_.SameFile(path, source))
    throw RunTimeError(failure::kPathFileAccess, path + " is the file being split");
  if (!File_Present(path)) return;
  File existing = files_.OpenRead(path);
  std::string head(
      static_cast<std::size_t>(std::min<std::int64_t>(existing->Length(), kScriptHead)), '\0');
  existing->ReadAt(1, std::as_writable_bytes(std::span(head)));
  existing->Close();
  if (!Is_Batch_Script(head))
    throw RunTimeError(failure::kFileExists, path + " is not a batch script of this program");
}

// Removes what a failed write left. The failure that led here is the one to report; a file that
// cannot be removed as well stays without a second report.
void modSplit_Merge::Discard(const std::string& path) {
  try {
    files_.Delete(path);
  } catch (const RunTimeError&) {  // NOLINT(bugprone-empty-catch)
  }
}

void modSplit_Merge::Report(std::string_view lead, const std::string& title,
                            const RunTimeError& failure) {
  boxes_.MsgBox(std::string(lead) + failure.Source() + " " + failure.Description(), title,
                Icon::Warning, Buttons::Ok);
}

}  // namespace tovik
