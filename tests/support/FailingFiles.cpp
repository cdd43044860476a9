/*
 * Puts a layer over the real file primitives that counts calls, records finished steps and makes
 * chosen calls fail. Every opener wraps the real file in a FailingFile, which reports to the
 * FailingFiles that made it and must not outlive it. A counted call goes through Count, in most
 * cases before the real primitive, so an injected failure leaves the disk untouched. Bad sectors
 * and the write quota work differently: they let the part that fits through and then fail. Counts,
 * quota and log change under counting_, while the planned failures, actions and bad sectors are
 * set without it, so plan them before other threads use the files.
 */
#include "FailingFiles.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "RunTimeError.h"

namespace tovik::test {

namespace {

// An open file of the real primitives whose writes go through the double's counts and quota.
class FailingFile : public OpenFile {
 public:
  // The real file is already open here, so an open that failed never enters the count of open
  // files.
  FailingFile(FailingFiles& owner, File real, std::string path)
      : owner_(owner), real_(std::move(real)), path_(std::move(path)) {
    owner_.Opened();
  }
  ~FailingFile() override {
    if (!closed_) owner_.Closed();
  }
  FailingFile(const FailingFile&) = delete;
  FailingFile& operator=(const FailingFile&) = delete;

  OpenFile& Real() { return *real_; }
  const std::string& Path() const { return path_; }

  std::int64_t Length() const override { return real_->Length(); }
  // The bytes ahead of a bad sector still reach the buffer before the failure is thrown.
  void ReadAt(std::int64_t position, std::span<std::byte> buffer) override {
    owner_.Count(FailingFiles::Op::Read, path_ + std::string(kNotRead));
    const auto readable = owner_.Readable(path_, position, std::ssize(buffer));
    real_->ReadAt(position, buffer.first(static_cast<std::size_t>(readable)));
    if (readable < std::ssize(buffer))
      throw RunTimeError(failure::kDeviceIo, path_ + std::string(kNotRead));
  }
  // Shares the Op::Read count with ReadAt, but does not look up bad sectors.
  std::int64_t ReadUpTo(std::int64_t position, std::span<std::byte> buffer) override {
    owner_.Count(FailingFiles::Op::Read, path_ + std::string(kNotRead));
    return real_->ReadUpTo(position, buffer);
  }
  void WriteAt(std::int64_t position, std::span<const std::byte> buffer) override {
    owner_.Count(FailingFiles::Op::Write, path_ + std::string(kNotWritten));
    // What the quota still covers is written before the failure, so a full disk leaves a partial
    // write behind.
    const auto allowed = owner_.Allow(static_cast<std::int64_t>(buffer.size()));
    real_->WriteAt(position, buffer.first(static_cast<std::size_t>(allowed)));
    if (allowed < static_cast<std::int64_t>(buffer.size()))
      throw RunTimeError(failure::kDiskFull, path_ + std::string(kNotWritten));
  }
  void PrintLine(std::string_view text) override {
    owner_.Count(FailingFiles::Op::Print, path_ + std::string(kNotWritten));
    // A line is all or nothing: "line" asks for 6 bytes, and with 5 left none is printed, though
    // Allow has already used up those 5.
    if (owner_.Allow(static_cast<std::int64_t>(text.size()) + 2) < 2 + std::ssize(text))
      throw RunTimeError(failure::kDiskFull, path_ + std::string(kNotWritten));
    real_->PrintLine(text);
  }
  void Flush() override {
    owner_.Count(FailingFiles::Op::Flush, path_ + std::string(kNotFlushed));
    real_->Flush();
    // Noted only after the real flush returned, so the log holds no flush that failed.
    owner_.Note("Flush " + path_);
  }
  void StartFlush(std::int64_t position, std::int64_t count) override {
    real_->StartFlush(position, count);
  }
  void CutTo(std::int64_t length) override {
    owner_.Count(FailingFiles::Op::CutTo, path_);
    real_->CutTo(length);
    owner_.Note("CutTo " + path_);
  }
  void Lock() override { real_->Lock(); }
  FileIdentity Identity() const override { return real_->Identity(); }
  void Close() override {
    // The real file closes before the call is counted, so a failure planned for Op::Close is
    // thrown with the file already closed. A repeated Close counts as another call but does not
    // lower the open count again.
    real_->Close();
    if (!std::exchange(closed_, true)) owner_.Closed();
    owner_.Count(FailingFiles::Op::Close, "");
  }

