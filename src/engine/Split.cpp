// Split_File: one pass over the source, one piece file at a time.

#include <algorithm>
#include <optional>
#include <span>
#include <vector>

#include "BatchScript.h"
#include "Checksums.h"
#include "Files.h"
#include "MessageBoxes.h"
#include "Path_Rules.h"
#include "ProgressBar.h"
#include "RunTimeError.h"
#include "SplitState.h"
#include "TemporaryFiles.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {
// Enough of an existing script to hold its first lines for any name a file system allows.
constexpr std::int64_t kScriptHead = 4096;
}  // namespace

modSplit_Merge::Split_Plan modSplit_Merge::Plan_Split(const std::string& source,
                                                      const std::string& target,
                                                      std::int64_t size) const {
  using Kind = PathEntry::Kind;
  const auto read = files_.WhatIs(source);
  if (read.kind == Kind::Absent) return {Split_Fault::No_Source};
  if (read.kind != Kind::Regular) return {Split_Fault::Not_A_File};
  if (read.length == 0) return {Split_Fault::Empty_Source};
  // Every piece's name differs from the first only in its number, which no rule looks at.
  if (!rules_.CanHold(Piece_Name(Name_Of(source), 1))) return {Split_Fault::Unholdable_Name};
  const auto count = Piece_Count(read.length, size);
  if (count > kMaxPieces) return {Split_Fault::Too_Many_Pieces, read.length, count, size};
  // Looked at without its trailing separator: the system sees nothing through "file/", where
  // "file" is a file standing in the folder's place.
  const auto folder = files_.WhatIs(Folder_Of(target)).kind;
  const bool fits = folder == Kind::Folder || folder == Kind::Absent;
  return {fits ? Split_Fault::None : Split_Fault::Not_A_Folder, read.length, count, size};
}

modSplit_Merge::Split_Plan modSplit_Merge::Plan_Split_Into(const std::string& source,
                                                           const std::string& target,
                                                           std::int64_t count) const {
  const auto length = files_.WhatIs(source).length;
  // Rounded up, as a count of pieces is: the same division. A source without bytes is refused by
  // Plan_Split whatever the size.
  return Plan_Split(source, target, length > 0 ? Piece_Count(length, count) : 1);
}

void modSplit_Merge::Split_File(const std::string& source, const std::string& target,
                                std::int64_t size, int batch) {
  const Split_Job job{source, target, size, batch};
  Split_Set(job, List_Set(target + Name_Of(source)));
}

std::optional<modSplit_Merge::Split_Done> modSplit_Merge::Split_Set(const Split_Job& job,
                                                                    const Set_Listing& listing) {
  Split split{job, listing};
  if (job.sidecar) split.hashes.emplace();
  try {
    Open_Source(split);
    if (split.count > kMaxPieces) {
      Refuse_Count();
      return std::nullopt;
    }
    Refuse_Links(split);
    if (job.follower != nullptr) job.follower->Opened(*split.file);
    Write_Pieces(split);
  } catch (const RunTimeError& failure) {
    const bool targetMissing = failure.Number() == failure::kPathNotFound && split.openingPiece;
    if (!targetMissing || !Ask_To_Create_Target()) {
      Report_Split_Failure(failure);
      return std::nullopt;
    }
    // Once the user agreed, the split has no trap left: a failure from here on, making the
    // folder included, reaches the caller.
    Make_Folders(job.target);
    Write_Pieces(split);
  }
  return Done_Of(split);
}

modSplit_Merge::Split_Done modSplit_Merge::Done_Of(Split& split) {
  return {split.job.source, split.job.target,        split.read,
          split.job.size,   std::move(split.pieces), std::move(split.companions)};
}

void modSplit_Merge::Report_Split_Failure(const RunTimeError& failure) {
  Report("Splitting progress error encounter at: ", "Splitting file ERROR!", failure);
  blnSuccess = false;
}

void modSplit_Merge::Open_Source(Split& split) {
  // Read-only: a missing source must fail, not be created empty.
  split.file = files_.OpenRead(split.job.source);
  split.file->Lock();
  split.read = split.file->Identity();
  split.length = split.read.length;
  split.count = Piece_Count(split.length, split.job.size);
  Start_Progress(split.count);
  bar_.Expect(split.length, split.job.size, split.count);
}

// The window checks the count it showed, but the source may have grown since.
void modSplit_Merge::Refuse_Count() {
  boxes_.MsgBox("Error! SPLIT file number too large! Please check", "SPLIT number too large",
                Icon::Warning, Buttons::Ok);
  blnSuccess = false;
}

