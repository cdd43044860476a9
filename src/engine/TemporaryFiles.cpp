#include "TemporaryFiles.h"

#include <utility>

#include "FlushBehind.h"
#include "RunTimeError.h"

namespace tovik {

Temporary_Files::Temporary_Files(Files& files, std::string folder, std::string suffix)
    : files_(files), folder_(std::move(folder)), suffix_(std::move(suffix)) {}

Temporary_Files::~Temporary_Files() {
  // The failure that ended the work is the one to report; a temporary file that cannot be
  // removed as well stays without a second report.
  for (auto& pending : pending_) {
    pending.open.reset();
    if (pending.renamed) continue;
    try {
      const auto temporary = Temporary_Name(pending.target);
      if (files_.Exists(temporary)) files_.Delete(temporary);
    } catch (const RunTimeError&) {  // NOLINT(bugprone-empty-catch)
    }
  }
}

OpenFile& Temporary_Files::Create(const std::string& target) {
  const auto temporary = Temporary_Name(target);
  // Only a file this call made is ever removed again.
  pending_.push_back({target, Make_New(temporary), {}});
  index_[target] = pending_.size() - 1;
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
  Flush_Behind flushing(kFlushWorkers, kFlushWaiting);
  for (const auto& pending : pending_) {
    if (pending.renamed) continue;
    if (pending.open)
      pending.open->Flush();
    else
      flushing.Add(Open_Checked(pending, false));
    if (between) between();
  }
  flushing.Finish();
  flushed_ = true;
}

std::vector<std::string> Temporary_Files::Targets() const {
  std::vector<std::string> targets;
  for (const auto& pending : pending_) targets.push_back(pending.target);
  return targets;
}

void Temporary_Files::Commit() {
  for (auto& pending : pending_) {
    if (pending.renamed) continue;
    const auto temporary = Temporary_Name(pending.target);
    // The name must still lead to what was written.
    File now = files_.OpenRead(temporary);
    if (now->Identity() != Identity_Now(pending))
      throw RunTimeError(failure::kPathFileAccess,
                         temporary + " was replaced while it was written");
    now->Close();
    files_.Rename(temporary, pending.target);
    pending.renamed = true;
    if (pending.open) std::exchange(pending.open, nullptr)->Close();
  }
  // The new names are on disk before anything they stand in for can go.
  if (flushed_) files_.FlushFolder(folder_);
}

// Made new; a file under the name was left by a run that was killed (one that is still at work
// holds it), and goes first.
File Temporary_Files::Make_New(const std::string& temporary) {
  try {
    return files_.OpenNew(temporary);
  } catch (const RunTimeError& failure) {
    if (failure.Number() != failure::kFileExists ||
        files_.WhatIs(temporary).kind != PathEntry::Kind::Regular)
      throw;
  }
  File left = files_.OpenRead(temporary);
  left->Lock();
  files_.Delete(temporary);
  // Closed before the name is made again: Windows keeps the name of a file deleted while it is
  // open until it is closed.
  left->Close();
  return files_.OpenNew(temporary);
}

std::size_t Temporary_Files::Index_Of(const std::string& target) const {
  const auto found = index_.find(target);
  if (found == index_.end())
    throw RunTimeError(failure::kInvalidCall, target + " has no temporary file");
  return found->second;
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