 private:
  FailingFiles& owner_;
  File real_;
  std::string path_;
  bool closed_ = false;
};

File Wrap(FailingFiles& owner, File real, const std::string& path) {
  return std::make_unique<FailingFile>(owner, std::move(real), path);
}

// The cast is unchecked: both files given to a copy must come from this class's openers.
OpenFile& Unwrap(OpenFile& file) { return static_cast<FailingFile&>(file).Real(); }

const std::string& PathOf(OpenFile& file) { return static_cast<FailingFile&>(file).Path(); }

// Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
// path.
std::string LastName(const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); }

}  // namespace

// The nth call is counted from the first one ever made, not from here, and fails once. A second
// plan for the same op replaces the first.
void FailingFiles::FailOn(Op op, int nth, int number) { failures_[op] = {nth, number}; }

void FailingFiles::BadSectors(const std::string& name, std::int64_t from, std::int64_t to) {
  badSectors_[name].emplace_back(from, to);
}

std::int64_t FailingFiles::Readable(const std::string& path, std::int64_t position,
                                    std::int64_t count) const {
  const auto found = badSectors_.find(LastName(path));
  if (found == badSectors_.end()) return count;
  auto readable = count;
  // Sectors are offsets from 0 with the end excluded, positions start at 1. With a sector from
  // 4096 to 8192, reading 200 bytes at position 4001 gives 4096 - 4000 = 96 readable; a read
  // starting inside the sector gives 0.
  for (const auto& [from, to] : found->second)
    if (from < position - 1 + count && to > position - 1)
      readable = std::min(readable, std::max<std::int64_t>(from - (position - 1), 0));
  return readable;
}

void FailingFiles::Before(Op op, int nth, std::function<void()> action) {
  actions_[op] = {nth, std::move(action)};
}

int FailingFiles::Calls(Op op) const {
  const std::lock_guard lock(counting_);
  const auto found = calls_.find(op);
  return found == calls_.end() ? 0 : found->second;
}

void FailingFiles::Count(Op op, const std::string& detail) {
  std::function<void()> action;
  std::optional<int> failing;
  {
    const std::lock_guard lock(counting_);
    const int call = ++calls_[op];
    const auto acting = actions_.find(op);
    if (acting != actions_.end() && acting->second.first == call) action = acting->second.second;
    const auto failure = failures_.find(op);
    if (failure != failures_.end() && failure->second.first == call)
      failing = failure->second.second;
  }
  // Runs after the lock is released, since an action that uses these files would need counting_
  // again. When both are planned for one call, the action comes before the failure.
  if (action) action();
  if (failing) throw RunTimeError(*failing, detail);
}

void FailingFiles::Note(std::string done) {
  const std::lock_guard lock(counting_);
  log.push_back(std::move(done));
}

void FailingFiles::Opened() {
  const std::lock_guard lock(counting_);
  mostOpen_ = std::max(mostOpen_, ++open_);
}

void FailingFiles::Closed() {
  const std::lock_guard lock(counting_);
  --open_;
}

int FailingFiles::MostOpen() const {
  const std::lock_guard lock(counting_);
  return mostOpen_;
}

std::int64_t FailingFiles::Allow(std::int64_t wanted) {
  const std::lock_guard lock(counting_);
  if (!quota_) return wanted;
  // With a quota of 100, two requests for 60 get 60 and then 40, and later ones get 0.
  const auto allowed = std::min(wanted, *quota_);
  *quota_ -= allowed;
  return allowed;
}

File FailingFiles::OpenReadWrite(const std::string& path) {
  Count(Op::OpenReadWrite, path);
  return Wrap(*this, real_.OpenReadWrite(path), path);
}

File FailingFiles::OpenRead(const std::string& path) {
  Count(Op::OpenRead, path);
  return Wrap(*this, real_.OpenRead(path), path);
}

File FailingFiles::OpenRegular(const std::string& path) {
  Count(Op::OpenRead, path);
  return Wrap(*this, real_.OpenRegular(path), path);
}

