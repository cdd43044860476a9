#pragma once
// The CRC-32 of the bytes handed to a ByteSink, the checksum of ZIP, PNG and PAR 2.0 (reflected
// polynomial 0xEDB88320), computed by zlib on every host behind this one interface, so that every
// host writes the same values.

#include <cstddef>
#include <cstdint>
#include <span>

#include "Files.h"

namespace tovik {

class Crc32 : public ByteSink {
 public:
  void Take(std::span<const std::byte> bytes) override;
  // The CRC-32 of everything taken so far; the next bytes taken start a new one.
  std::uint32_t Finish();

 private:
  std::uint32_t value_ = 0;
};

}  // namespace tovik
