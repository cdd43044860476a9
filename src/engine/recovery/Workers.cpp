#include "Workers.h"

#include <algorithm>
#include <atomic>
#include <utility>

namespace tovik {

Workers::Workers(std::size_t count) : count_(std::max<std::size_t>(count, 1)) {}

void Workers::Start() {
  threads_.reserve(count_ - 1);
  try {
    for (std::size_t worker = 1; worker < count_; ++worker)
      threads_.emplace_back([this, worker] { Serve(worker); });
  } catch (...) {
    // The threads already started must end before the team's members go.
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    start_.notify_all();
    for (auto& thread : threads_) thread.join();
    // As before the first job: no job has run, since none runs before the team has started.
    threads_.clear();
    stopping_ = false;
    throw;
  }
}

Workers::~Workers() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  start_.notify_all();
  for (auto& thread : threads_) thread.join();
}

std::size_t Workers::Processors() {
  return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

void Workers::Run_On_All(const std::function<void(std::size_t)>& job) {
  if (threads_.size() + 1 < count_) Start();
  {
    const std::lock_guard lock(mutex_);
    job_ = &job;
    failure_ = nullptr;
    running_ = threads_.size();
    ++round_;
  }
  start_.notify_all();
  Run(0, job);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
  job_ = nullptr;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void Workers::Hand_Out(std::size_t count,
                       const std::function<void(std::size_t, std::size_t)>& use) {
  if (count == 0) return;
  std::atomic<std::size_t> next = 0;
  std::atomic<bool> failed = false;
  Run_On_All([&](std::size_t worker) {
    for (auto at = next++; at < count && !failed; at = next++) {
      try {
        use(worker, at);
      } catch (...) {
        failed = true;
        throw;
      }
    }
  });
}

void Workers::Serve(std::size_t worker) {
  std::size_t seen = 0;
  for (;;) {
    const std::function<void(std::size_t)>* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      start_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      job = job_;
    }
    Run(worker, *job);
    const std::lock_guard lock(mutex_);
    if (--running_ == 0) done_.notify_one();
  }
}

void Workers::Run(std::size_t worker, const std::function<void(std::size_t)>& job) {
  try {
    job(worker);
  } catch (...) {
    const std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::current_exception();
  }
}

}  // namespace tovik
