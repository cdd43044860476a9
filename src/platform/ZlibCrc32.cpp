// CRC-32 by zlib, on every host.

#include <zlib.h>

#include <algorithm>
#include <utility>

#include "Crc32.h"

namespace tovik {

void Crc32::Take(std::span<const std::byte> bytes) {
  // zlib counts in uInt; a span of more than 4 GiB is taken in parts.
  constexpr std::size_t kPart = std::size_t{1} << 30;
  while (!bytes.empty()) {
    const auto part = bytes.first(std::min(bytes.size(), kPart));
    value_ = static_cast<std::uint32_t>(
        crc32(value_, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(part.size())));
    bytes = bytes.subspan(part.size());
  }
}

std::uint32_t Crc32::Finish() { return std::exchange(value_, 0); }

}  // namespace tovik