// Opened, a link would have the piece written wherever it leads, outside the target folder.
// Only the pieces listed can be links, and the listing tells of most what they are.
void modSplit_Merge::Refuse_Links(const Split& split) {
  using Kind = FolderEntry::Kind;
  for (const auto number : split.listing.Numbers()) {
    if (number > split.count) break;
    for (const auto& entry : split.listing.Piece_Entries(number)) {
      if (entry.name != Piece_Name(split.Name(), number)) continue;
      const auto path = split.listing.Path_Of(entry.name);
      if (entry.kind == Kind::Link || (entry.kind == Kind::Unknown && files_.IsLink(path)))
        throw RunTimeError(failure::kPathFileAccess, path + " is a symbolic link");
    }
  }
}

// The target and every folder above it that is missing, from the outermost in.
void modSplit_Merge::Make_Folders(const std::string& target) {
  std::vector<std::string> missing;
  auto folder = target;
  while (!folder.empty() && rules_.separators.find(folder.back()) != std::string_view::npos &&
         folder.size() > rules_.RootLength(folder))
    folder.pop_back();
  for (; folder.size() > rules_.RootLength(folder) &&
         files_.WhatIs(folder).kind == PathEntry::Kind::Absent;
       folder = Folder_Of(folder))
    missing.push_back(folder);
  std::reverse(missing.begin(), missing.end());
  for (const auto& level : missing) files_.MakeFolder(level);
}

void modSplit_Merge::Write_Pieces(Split& split) {
  Write_Set(split, [&] {
    for (; split.next <= split.count; ++split.next) Write_Piece(split);
  });
}

void modSplit_Merge::Write_Set(Split& split, const std::function<void()>& write) {
  try {
    if (!split.flushing) split.flushing.emplace(kFlushWorkers, kFlushWaiting);
    write();
    if (split.job.follower != nullptr) split.job.follower->All_Written(split.count);
    // A write that fails only when the disk writes it back is reported before the split is.
    split.flushing->Finish();
    files_.FlushFolder(split.job.target);
  } catch (const RunTimeError&) {
    // Whole pieces left behind would merge, alone or with the rest of an older set, into a part
    // of the source that looks complete; an unflushed one may not be whole on disk.
    split.flushing.reset();
    if (split.touched) Remove_Pieces(split, 1, true);
    throw;
  }
  // Only once the new set is complete: pieces above its count belong to an earlier, longer set
  // and would be merged with it.
  Remove_Pieces(split, split.count + 1, false);
  Fill_Progress();
  const auto name = split.Name();
  if (split.hashes)
    Write_Sidecar(split);
  else
    Drop_Old(split, Sidecar_Path(name), Sidecar_Test(name));
  if (split.job.batch == 1)
    Write_Batch_Script(split);
  else
    Drop_Old(split, Strip_Ext(name) + ".bat", Script_Test(name));
  split.file->Close();
  blnSuccess = true;
}

File modSplit_Merge::Open_Piece(Split& split, const std::string& path) {
  // An old piece with content goes, so that the new one keeps none of its bytes, and so does the
  // piece under any other spelling of its extension, which would make the set ambiguous.
  for (const auto& old : split.listing.Piece_Files(split.next)) {
    if (old == path && !File_Present(old)) continue;
    files_.Delete(old);
    split.touched = true;
  }
  split.openingPiece = true;
  File piece = files_.OpenReadWrite(path);
  split.openingPiece = false;
  split.touched = true;
  return piece;
}

void modSplit_Merge::Write_Piece(Split& split) {
  const auto path = Piece_Name(split.job.target + split.Name(), split.next);
  File piece = Open_Piece(split, path);
  const auto offset = (split.next - 1) * split.job.size;
  try {
    Copy_Bytes(*split.file, offset + 1, *piece, 1, std::min(split.job.size, split.length - offset),
               split.hashes ? &*split.hashes : nullptr, Then::Flushed);
  } catch (const RunTimeError&) {
    // A piece cut short would look like a complete last piece.
    piece.reset();
    Discard(path);
    throw;
  }
  if (split.hashes) split.hashes->End_Piece();
  if (split.job.follower != nullptr)
    split.job.follower->Piece_Written(split.next, piece->Identity());
  Advance_Progress();
  split.pieces.push_back(path);
  split.flushing->Add(std::move(piece));
}

// Removes the pieces of the source's name from number `from` up, under every spelling. What
// cannot be removed after a failure stays without a second report; a stale piece that cannot be
// removed otherwise fails the split, since the set would merge with it.
// The pieces there are those listed before the split and those it wrote.
void modSplit_Merge::Remove_Pieces(const Split& split, std::int64_t from, bool afterFailure) {
  std::vector<std::string> paths;
  if (afterFailure) paths = split.pieces;
  for (const auto number : split.listing.Numbers()) {
    if (number < from) continue;
    for (auto& path : split.listing.Piece_Files(number))
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  }
  for (const auto& path : paths) {
    if (!File_Present(path)) continue;
    if (afterFailure)
      Discard(path);
    else
      files_.Delete(path);
  }
}

