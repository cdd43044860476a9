#pragma once
// Long-lived workers fed through a bounded ring of buffers. The caller's Take copies the bytes
// into a free buffer and returns while the workers are still busy with earlier ones, so that the
// caller's own reading and writing and every worker's part overlap; it waits only while every
// buffer is still in use. Memory stays at the ring's size, however many bytes pass.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "Files.h"
#include "PageBuffer.h"

namespace tovik {

// One worker's part: it is handed every byte put into the pipeline, in order, on its worker's
// thread, and told of every mark between them.
class Pipeline_Stage : public ByteSink {
 public:
  virtual void Mark() = 0;
};

class Pipeline : public ByteSink {
 public:
  static constexpr std::size_t kBuffers = 8;
  static constexpr std::size_t kBufferBytes = std::size_t{512} << 10;

  // Starts one worker for each stage; the stages must outlive the pipeline.
  explicit Pipeline(const std::vector<Pipeline_Stage*>& stages);
  // Stops the workers, whatever they were doing, and joins them: after a failure of the caller's
  // nothing more is done with what was taken.
  ~Pipeline() override;
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  void Take(std::span<const std::byte> bytes) override;
  // A mark after the bytes taken so far, for every stage.
  void Mark();
  // Waits until every stage has been handed everything taken; the stages' results can be read
  // then. A stage's failure is thrown here, or by the Take or Mark after it, as it was thrown.
  void Drain();

 private:
  struct Buffer {
    PageBuffer bytes;
    std::size_t size = 0;
    bool mark = false;
  };

  Buffer& Open_Buffer();
  void Publish(bool mark);
  void Work(std::size_t worker, Pipeline_Stage& stage);
  std::uint64_t Slowest() const;
  void Stop();

  std::vector<Buffer> ring_{kBuffers};
  std::mutex mutex_;
  std::condition_variable more_;     // a buffer was published, or the workers are to stop
  std::condition_variable room_;     // a worker is done with a buffer, or failed
  std::uint64_t published_ = 0;      // buffers handed to the workers, counted since the start
  std::vector<std::uint64_t> done_;  // by each worker
  bool stopping_ = false;
  std::exception_ptr failure_;  // the first stage's failure
  // The caller's side, touched by the caller alone: the next buffer once it is free, and how
  // much of it is filled.
  bool open_ = false;
  std::size_t filled_ = 0;
  std::vector<std::thread> workers_;
};

}  // namespace tovik
