// What the tests that run programs share on every host; each host's own calls are in posix/ and
// windows/.

#include "Run.h"

#include <chrono>
#include <thread>

namespace tovik::test {

bool WaitUntil(const std::function<bool()>& holds, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!holds()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tovik::test
