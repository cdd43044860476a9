#pragma once
// Files written whole, flushed to the disk and closed by workers of their own, while the caller
// goes on writing the next ones: the wait for the disk overlaps the writing instead of following
// it. A failure of a flush or a close is the caller's, thrown by the next call that hands over a
// file or waits for them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "Files.h"

namespace tovik {

// The threads that wait for the disk, so that the flushes, each of which may wait for a commit of
// the file system's journal, share the waits; and the files written and waiting for one, few
// enough to hold open.
inline constexpr std::size_t kFlushWorkers = 8;
inline constexpr std::size_t kFlushWaiting = 16;

class Flush_Behind {
 public:
  // `workers` threads flush; at most `waiting` files wait for one, beyond which Add waits.
  Flush_Behind(std::size_t workers, std::size_t waiting);
  // Stops the workers once each is done with its file; files still waiting are closed unflushed.
  ~Flush_Behind();
  Flush_Behind(const Flush_Behind&) = delete;
  Flush_Behind& operator=(const Flush_Behind&) = delete;

  void Add(File file);
  // Waits until every file handed over is flushed and closed.
  void Finish();

 private:
  void Work();
  void Throw_Failure();

  std::size_t waiting_;
  std::mutex mutex_;
  std::condition_variable more_;  // a file was handed over, or the workers are to stop
  std::condition_variable room_;  // a file was flushed, or one failed
  std::deque<File> files_;
  std::size_t busy_ = 0;  // files the workers are flushing now
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::vector<std::thread> workers_;
};

}  // namespace tovik
