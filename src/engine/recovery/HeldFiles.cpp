/*
 * Reads registered files by index while keeping a limited number open, at least one. Open reuses
 * an open file or opens it again by path, letting go of the least recently used when the limit is
 * reached. One mutex guards the entries and the order of use, whose front is the oldest.
 */
#include "HeldFiles.h"

#include <algorithm>
#include <utility>

#include "RunTimeError.h"
#include "modSplit_Merge.h"

namespace tovik {

Held_Files::Held_Files(Files& files, std::size_t held)
    : files_(files), held_(std::max<std::size_t>(held, 1)) {}

std::size_t Held_Files::Add(const std::string& path, const std::optional<FileIdentity>& identity) {
  const std::lock_guard lock(mutex_);
  entries_.push_back({path, identity, nullptr, recent_.end()});
  return entries_.size() - 1;
}

void Held_Files::Expect(std::size_t file, const FileIdentity& identity) {
  const std::lock_guard lock(mutex_);
  entries_.at(file).identity = identity;
}

std::shared_ptr<OpenFile> Held_Files::Open(std::size_t file) {
  const std::lock_guard lock(mutex_);
  auto& entry = entries_.at(file);
  if (entry.open) {
    recent_.splice(recent_.end(), recent_, entry.recent);
    return entry.open;
  }
  // A worker still reading the file let go keeps it open until it is done.
  if (recent_.size() >= held_) {
    auto& oldest = entries_[recent_.front()];
    oldest.open.reset();
    oldest.recent = recent_.end();
    recent_.pop_front();
  }
  std::shared_ptr<OpenFile> opened = files_.OpenRegular(entry.path);
  // Checked before the entry keeps the file, so a mismatch leaves it closed and the next Open
  // checks again.
  if (entry.identity && opened->Identity() != *entry.identity)
    throw modSplit_Merge::Changed(entry.path);
  entry.open = std::move(opened);
  entry.recent = recent_.insert(recent_.end(), file);
  return entry.open;
}

void Held_Files::Close_All() {
  const std::lock_guard lock(mutex_);
  for (const auto file : recent_) {
    entries_[file].open.reset();
    entries_[file].recent = recent_.end();
  }
  recent_.clear();
}

void Held_Files::ReadAt(std::size_t file, std::int64_t position, std::span<std::byte> bytes) {
  // The lock ends with Open, so reads can overlap; the returned pointer keeps the file open
  // meanwhile.
  Open(file)->ReadAt(position, bytes);
}

}  // namespace tovik
