// What every host's digest shares: the hex form.

#include "Digest.h"

#include <string_view>

namespace tovik {

std::string Digest::Hex() {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string hex;
  for (const auto byte : Finish()) {
    const auto value = std::to_integer<unsigned>(byte);
    hex += kDigits[value >> 4];
    hex += kDigits[value & 15U];
  }
  return hex;
}

}  // namespace tovik
