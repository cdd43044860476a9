#pragma once
// The way of copying into a file system that is fastest there, found by trying it: the first
// copies into it alternate between the kernel's copy and reads and writes of a buffer, each
// timed, until each way has moved enough bytes to tell, and the faster is kept from then on. The
// kernel's copy shares extents or copies on the server where it can, which no copy of the bytes
// comes near: a rate that a copy through the buffer could not beat by much ends the trial at once,
// before a byte is copied the slow way and its extents are lost. On file systems held in memory
// either way may be the faster, as the kernel goes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tovik {

enum class Copy_Way : std::size_t { Kernel, Buffer };

class Copy_Trial {
 public:
  // Bytes each way moves before the faster is chosen.
  static constexpr std::int64_t kEnough = std::int64_t{16} << 20;
  // Bytes a second of a kernel's copy that ends the trial: above what a copy of the bytes through
  // page-cached files reaches on one core, and reached by a copy of no bytes whatever it costs to
  // start (extents shared, or a copy on the server).
  static constexpr double kNoCopy = 4e9;

  // The way of the next copy.
  Copy_Way Next() const {
    if (chosen_) return *chosen_;
    return Moved(Copy_Way::Buffer) < Moved(Copy_Way::Kernel) ? Copy_Way::Buffer : Copy_Way::Kernel;
  }

  // A copy `way` moved `bytes` in `seconds`.
  void Record(Copy_Way way, std::int64_t bytes, double seconds) {
    if (chosen_) return;
    const auto at = static_cast<std::size_t>(way);
    bytes_[at] += bytes;
    seconds_[at] += seconds;
    if (way == Copy_Way::Kernel && static_cast<double>(bytes) > kNoCopy * seconds)
      chosen_ = Copy_Way::Kernel;
    else if (Moved(Copy_Way::Kernel) >= kEnough && Moved(Copy_Way::Buffer) >= kEnough)
      chosen_ =
          Rate(Copy_Way::Buffer) > Rate(Copy_Way::Kernel) ? Copy_Way::Buffer : Copy_Way::Kernel;
  }

  std::optional<Copy_Way> Chosen() const { return chosen_; }

 private:
  std::int64_t Moved(Copy_Way way) const { return bytes_[static_cast<std::size_t>(way)]; }
  double Rate(Copy_Way way) const {
    const auto at = static_cast<std::size_t>(way);
    return static_cast<double>(bytes_[at]) / seconds_[at];
  }

  std::array<std::int64_t, 2> bytes_{};
  std::array<double, 2> seconds_{};
  std::optional<Copy_Way> chosen_;
};

}  // namespace tovik
