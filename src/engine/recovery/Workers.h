#pragma once
// A fixed team of threads that runs one job at a time, the same job on each, for the arithmetic
// and hashing of recovery files. The calling thread is worker 0 and takes its share; the others
// start with the first job, so that a team that is given none costs nothing, wait between jobs
// and are joined when the team is destroyed, whatever happened meanwhile.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tovik {

class Workers {
 public:
  // `count` workers, at least 1: the calling thread and count - 1 threads.
  explicit Workers(std::size_t count);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  std::size_t Count() const { return count_; }
  // Runs job(worker) for every worker from 0 to Count() - 1 at once and returns when all have
  // ended; then throws the first failure that any of them threw.
  void Run_On_All(const std::function<void(std::size_t)>& job);
  // Runs use(worker, at) for every `at` below `count`, each once, handed out to the workers as
  // each comes free; a failure stops the handing out, and is thrown as Run_On_All throws it.
  void Hand_Out(std::size_t count, const std::function<void(std::size_t, std::size_t)>& use);

  // One worker for each processor the system offers.
  static std::size_t Processors();

 private:
  void Start();
  void Serve(std::size_t worker);
  void Run(std::size_t worker, const std::function<void(std::size_t)>& job);

  std::size_t count_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable start_;
  std::condition_variable done_;
  const std::function<void(std::size_t)>* job_ = nullptr;  // the running job, owned by Run_On_All
  std::size_t round_ = 0;    // counts jobs, so that a thread runs each one once
  std::size_t running_ = 0;  // threads still at the current job
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace tovik
