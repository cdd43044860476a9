#include "TemporaryFiles.h"

#include <algorithm>
#include <utility>

#include "RunTimeError.h"

namespace tovik {

Temporary_Files::Temporary_Files(Files& files, std::string folder, std::string suffix)
    : files_(files), folder_(std::move(folder)), suffix_(std::move(suffix)) {}

Temporary_Files::~Temporary_Files() {
  // The failure that ended the work is the one to report; a temporary file that cannot be
  // removed as well stays without a second report.
  for (auto& pending : pending_) {
    pending.open.reset();
    try {
      const auto temporary = Temporary_Name(pending.target);
      if (files_.Exists(temporary)) files_.Delete(temporary);
    } catch (const RunTimeError&) {  // NOLINT(bugprone-empty-catch)
    }
  }
}

OpenFile& Temporary_Files::Create(const std::string& target) {
  const auto temporary = Temporary_Name(target);
  // Left by a run that was killed; one that is still at work holds it.
  if (files_.WhatIs(temporary).kind == PathEntry::Kind::Regular) {
    File left = files_.OpenRead(temporary);
    left->Lock();
    files_.Delete(temporary);
  }
  // Only a file this call made is ever removed again.
  pending_.push_back({target, files_.OpenNew(temporary), {}});
  pending_.back().open->Lock();
  return *pending_.back().open;
}

void Temporary_Files::Close(const std::string& target) {
  auto& pending = pending_[Index_Of(target)];
  if (!pending.open) return;
  pending.written = pending.open->Identity();
  File closing = std::move(pending.open);
  closing->Close();
}

OpenFile& Temporary_Files::Reopen(const std::string& target) {
  auto& pending = pending_[Index_Of(target)];
  if (!pending.open) {
    pending.open = Open_Checked(pending, true);
    pending.open->Lock();
  }
  return *pending.open;
}

File Temporary_Files::Read(const std::string& target) const {
  return Open_Checked(pending_[Index_Of(target)], false);
}

void Temporary_Files::Flush(const std::function<void()>& between) {
  for (const auto& pending : pending_) {
    if (pending.open) {
      pending.open->Flush();
    } else {
      File file = Open_Checked(pending, false);
      file->Flush();
      file->Close();
    }
    if (between) between();
  }
}

void Temporary_Files::Commit() {
  while (!pending_.empty()) {
    auto& pending = pending_.front();
    const auto temporary = Temporary_Name(pending.target);
    // The name must still lead to what was written.
    File now = files_.OpenRead(temporary);
    if (now->Identity() != Identity_Now(pending))
      throw RunTimeError(failure::kPathFileAccess,
                         temporary + " was replaced while it was written");
    now->Close();
    files_.Rename(temporary, pending.target);
    File open = std::move(pending.open);
    pending_.erase(pending_.begin());
    if (open) open->Close();
  }
  // The new names are on disk before anything they stand in for can go.
  files_.FlushFolder(folder_);
}

std::size_t Temporary_Files::Index_Of(const std::string& target) const {
  const auto found = std::find_if(pending_.begin(), pending_.end(),
                                  [&](const Pending& pending) { return pending.target == target; });
  if (found == pending_.end())
    throw RunTimeError(failure::kInvalidCall, target + " has no temporary file");
  return static_cast<std::size_t>(found - pending_.begin());
}

File Temporary_Files::Open_Checked(const Pending& pending, bool write) const {
  const auto temporary = Temporary_Name(pending.target);
  File file = write ? files_.OpenReadWrite(temporary) : files_.OpenRead(temporary);
  if (file->Identity() != Identity_Now(pending))
    throw RunTimeError(failure::kPathFileAccess, temporary + " was replaced while it was written");
  return file;
}

FileIdentity Temporary_Files::Identity_Now(const Pending& pending) const {
  return pending.open ? pending.open->Identity() : pending.written;
}

}  // namespace tovik
