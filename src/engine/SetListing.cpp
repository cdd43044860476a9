/*
 * Reads a folder once and sorts its entries into pieces, so that later questions about the set are
 * answered from memory. The constructor does all the reading: it splits the base path, lists the
 * folder, then groups entries by piece number. The groups hold indexes into the entry list, so
 * that list must not change afterwards. Paths and entries of a piece both come from these groups,
 * while a lookup by name scans the whole list.
 */
#include "SetListing.h"

#include <algorithm>
#include <utility>

#include "Path_Rules.h"
#include "RunTimeError.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

std::vector<FolderEntry> Listed(Files& files, const std::string& folder) {
  try {
    return files.List(folder.empty() ? std::string(".") : folder);
  } catch (const RunTimeError& failure) {
    // A target folder that a split is about to make holds nothing yet.
    if (failure.Number() == failure::kPathNotFound) return {};
    throw;
  }
}

}  // namespace

Set_Listing::Set_Listing(Files& files, const Path_Rules& rules, std::string base, Piece_Style style)
    : base_(std::move(base)), rules_(rules), style_(style) {
  const auto last = base_.find_last_of(rules.separators);
  folder_ = last == std::string::npos ? std::string() : base_.substr(0, last + 1);
  source_ = base_.substr(folder_.size());
  if (!folder_.empty()) hold_ = files.Hold_Folder(folder_);
  entries_ = Listed(files, folder_);
  // Grouped by the number in the name first, because whether the set starts at 0 is known only
  // after every entry has been seen.
  std::map<std::int64_t, std::vector<std::size_t>> named;  // entries by the number of their name
  for (std::size_t at = 0; at < entries_.size(); ++at) {
    // A kVx name numbered 000 is no piece (it is the batch script's own temporary file).
    const auto number = style_ == Piece_Style::Kvx
                            ? modSplit_Merge::Piece_Number(entries_[at].name, source_, rules_)
                            : Numbered_Suffix(entries_[at].name, source_, rules_);
    if (number > 0 || (number == 0 && style_ == Piece_Style::Numbered)) named[number].push_back(at);
  }
  if (named.contains(0)) first_ = 0;
  // With NAME.000 and NAME.001 listed, first_ is 0 and they become pieces 1 and 2; without a 000,
  // numbers stay as they are.
  for (auto& [number, found] : named) pieces_[number - first_ + 1] = std::move(found);
  // The spelling a split writes first, so that a set of one spelling reads as it was written.
  const auto written = [this](std::size_t at, std::int64_t number) {
    // Piece_Name depends on first_, so the sort must come after first_ is settled.
    return entries_[at].name == Piece_Name(number);
  };
  for (auto& [number, found] : pieces_) {
    std::sort(found.begin(), found.end(), [&, n = number](std::size_t a, std::size_t b) {
      // False sorts before true, which puts the written spelling first and the rest by name.
      return std::pair(!written(a, n), entries_[a].name) <
             std::pair(!written(b, n), entries_[b].name);
    });
  }
}

std::string Set_Listing::Piece_Name(std::int64_t number) const {
  if (style_ == Piece_Style::Kvx) return modSplit_Merge::Piece_Name(source_, number);
  // Undoes the constructor's shift: piece 1 of a set starting at 0 gives number 0 again.
  return Numbered_Name(source_, number - 1 + first_);
}

std::vector<std::string> Set_Listing::Piece_Files(std::int64_t number) const {
  std::vector<std::string> paths;
  for (const auto& entry : Piece_Entries(number)) paths.push_back(Path_Of(entry.name));
  return paths;
}

std::string Set_Listing::Piece_Path(std::int64_t number) const {
  const auto found = Piece_Files(number);
  if (found.size() > 1)
    throw RunTimeError(failure::kPathFileAccess,
                       found[0] + " and " + found[1] + " differ only in the case of the extension");
  return found.empty() ? Path_Of(Piece_Name(number)) : found.front();
}

std::vector<FolderEntry> Set_Listing::Piece_Entries(std::int64_t number) const {
  std::vector<FolderEntry> found;
  if (const auto at = pieces_.find(number); at != pieces_.end())
    for (const auto entry : at->second) found.push_back(entries_[entry]);
  return found;
}

std::vector<std::int64_t> Set_Listing::Numbers() const {
  std::vector<std::int64_t> numbers;
  numbers.reserve(pieces_.size());
  // The map's ascending order matters: Refuse_Links stops at the first number above its count.
  // Gaps in the set stay gaps.
  for (const auto& piece : pieces_) numbers.push_back(piece.first);
  return numbers;
}

std::optional<FolderEntry> Set_Listing::Find(std::string_view name) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const FolderEntry& entry) {
    return rules_.SameName(entry.name, name);
  });
  if (found == entries_.end()) return std::nullopt;
  return *found;
}

}  // namespace tovik
