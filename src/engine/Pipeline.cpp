// The ring of buffers between the caller and the workers. Buffer n (counted from the start) lies
// in ring_[n % kBuffers]; the caller fills it once every worker is done with buffer n - kBuffers.

#include "Pipeline.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "RunTimeError.h"

namespace tovik {

Pipeline::Pipeline(const std::vector<Pipeline_Stage*>& stages) : done_(stages.size(), 0) {
  try {
    for (std::size_t worker = 0; worker < stages.size(); ++worker)
      workers_.emplace_back([this, worker, stage = stages[worker]] { Work(worker, *stage); });
  } catch (const std::system_error& error) {
    // The destructor does not run when the constructor throws, and destroying a thread that was
    // not joined would end the program.
    Stop();
    throw RunTimeError(failure::kInvalidCall, std::string("no thread to work on: ") + error.what());
  }
}

Pipeline::~Pipeline() { Stop(); }

void Pipeline::Stop() {
  {
    // Set under the lock, so that a worker about to wait cannot miss the wake-up.
    const std::scoped_lock lock(mutex_);
    stopping_ = true;
  }
  more_.notify_all();
  for (auto& worker : workers_) worker.join();
}

// Called with mutex_ held, as the workers change done_; needs at least one stage.
std::uint64_t Pipeline::Slowest() const { return *std::min_element(done_.begin(), done_.end()); }

// Taking 700 KiB into an empty buffer publishes 512 KiB and leaves 188 KiB unpublished until more
// bytes, a Mark or a Drain.
void Pipeline::Take(std::span<const std::byte> bytes) {
  while (!bytes.empty()) {
    auto& buffer = Open_Buffer();
    const auto part = std::min(bytes.size(), kBufferBytes - filled_);
    std::memcpy(buffer.bytes.Bytes().subspan(filled_).data(), bytes.data(), part);
    filled_ += part;
    bytes = bytes.subspan(part);
    if (filled_ == kBufferBytes) Publish(false);
  }
}

// Publishes even an empty buffer, which still uses a place in the ring, so it has to wait for a
// free one first.
void Pipeline::Mark() {
  Open_Buffer();
  Publish(true);
}

void Pipeline::Drain() {
  if (filled_ > 0) Publish(false);
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return failure_ || Slowest() == published_; });
  // The failure is kept, so later calls that wait here throw it again.
  if (failure_) std::rethrow_exception(failure_);
}

Pipeline::Buffer& Pipeline::Open_Buffer() {
  auto& buffer = ring_[published_ % kBuffers];
  if (open_) return buffer;
  {
    std::unique_lock lock(mutex_);
    // With 8 published and the slowest worker at 0, place 0 is still being read; it is free once
    // that worker has done 1.
    room_.wait(lock, [this] { return failure_ || published_ - Slowest() < kBuffers; });
    if (failure_) std::rethrow_exception(failure_);
  }
  // Allocated on first use, so that a small operation holds only the buffers it needs.
  if (buffer.bytes.Bytes().empty()) buffer.bytes = PageBuffer(kBufferBytes);
  open_ = true;
  return buffer;
}

void Pipeline::Publish(bool mark) {
  {
    const std::scoped_lock lock(mutex_);
    auto& buffer = ring_[published_ % kBuffers];
    buffer.size = std::exchange(filled_, 0);
    buffer.mark = mark;
    ++published_;
  }
  open_ = false;
  more_.notify_all();
}

// The lock is let go while the stage works. The buffer stays untouched meanwhile, because done_
// moves on only afterwards and Open_Buffer waits for it.
void Pipeline::Work(std::size_t worker, Pipeline_Stage& stage) {
  std::unique_lock lock(mutex_);
  for (;;) {
    more_.wait(lock, [&] { return stopping_ || failure_ || done_[worker] < published_; });
    if (stopping_ || failure_) return;
    const auto& buffer = ring_[done_[worker] % kBuffers];
    const auto bytes = std::span<const std::byte>(buffer.bytes.Bytes().first(buffer.size));
    const bool mark = buffer.mark;
    lock.unlock();
    try {
      stage.Take(bytes);
      if (mark) stage.Mark();
    } catch (...) {
      // Wakes both sides: the caller to throw, the other workers to leave after their current
      // buffer.
      lock.lock();
      if (!failure_) failure_ = std::current_exception();
      room_.notify_all();
      more_.notify_all();
      return;
    }
    lock.lock();
    ++done_[worker];
    room_.notify_all();
  }
}

}  // namespace tovik
