#include "CrcFile.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "Companions.h"
#include "Path_Rules.h"
#include "RunTimeError.h"

namespace tovik {

namespace {

// 18 digits hold every size below 10^18 bytes without overflowing 64 bits.
constexpr std::size_t kMostSizeDigits = 18;
constexpr std::size_t kCrcDigits = 8;

std::string Hex(std::uint32_t value) {
  char digits[kCrcDigits + 1];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(value));
  return digits;
}

RunTimeError Bad_Line(const std::string& path, std::size_t line, const std::string& why) {
  return RunTimeError(failure::kTypeMismatch, path + " line " + std::to_string(line) + " " + why);
}

// The number in `digits`, all of them decimal (or hex) digits and no more of them than `most`.
template <typename Number>
std::optional<Number> Parsed(std::string_view digits, std::size_t most, int base) {
  if (digits.empty() || digits.size() > most) return std::nullopt;
  Number value = 0;
  const auto end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

}  // namespace

std::string Crc_Path(std::string_view base) { return std::string(base) + ".crc"; }

Crc_File Read_Crc_File(Files& files, const std::string& path) {
  const auto text = Read_Companion(files, path, kLongestCrcFile);
  Crc_File crc{path, {}, 0, 0};
  std::map<std::string, std::size_t> seen;  // key -> its line
  std::size_t number = 0;
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) continue;
    const auto equals = line.find('=');
    const auto key = std::string(line.substr(0, std::min(equals, line.size())));
    if (equals == std::string_view::npos || (key != "filename" && key != "size" && key != "crc32"))
      throw Bad_Line(path, number, "is no filename=, size= or crc32= line");
    if (seen.contains(key))
      throw Bad_Line(path, number, "repeats the " + key + "= of line " + std::to_string(seen[key]));
    seen[key] = number;
    const auto value = line.substr(equals + 1);
    if (key == "filename") {
      crc.name = value;
    } else if (key == "size") {
      const auto size = Parsed<std::int64_t>(value, kMostSizeDigits, 10);
      if (!size) throw Bad_Line(path, number, "gives no size of at most 18 digits");
      crc.size = *size;
    } else {
      const auto value32 =
          value.size() == kCrcDigits ? Parsed<std::uint32_t>(value, kCrcDigits, 16) : std::nullopt;
      if (!value32) throw Bad_Line(path, number, "gives no CRC-32 of eight hex digits");
      crc.crc = *value32;
    }
  }
  for (const auto* key : {"filename", "size", "crc32"})
    if (!seen.contains(key))
      throw RunTimeError(failure::kTypeMismatch, path + " has no " + key + "= line");
  return crc;
}

std::optional<Sidecar_Fault> Crc_Set_Fault(const Crc_File& crc, std::string_view source,
                                           std::int64_t bytes, const Path_Rules& rules) {
  if (!rules.SameName(crc.name, source))
    return Sidecar_Fault{failure::kPathFileAccess, crc.path,
                         "describes " + crc.name + ", not " + std::string(source)};
  if (crc.size != bytes)
    return Sidecar_Fault{failure::kBadRecordLength, crc.path,
                         "gives the size " + std::to_string(crc.size) + "; the pieces hold " +
                             std::to_string(bytes) + " bytes"};
  return std::nullopt;
}

std::optional<Sidecar_Fault> Crc_Value_Fault(const Crc_File& crc, std::uint32_t value) {
  if (crc.crc == value) return std::nullopt;
  return Sidecar_Fault{
      failure::kDeviceIo, crc.path,
      "gives the CRC-32 " + Hex(crc.crc) + "; the joined pieces have " + Hex(value)};
}

}  // namespace tovik
