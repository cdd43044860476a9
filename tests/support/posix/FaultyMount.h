#pragma once
// tovik-faultfs mounted for one test: a backing folder and a mount point in a fresh temporary
// folder, the tool started on them with the faults and delays the test asks for, and the mount
// gone again when the test ends. Linux only.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace tovik::test {

// How many requests of each kind ("lookup", "getattr", "read", ...) the file system was sent.
using RequestCounts = std::map<std::string, std::int64_t>;

class FaultyMount {
 public:
  struct Availability {
    bool available = false;
    std::string reason;  // why not, for GTEST_SKIP()
  };
  // Whether this machine mounts the tool's file system: /dev/fuse is there, fusermount3 is, the
  // tool was built, and a first mount works. Found out once a test program.
  static const Availability& Available();

  // Puts the files `before` (name and bytes) in the backing folder, starts tovik-faultfs on it with
  // `options`, such as {"--eio-read", "piece005.kVx:0:512"}, and waits until a file made in the
  // backing folder shows through the mount; throws, with what the tool said, when it ends or does
  // not mount in time.
  explicit FaultyMount(const std::vector<std::string>& options = {},
                       const std::map<std::string, std::vector<char>>& before = {});
  // Unmounts, unless Unmount() has, and waits for the tool to end.
  ~FaultyMount();
  FaultyMount(const FaultyMount&) = delete;
  FaultyMount& operator=(const FaultyMount&) = delete;

  // `name` in the backing folder, and in the mount.
  std::string InBacking(const std::string& name) const { return backing_ + name; }
  std::string operator/(const std::string& name) const { return mount_ + name; }
  // The mount, ending in "/".
  const std::string& Path() const { return mount_; }

  // The counts so far, which the tool writes when it is sent SIGUSR1; the mount's own looks for
  // the file it waits on are among them, so a test compares two of them.
  RequestCounts Requests() const;
  // Unmounts with fusermount3 -u and waits for the tool to end; the counts it wrote as it ended.
  RequestCounts Unmount();

 private:
  bool Shows(const std::string& name) const;
  bool Ended();
  void Stop();
  std::string Said() const;

  TempFolder folder_;
  std::string backing_;
  std::string mount_;
  std::string counts_;
  std::string log_;
  pid_t tool_ = -1;
};

}  // namespace tovik::test
