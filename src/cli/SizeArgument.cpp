#include "SizeArgument.h"

#include <limits>

namespace tovik::cli {
namespace {

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// How many times `base` the unit letter multiplies by; 0 for a letter that is no unit.
int PowerOf(char unit) {
  switch (unit) {
    case 'K':
    case 'k': return 1;
    case 'M':
    case 'm': return 2;
    case 'G': return 3;
    case 'T': return 4;
    case 'P': return 5;
    case 'E': return 6;
    case 'Z': return 7;
    case 'Y': return 8;
    default: return 0;
  }
}

std::optional<std::int64_t> Times(std::int64_t value, std::int64_t factor) {
  if (value > kLargest / factor) return std::nullopt;
  return value * factor;
}

// `value` scaled by the unit that `suffix` names; the whole suffix must be that unit.
std::optional<std::int64_t> Scaled(std::int64_t value, std::string_view suffix) {
  if (suffix.empty()) return value;
  if (suffix == "b") return Times(value, 512);
  const int power = PowerOf(suffix.front());
  if (power == 0) return std::nullopt;
  const std::string_view rest = suffix.substr(1);
  std::int64_t base = 1024;
  if (rest == "B" || rest == "D")
    base = 1000;
  else if (!rest.empty() && rest != "iB")
    return std::nullopt;
  std::optional<std::int64_t> scaled = value;
  for (int i = 0; i < power && scaled; ++i) scaled = Times(*scaled, base);
  return scaled;
}

}  // namespace

std::optional<std::int64_t> ParseSize(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at < text.size() && text[at] == '+') ++at;
  const std::size_t firstDigit = at;
  std::int64_t number = 0;
  for (; at < text.size() && IsDigit(text[at]); ++at) {
    const int digit = text[at] - '0';
    if (number > (kLargest - digit) / 10) return std::nullopt;
    number = number * 10 + digit;
  }
  // A unit without a number counts once, but only where the text starts with the unit.
  if (at == firstDigit) {
    if (at != 0 || text.empty()) return std::nullopt;
    number = 1;
  }
  return Scaled(number, text.substr(at));
}

}  // namespace tovik::cli
