// Merge_Files: the pieces of a set joined in number order into one file, which takes its name
// only when complete.

#include <algorithm>
#include <span>
#include <utility>

#include "Checksums.h"
#include "Crc32.h"
#include "CrcFile.h"
#include "Files.h"
#include "MessageBoxes.h"
#include "ProgressBar.h"
#include "RunTimeError.h"
#include "TemporaryFiles.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

// Beside the merged file, the name it is written under until it is complete: a name that says
// so, and the one a later merge looks for when a killed one left it.
constexpr std::string_view kIncomplete = ".incomplete";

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
    const auto found = files_.WhatIs(target);
    auto set = Check_Set(List_Set(base), target, found, count, true);
    // Held from here until the new file is about to take its name, so that no other split or
    // merge works on it meanwhile.
    Write_Merged(std::move(set), target, Hold_Merged(target, found), deletePieces);
    blnSuccess = true;
  } catch (const RunTimeError& failure) {
    Report_Merge_Failure(failure);
  }
}

void modSplit_Merge::Report_Merge_Failure(const RunTimeError& failure, const std::string& more) {
  Report("Merging progress error encounter at: ", "Merging file ERROR!", failure, more);
  blnSuccess = false;
}

std::vector<std::int64_t> modSplit_Merge::Lengths_Of(const std::vector<Checked_Piece>& pieces) {
  std::vector<std::int64_t> lengths;
  lengths.reserve(pieces.size());
  for (const auto& piece : pieces) lengths.push_back(piece.identity.length);
  return lengths;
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
    const Set_Listing& listing, std::int64_t count, bool keep) const {
  std::vector<Checked_Piece> pieces;
  pieces.reserve(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  const auto limit = keep ? files_.KeepOpenLimit() : 0;
  for (std::int64_t number = 1; number <= count; ++number)
    pieces.push_back(Look_At_Piece(listing, number, pieces.size() < limit));
  return pieces;
}

modSplit_Merge::Checked_Piece modSplit_Merge::Look_At_Piece(const Set_Listing& listing,
                                                            std::int64_t number, bool keep) const {
  Checked_Piece piece{listing.Piece_Path(number), {}};
  // Only a piece listed can be there; only what is listed as a regular file is opened, so that
  // nothing waits on a pipe.
  const auto entries = listing.Piece_Entries(number);
  if (entries.empty()) return piece;
  if (!keep || entries.front().kind != FolderEntry::Kind::Regular) {
    piece.identity = Identity_Of(piece.path);
    return piece;
  }
  piece.open = files_.OpenRead(piece.path);
  piece.identity = piece.open->Identity();
  return piece;
}

// Before anything is written: a gap or a piece of the wrong length would give a merged file that
// is not the source, and a merged file that is itself a piece would be read while it is replaced.
modSplit_Merge::Checked_Set modSplit_Merge::Check_Set(const Set_Listing& listing,
                                                      const std::string& merged,
                                                      const PathEntry& found, std::int64_t count,
                                                      bool sidecar,
                                                      const Described_Set* described) const {
  count = std::max<std::int64_t>(count, 1);
  // Every piece described, to name each that is missing.
  const auto looked = described ? std::max(count, std::ssize(described->lengths)) : count;
  Checked_Set set{
      listing.Base(), Piece_Identities(listing, looked, true), std::nullopt, std::nullopt, 0, ""};
  if (described && !Of_Another_Split(*described, set.pieces)) {
    Check_Described(listing, *described, set.pieces);
    set.extent = described->companion;
  }
  set.pieces.resize(static_cast<std::size_t>(count));
  const auto faults = Faults_Of(Lengths_Of(set.pieces));
  if (!faults.empty()) throw Fault_Failure(set.pieces, faults.front());
  // Only a merged file with bytes can be a piece that counts as present.
  if (const auto old = found.length > 0 ? files_.IdentityOf(merged) : std::nullopt;
      old && old->length > 0)
    Refuse_Piece_As_Merged(set.pieces, *old, merged);
  for (const auto& piece : set.pieces) set.bytes += piece.identity.length;
  if (sidecar && listing.Style() == Piece_Style::Kvx)
    set.sidecar = Checked_Sidecar(listing, set.pieces);
  if (sidecar && listing.Style() == Piece_Style::Numbered)
    set.crc = Checked_Crc(listing, set.bytes);
  if (set.sidecar && set.extent.empty()) set.extent = set.sidecar->Path();
  if (set.crc) set.extent = set.crc->path;
  return set;
}

modSplit_Merge::Checked_Set modSplit_Merge::Check_Files(const std::vector<std::string>& paths,
                                                        const std::string& merged) const {
  Checked_Set set{merged, {}, std::nullopt, std::nullopt, 0, ""};
  const auto limit = files_.KeepOpenLimit();
  for (const auto& path : paths) {
    Checked_Piece piece{path, {}};
    // A pipe or a device would be read once, with nothing to check it against afterwards.
    if (set.pieces.size() < limit) {
      piece.open = files_.OpenRegular(path);
      piece.identity = piece.open->Identity();
    } else if (const auto identity = files_.IdentityOf(path)) {
      piece.identity = *identity;
    } else {
      throw RunTimeError(failure::kPathFileAccess, path + " is not a regular file");
    }
    set.bytes += piece.identity.length;
    set.pieces.push_back(std::move(piece));
  }
  if (const auto old = files_.IdentityOf(merged)) Refuse_Piece_As_Merged(set.pieces, *old, merged);
  return set;
}

void modSplit_Merge::Refuse_Piece_As_Merged(const std::vector<Checked_Piece>& pieces,
                                            const FileIdentity& merged, const std::string& name) {
  for (const auto& piece : pieces)
    if (piece.identity.device == merged.device && piece.identity.file == merged.file)
      throw RunTimeError(failure::kPathFileAccess, name + " is a piece of the set");
}

// The .crc file beside a numbered set, when there is one: its name and size are checked before
// anything is written, its CRC-32 once the pieces are joined.
std::optional<Crc_File> modSplit_Merge::Checked_Crc(const Set_Listing& listing,
                                                    std::int64_t bytes) const {
  const auto listed = listing.Find(Crc_Path(listing.Source()));
  if (!listed) return std::nullopt;
  auto crc = Read_Crc_File(files_, listing.Path_Of(listed->name));
  if (auto fault = Crc_Set_Fault(crc, listing.Source(), bytes, rules_))
    throw RunTimeError(fault->number, fault->Text());
  return crc;
}

bool modSplit_Merge::Of_Another_Split(const Described_Set& described,
                                      const std::vector<Checked_Piece>& pieces) const {
  const auto first = pieces.front().identity.length;
  const bool agree = pieces.size() > 1 && pieces[1].identity.length == first && first > 0;
  if (!agree || described.lengths.front() < 0 || described.lengths.front() == first) return false;
  boxes_.MsgBox(described.companion + " describes pieces of " +
                    std::to_string(described.lengths.front()) + " bytes, not of the " +
                    std::to_string(first) +
                    " that these pieces hold: it is another split's, and "
                    "the set is not checked against it",
                "Merging information", Icon::Information, Buttons::Ok);
  return true;
}

// The pieces the companion describes, and no more: a set that lost its last pieces, or gained one
// of another set after them, is refused before it is joined.
void modSplit_Merge::Check_Described(const Set_Listing& listing, const Described_Set& described,
                                     const std::vector<Checked_Piece>& pieces) const {
  const auto count = std::ssize(described.lengths);
  const auto says = ": " + Name_Of(described.companion) + " describes " + std::to_string(count) +
                    (count == 1 ? " piece" : " pieces");
  std::vector<std::int64_t> missing;
  for (std::int64_t number = 1; number <= count; ++number)
    if (pieces[static_cast<std::size_t>(number - 1)].identity.length == 0)
      missing.push_back(number);
  if (!missing.empty()) {
    constexpr std::size_t kNamed = 8;
    auto named = listing.Piece_Path(missing.front());
    for (std::size_t at = 1; at < std::min(missing.size(), kNamed); ++at)
      named += ", " + Piece_Digits(missing[at]);
    if (missing.size() > kNamed)
      named += " and " + std::to_string(missing.size() - kNamed) + " more";
    throw RunTimeError(failure::kFileNotFound,
                       named + (missing.size() == 1 ? " is" : " are") + " missing" + says);
  }
  for (auto number = count + 1; number <= std::ssize(pieces); ++number)
    if (pieces[static_cast<std::size_t>(number - 1)].identity.length > 0)
      throw RunTimeError(failure::kPathFileAccess,
                         listing.Piece_Path(number) + " is no piece of the set" + says);
  for (std::int64_t number = 1; number <= count; ++number) {
    const auto wanted = described.lengths[static_cast<std::size_t>(number - 1)];
    const auto& piece = pieces[static_cast<std::size_t>(number - 1)];
    if (wanted >= 0 && piece.identity.length != wanted)
      throw RunTimeError(failure::kBadRecordLength, piece.path + " holds " +
                                                        std::to_string(piece.identity.length) +
                                                        " bytes; " + Name_Of(described.companion) +
                                                        " describes " + std::to_string(wanted));
  }
}

Sidecar_Fault modSplit_Merge::Fault_Of(const std::vector<Checked_Piece>& pieces,
                                       const Piece_Fault& fault) {
  const auto& path = pieces[static_cast<std::size_t>(fault.number - 1)].path;
  if (fault.length == 0) return Missing_Piece(path);
  const auto rule = fault.number < std::ssize(pieces) ? "every piece but the last holds "
                                                      : "the last piece holds at most ";
  return {failure::kBadRecordLength, path,
          "holds " + std::to_string(fault.length) + " bytes; " + rule +
              std::to_string(pieces.front().identity.length) + ", as piece 001 does"};
}

RunTimeError modSplit_Merge::Fault_Failure(const std::vector<Checked_Piece>& pieces,
                                           const Piece_Fault& fault) {
  const auto found = Fault_Of(pieces, fault);
  if (fault.length == 0) return RunTimeError(failure::kFileNotFound, found.path);
  return RunTimeError(found.number, found.Text());
}

// The sidecar beside the set, when there is one: read whole, and everything its lines tell of the
// set without reading a piece is checked before anything is written. The digests are compared as
// the pieces are copied.
std::optional<Sidecar_Check> modSplit_Merge::Checked_Sidecar(
    const Set_Listing& listing, const std::vector<Checked_Piece>& pieces) const {
  // A link that leads nowhere is listed too: a sidecar that is there must be read.
  const auto listed = listing.Find(Sidecar_Path(listing.Source()));
  if (!listed) return std::nullopt;
  Sidecar_Check check(files_, listing.Path_Of(listed->name), listing.Source(), rules_);
  const auto count = std::ssize(pieces);
  if (check.Last(count) > count) {
    const auto missing = Missing_Piece(listing.Piece_Path(count + 1));
    throw RunTimeError(missing.number, missing.Text());
  }
  for (std::int64_t number = 1; number <= count; ++number) {
    if (auto fault = check.Unlisted(number, pieces[static_cast<std::size_t>(number - 1)].path))
      throw RunTimeError(fault->number, fault->Text());
  }
  if (auto fault = check.No_Whole_Line()) throw RunTimeError(fault->number, fault->Text());
  return check;
}

// What is under the merged file's name is replaced only by a whole merged file, and never while
// another operation holds it; a folder or a device is not replaced at all.
File modSplit_Merge::Hold_Merged(const std::string& merged, const PathEntry& found) {
  if (found.kind == PathEntry::Kind::Absent) return nullptr;
  if (found.kind != PathEntry::Kind::Regular) throw RunTimeError(failure::kPathFileAccess, merged);
  File old = files_.OpenRead(merged);
  old->Lock();
  return old;
}

// The merged file is written whole under its incomplete name, matched against the sidecar,
// flushed, and only then given its name, so that neither a failure nor a killed or interrupted
// merge leaves a part of it under that name, and an old file of that name stays until then.
void modSplit_Merge::Write_Merged(Checked_Set set, const std::string& merged, File old,
                                  int deletePieces) {
  Start_Progress(std::ssize(set.pieces));
  bar_.Expect(set.bytes, set.pieces.front().identity.length, std::ssize(set.pieces));
  Temporary_Files written(files_, Folder_With_Separator(merged), std::string(kIncomplete));
  Append_Pieces(set, Create_Merged(written, merged));
  written.Flush([this] { Check_Interrupt(); });
  // Windows renames over no file that is open, this merge's own hold included.
  if (old) old->Close();
  written.Commit();
  if (deletePieces == 1) Delete_Pieces(set.pieces);
  Fill_Progress();
}

// A missing folder is the merged file's, and named so, not its temporary file's.
OpenFile& modSplit_Merge::Create_Merged(Temporary_Files& written, const std::string& merged) {
  try {
    return written.Create(merged);
  } catch (const RunTimeError& failure) {
    if (failure.Number() != failure::kPathNotFound) throw;
    throw RunTimeError(failure::kPathNotFound, merged);
  }
}

void modSplit_Merge::Write_Stream(Checked_Set set, OpenFile& out) {
  Start_Progress(std::ssize(set.pieces));
  bar_.Expect(set.bytes, set.pieces.front().identity.length, std::ssize(set.pieces));
  Refuse_Piece_As_Merged(set.pieces, out.Identity(), "the standard output");
  Append_Pieces(set, out);
  out.Flush();
  Fill_Progress();
}

// Each piece is copied from a file that is the one the check saw, unchanged before and after the
// copy; with a sidecar, its bytes are hashed as they are copied, and the digests are compared
// once the hashes have caught up with the copy; with a .crc file, the CRC-32 of the bytes joined
// is compared once they are all in.
void modSplit_Merge::Append_Pieces(Checked_Set& set, OpenFile& out) {
  auto& pieces = set.pieces;
  const auto& sidecar = set.sidecar;
  std::optional<Set_Hashes> hashes;
  if (sidecar) hashes.emplace();
  std::optional<Crc32> crc;
  if (set.crc) crc.emplace();
  ByteSink* seen = hashes ? static_cast<ByteSink*>(&*hashes) : crc ? &*crc : nullptr;
  std::int64_t position = 1;
  for (auto& piece : pieces) {
    File in = piece.open ? std::move(piece.open) : files_.OpenRead(piece.path);
    if (in->Identity() != piece.identity) throw Changed(piece.path);
    Copy_Bytes(*in, 1, out, position, piece.identity.length, seen, Then::Flushed);
    if (in->Identity() != piece.identity) throw Changed(piece.path);
    in->Close();
    if (hashes) hashes->End_Piece();
    position += piece.identity.length;
    Advance_Progress();
  }
  if (crc) {
    if (auto fault = Crc_Value_Fault(*set.crc, crc->Finish()))
      throw RunTimeError(fault->number, fault->Text());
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

FileIdentity modSplit_Merge::Identity_Of(const std::string& path) const {
  return files_.IdentityOf(path).value_or(FileIdentity{});
}

}  // namespace tovik
