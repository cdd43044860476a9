#include "Companions.h"

#include <span>

#include "BatchScript.h"
#include "Checksums.h"
#include "Files.h"
#include "RunTimeError.h"
#include "SetListing.h"
#include "modSplit_Merge.h"

namespace tovik {

std::string Read_Companion(Files& files, const std::string& path, std::int64_t most) {
  const auto found = files.WhatIs(path);
  if (found.kind != PathEntry::Kind::Regular)
    throw RunTimeError(failure::kPathFileAccess, path + " is not a file");
  if (found.length > most)
    throw RunTimeError(failure::kPathFileAccess,
                       path + " is longer than any such file of this program");
  File file = files.OpenRead(path);
  const auto length = file->Length();
  if (length > most)
    throw RunTimeError(failure::kPathFileAccess,
                       path + " is longer than any such file of this program");
  std::string text(static_cast<std::size_t>(length), '\0');
  file->ReadAt(1, std::as_writable_bytes(std::span(text)));
  file->Close();
  return text;
}

std::optional<Described_Set> Script_Description(Files& files, const Set_Listing& listing,
                                                const Path_Rules& rules) {
  const auto listed = listing.Find(modSplit_Merge::Strip_Ext(listing.Source()) + ".bat");
  if (!listed) return std::nullopt;
  const auto path = listing.Path_Of(listed->name);
  // Only a file of this program's size can be one of its scripts; anything else under the name is
  // the user's, and says nothing of the set.
  const auto found = files.WhatIs(path);
  if (found.kind != PathEntry::Kind::Regular || found.length > kLongestScript) return std::nullopt;
  auto lengths =
      Script_Pieces(Read_Companion(files, path, kLongestScript), listing.Source(), rules);
  if (!lengths) return std::nullopt;
  return Described_Set{path, std::move(*lengths)};
}

std::optional<Described_Set> Sidecar_Description(Files& files, const Set_Listing& listing,
                                                 const Path_Rules& rules) {
  const auto listed = listing.Find(Sidecar_Path(listing.Source()));
  if (!listed) return std::nullopt;
  const auto path = listing.Path_Of(listed->name);
  const auto count = Sidecar_Check(files, path, listing.Source(), rules).Last(0);
  if (count == 0) return std::nullopt;
  return Described_Set{path, std::vector<std::int64_t>(static_cast<std::size_t>(count), -1)};
}

}  // namespace tovik