// The split flushed the pieces, and the folder's record of their names, before it was done.
void modSplit_Merge::Delete_Source(const Split_Done& done) {
  Check_Interrupt();
  // Looked at only now: the flush takes long enough for another file to be given the name.
  File file = files_.OpenRead(done.source);
  file->Lock();
  if (file->Identity() != done.read)
    throw RunTimeError(failure::kPathFileAccess,
                       done.source + " changed while it was split, so it is kept");
  files_.Delete(done.source);
  file->Close();
}

// The sidecar lists the pieces in order, then the whole file, the last line that sha256sum -c
// checks once the pieces are joined.
void modSplit_Merge::Write_Sidecar(Split& split) {
  const auto name = split.Name();
  auto digests = split.hashes->Finish();
  std::vector<Sidecar_Line> lines;
  for (auto& digest : digests.pieces)
    lines.push_back({std::move(digest), Piece_Name(name, std::ssize(lines) + 1)});
  lines.push_back({std::move(digests.whole), name});
  const auto text = Sidecar_Text(lines);
  const auto path = Sidecar_Path(split.job.target + name);
  Write_Own_File(path, split.job.source, Sidecar_Test(name),
                 [&](OpenFile& out) { out.WriteAt(1, std::as_bytes(std::span(text))); });
  split.companions.push_back(path);
}

// A sidecar or a script of an earlier split of this name, which this split does not write again,
// describes pieces that it has replaced; left in place, it would make every merge of the new set
// refuse. Any other file of its name stays: a checksum of the source alone, which still holds for
// the pieces joined, another source's script.
void modSplit_Merge::Drop_Old(const Split& split, const std::string& name, const Own_Test& own) {
  const auto listed = split.listing.Find(name);
  if (!listed) return;
  const auto path = split.listing.Path_Of(listed->name);
  if (Is_Own(path, own)) files_.Delete(path);
}

bool modSplit_Merge::Ask_To_Create_Target() {
  return boxes_.MsgBox("Specify target path NOT found! Would you like to create it?",
                       "Target path NOT found!", Icon::Question, Buttons::YesNo) == Answer::Yes;
}

void modSplit_Merge::Write_Batch_Script(Split& split) {
  const auto name = split.Name();
  const auto script = split.job.target + Strip_Ext(name) + ".bat";
  const auto lines = Batch_Script_Lines(name, split.length, split.job.size);
  Write_Own_File(script, split.job.source, Script_Test(name), [&](OpenFile& out) {
    for (const auto& line : lines) out.PrintLine(line);
  });
  split.companions.push_back(script);
  boxes_.MsgBox("You can click on the " + script + " to restore back your 'SPLITTED' file",
                "Batch Merging information", Icon::Information, Buttons::Ok);
}

// A script replaces no file but an empty one or an earlier script of this program for the same
// source (movie.avi and movie.mkv both name theirs movie.bat).
modSplit_Merge::Own_Test modSplit_Merge::Script_Test(const std::string& source) {
  return {kScriptHead, [source](std::string_view head) { return Is_Batch_Script(head, source); },
          "is not a batch script of this program for " + source};
}

modSplit_Merge::Own_Test modSplit_Merge::Sidecar_Test(const std::string& source) const {
  return {kLongestSidecar + 1,
          [source, this](std::string_view head) { return Is_Own_Sidecar(head, source, rules_); },
          "is not a checksum file of this program"};
}

// Written whole under a temporary name first and flushed, so that a failure or a power cut never
// leaves a part of the file under the name a user runs or checks, nor takes an earlier one away.
void modSplit_Merge::Write_Own_File(const std::string& path, const std::string& source,
                                    const Own_Test& own,
                                    const std::function<void(OpenFile&)>& write) {
  Temporary_Files written(files_, Folder_With_Separator(path), std::string(kTemporary));
  Check_Own(path, source, own);
  Check_Own(written.Temporary_Name(path), source, own);
  write(written.Create(path));
  written.Flush();
  written.Commit();
}

// A file is replaced only when it is empty or one of this program's of that kind; never the
// source (run.bat split into its own folder).
void modSplit_Merge::Check_Own(const std::string& path, const std::string& source,
                               const Own_Test& own) {
  if (files_.SameFile(path, source))
    throw RunTimeError(failure::kPathFileAccess, path + " is the file being split");
  if (File_Present(path) && !Is_Own(path, own))
    throw RunTimeError(failure::kFileExists, path + " " + own.refusal);
}

bool modSplit_Merge::Is_Own(const std::string& path, const Own_Test& own) {
  if (!File_Present(path)) return false;
  File existing = files_.OpenRead(path);
  std::string head(static_cast<std::size_t>(std::min<std::int64_t>(existing->Length(), own.head)),
                   '\0');
  existing->ReadAt(1, std::as_writable_bytes(std::span(head)));
  existing->Close();
  return own.is_own(head);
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
                            const RunTimeError& failure, const std::string& more) {
  boxes_.MsgBox(std::string(lead) + failure.Source() + " " + failure.Description() + more, title,
                Icon::Warning, Buttons::Ok);
}

}  // namespace tovik
