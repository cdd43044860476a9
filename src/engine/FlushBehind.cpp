#include "FlushBehind.h"

#include <utility>

namespace tovik {

Flush_Behind::Flush_Behind(std::size_t workers, std::size_t waiting) : waiting_(waiting) {
  for (std::size_t worker = 0; worker < workers; ++worker)
    workers_.emplace_back([this] { Work(); });
}

Flush_Behind::~Flush_Behind() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  more_.notify_all();
  for (auto& worker : workers_) worker.join();
}

void Flush_Behind::Add(File file) {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return failure_ || files_.size() < waiting_; });
  Throw_Failure();
  files_.push_back(std::move(file));
  lock.unlock();
  more_.notify_one();
}

void Flush_Behind::Finish() {
  std::unique_lock lock(mutex_);
  room_.wait(lock, [this] { return failure_ || (files_.empty() && busy_ == 0); });
  Throw_Failure();
}

void Flush_Behind::Throw_Failure() {
  if (failure_) std::rethrow_exception(failure_);
}

void Flush_Behind::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    more_.wait(lock, [this] { return stopping_ || (!failure_ && !files_.empty()); });
    if (stopping_) return;
    File file = std::move(files_.front());
    files_.pop_front();
    ++busy_;
    lock.unlock();
    std::exception_ptr failed;
    try {
      file->Flush();
      file->Close();
    } catch (...) {
      failed = std::current_exception();
    }
    file.reset();
    lock.lock();
    --busy_;
    if (failed && !failure_) failure_ = failed;
    room_.notify_all();
  }
}

}  // namespace tovik