File FailingFiles::StandardInput() {
  // A substituted input is not counted as Op::OpenRead, but reads from it are counted.
  if (input_) return Wrap(*this, real_.OpenRead(*input_), *input_);
  return Wrap(*this, real_.StandardInput(), "the standard input");
}

File FailingFiles::StandardOutput() {
  if (output_) return Wrap(*this, real_.OpenReadWrite(*output_), *output_);
  return Wrap(*this, real_.StandardOutput(), "the standard output");
}

File FailingFiles::OpenNew(const std::string& path) {
  Count(Op::OpenNew, path);
  return Wrap(*this, real_.OpenNew(path), path);
}

std::int64_t FailingFiles::LengthOf(const std::string& path) {
  Count(Op::LengthOf, path);
  return real_.LengthOf(path);
}

void FailingFiles::Delete(const std::string& path) {
  Count(Op::Delete, path);
  real_.Delete(path);
  Note("Delete " + path);
}

void FailingFiles::MakeFolder(const std::string& path) {
  Count(Op::MakeFolder, path);
  real_.MakeFolder(path);
}

std::vector<FolderEntry> FailingFiles::List(const std::string& path) {
  Count(Op::List, path);
  return real_.List(path);
}

PathEntry FailingFiles::WhatIs(const std::string& path) {
  Count(Op::Look, path);
  return real_.WhatIs(path);
}

bool FailingFiles::IsLink(const std::string& path) {
  Count(Op::Look, path);
  return real_.IsLink(path);
}

std::optional<FileIdentity> FailingFiles::IdentityOf(const std::string& path) {
  Count(Op::Look, path);
  return real_.IdentityOf(path);
}

bool FailingFiles::SameFile(const std::string& a, const std::string& b) {
  // One comparison counts as two looks, which matters when choosing the nth Op::Look to fail.
  Count(Op::Look, a);
  Count(Op::Look, b);
  return real_.SameFile(a, b);
}

void FailingFiles::Rename(const std::string& from, const std::string& to) {
  Count(Op::Rename, to);
  real_.Rename(from, to);
  Note("Rename " + to);
}

void FailingFiles::FlushFolder(const std::string& path) {
  Count(Op::FlushFolder, path);
  real_.FlushFolder(path);
  Note("FlushFolder " + path);
}

// What comes first of a bad sector of the source and the disk's end is where the copy fails.
template <typename Copier>
void FailingFiles::CopyWithin(OpenFile& from, std::int64_t fromPosition, OpenFile& to,
                              std::int64_t count, Copier copy) {
  // A whole copy counts as one write and no read.
  Count(Op::Write, PathOf(to) + std::string(kNotWritten));
  const auto readable = Readable(PathOf(from), fromPosition, count);
  // Only readable bytes are charged to the quota. Of 1000 bytes with 600 readable, a quota of 400
  // copies 400 and reports a full disk; a quota of 800 copies 600, reports the device error and
  // keeps 200.
  const auto allowed = Allow(readable);
  copy(allowed);
  if (allowed < readable)
    throw RunTimeError(failure::kDiskFull, PathOf(to) + std::string(kNotWritten));
  if (readable < count)
    throw RunTimeError(failure::kDeviceIo, PathOf(from) + std::string(kNotRead));
}

void FailingFiles::Copy(OpenFile& from, std::int64_t fromPosition, OpenFile& to,
                        std::int64_t toPosition, std::int64_t count) {
  CopyWithin(from, fromPosition, to, count, [&](std::int64_t allowed) {
    // The real copy gets the unwrapped files, so its own reads and writes are not counted or
    // charged a second time.
    real_.Copy(Unwrap(from), fromPosition, Unwrap(to), toPosition, allowed);
  });
}

void FailingFiles::CopySeen(OpenFile& from, std::int64_t fromPosition, OpenFile& to,
                            std::int64_t toPosition, std::int64_t count, ByteSink& seen) {
  CopyWithin(from, fromPosition, to, count, [&](std::int64_t allowed) {
    real_.CopySeen(Unwrap(from), fromPosition, Unwrap(to), toPosition, allowed, seen);
  });
}

}  // namespace tovik::test
