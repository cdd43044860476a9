// tovik-faultfs: a folder mounted through FUSE as it is, but for the faults and delays its command
// line asks for, so that tests and benchmarks meet failing disks and slow network shares. It runs
// in the foreground until the mount is unmounted (fusermount3 -u) or it is sent SIGINT or SIGTERM.

#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FaultFs.h"

namespace {

using namespace tovik::faultfs;

// Writes the counts each time SIGUSR1 arrives. A thread of its own takes the signal with sigwait,
// since writing a file is no work for a signal handler; every thread started after this one is made
// holds the signal back, as this thread does from then on.
class CountsOnSignal {
 public:
  CountsOnSignal(const Counts& counts, std::string path) {
    const auto set = Set();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this, &counts, path = std::move(path)] { Serve(counts, path); });
  }
  ~CountsOnSignal() {
    stopping_ = true;
    ::pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }
  CountsOnSignal(const CountsOnSignal&) = delete;
  CountsOnSignal& operator=(const CountsOnSignal&) = delete;

 private:
  static sigset_t Set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    return set;
  }

  void Serve(const Counts& counts, const std::string& path) const {
    const auto set = Set();
    int signal = 0;
    while (::sigwait(&set, &signal) == 0 && !stopping_) counts.WriteTo(path);
  }

  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

// Whether fusermount3 lets a user open the mount to others (root among them).
bool UsersMayAllowOthers() {
  std::ifstream conf("/etc/fuse.conf");
  std::string line;
  while (std::getline(conf, line))
    if (line.starts_with("user_allow_other")) return true;
  return false;
}

std::string MountOptions() {
  // The kernel checks access against each file's mode, as on a local disk.
  std::string options = "default_permissions,fsname=tovik-faultfs,subtype=tovik-faultfs";
  // A mount is its user's alone; root is let in only by allow_root, which fusermount3 grants a
  // user only where fuse.conf says user_allow_other. Root's own mount is root's already.
  if (::geteuid() != 0 && UsersMayAllowOthers()) options += ",allow_root";
  return options;
}

using Session = std::unique_ptr<fuse_session, decltype(&fuse_session_destroy)>;
using LoopConfig = std::unique_ptr<fuse_loop_config, decltype(&fuse_loop_cfg_destroy)>;

Session NewSession(FaultFs& fs) {
  std::vector<std::string> words{"tovik-faultfs", "-o", MountOptions()};
  std::vector<char*> argv;
  argv.reserve(words.size());
  for (auto& word : words) argv.push_back(word.data());
  fuse_args args{static_cast<int>(argv.size()), argv.data(), 0};
  Session session(fuse_session_new(&args, &Operations(), sizeof(fuse_lowlevel_ops), &fs),
                  fuse_session_destroy);
  fuse_opt_free_args(&args);
  return session;
}

// SIGINT, SIGTERM and SIGHUP end the loop, and the mount with it.
class SignalsEndTheLoop {
 public:
  explicit SignalsEndTheLoop(fuse_session* session) : session_(session) {
    fuse_set_signal_handlers(session_);
  }
  ~SignalsEndTheLoop() { fuse_remove_signal_handlers(session_); }
  SignalsEndTheLoop(const SignalsEndTheLoop&) = delete;
  SignalsEndTheLoop& operator=(const SignalsEndTheLoop&) = delete;

 private:
  fuse_session* session_;
};

class Mounted {
 public:
  explicit Mounted(fuse_session* session) : session_(session) {}
  ~Mounted() { fuse_session_unmount(session_); }
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

 private:
  fuse_session* session_;
};

// Answers requests on several threads until unmounted: the programs under test use several.
int Serve(FaultFs& fs) {
  const auto session = NewSession(fs);
  if (!session) return 1;
  const SignalsEndTheLoop signals(session.get());
  if (fuse_session_mount(session.get(), fs.options.mountpoint.c_str()) != 0) return 1;
  const Mounted mounted(session.get());
  const LoopConfig config(fuse_loop_cfg_create(), fuse_loop_cfg_destroy);
  return fuse_session_loop_mt(session.get(), config.get()) < 0 ? 1 : 0;
}

int Run(Options options) {
  // The modes of new files arrive with the program's umask applied already.
  ::umask(0);
  Fd root(::open(options.backing.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root.Valid()) {
    std::perror(options.backing.c_str());
    return 1;
  }
  FaultFs fs(std::move(options), std::move(root));
  const auto& countFile = fs.options.countFile;
  // Made before the threads that answer requests, so that they hold SIGUSR1 back.
  std::optional<CountsOnSignal> onSignal;
  if (!countFile.empty()) onSignal.emplace(fs.counts, countFile);
  const int status = Serve(fs);
  onSignal.reset();
  if (!countFile.empty()) fs.counts.WriteTo(countFile);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const auto status = ReadCommandLine(argc, argv, options)) return *status;
  try {
    return Run(std::move(options));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "tovik-faultfs: %s\n", error.what());
    return 1;
  }
}
