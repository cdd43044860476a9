#include "BatchScript.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "RunTimeError.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

// The interpreter reads at most this many characters of a line and runs the rest as a line of
// its own. Lines are measured in bytes, which are never fewer than the characters they decode to.
constexpr std::size_t kMaxScriptLine = 8191;
// The interpreter reads a script in the console's code page; from this line on it reads UTF-8.
constexpr std::string_view kUtf8Line = "@chcp 65001 > nul";
// With delayed expansion on (cmd /v:on, or the registry), "!" would start a variable even
// between quotes; this line turns it off for the script alone.
constexpr std::string_view kLiteralBangLine = "@SetLocal DisableDelayedExpansion";
constexpr std::string_view kCopy = "Copy /b ";

// Wildcards, stream and device separators, redirections, and characters below the blank: in a
// script each would name other files than the one written, or none.
bool Forbidden_Character(char c) {
  const auto code = static_cast<unsigned char>(c);
  return std::string_view(R"("*?<>:|)").find(c) != std::string_view::npos || code < 0x20 ||
         code == 0x7F;
}

// Windows drops a final full stop or blank, so "name." would be read as "name".
bool Dropped_End(std::string_view name) { return name.ends_with('.') || name.ends_with(' '); }

// CON, NUL, COM1 and the rest name devices whatever extension follows them.
bool Device_Name(std::string_view name) {
  auto base = name.substr(0, name.find('.'));
  while (base.ends_with(' ')) base.remove_suffix(1);
  std::string upper(base);
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  });
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '0' && upper[3] <= '9';
}

// The length of the UTF-8 sequence at the start of `text`, or 0 when none starts there
// (a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF).
std::size_t Sequence_Length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(i) & 0xC0) != 0x80) return 0;
  return length;
}

// Windows names are Unicode; a name that is no UTF-8 has no Windows name to match.
bool Valid_Utf8(std::string_view text) {
  while (!text.empty()) {
    const auto length = Sequence_Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

bool Windows_Cannot_Hold(std::string_view name) {
  return std::any_of(name.begin(), name.end(), Forbidden_Character) || Dropped_End(name) ||
         Device_Name(name) || !Valid_Utf8(name);
}

bool Outside_Ascii(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// In a batch file "%" starts a variable; "%%" is a plain "%".
std::string Escape_Percent(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

std::string Quoted(std::string_view name) { return '"' + Escape_Percent(name) + '"'; }

// "Copy /b" lines joining the pieces in order into the rebuilt file, as many pieces a line as
// fit within the line limit. Every line after the first starts from the rebuilt file, so that
// it appends to it.
std::vector<std::string> Copy_Lines(std::string_view name, std::int64_t count) {
  const auto rebuilt = Quoted(name);
  const auto target = ' ' + rebuilt;
  std::vector<std::string> lines;
  auto line = std::string(kCopy);
  std::int64_t onLine = 0;  // pieces on `line`
  for (std::int64_t number = 1; number <= count; ++number) {
    const auto piece = Quoted(modSplit_Merge::Piece_Name(name, number));
    if (onLine > 0 && line.size() + 1 + piece.size() + target.size() > kMaxScriptLine) {
      lines.push_back(line + target);
      line = std::string(kCopy) + rebuilt;
      onLine = 0;
    }
    if (line.size() > kCopy.size()) line += '+';
    line += piece;
    ++onLine;
  }
  lines.push_back(line + target);
  return lines;
}

// "If Exist "N" DEL "N"" for one name N, written both times alike.
bool Is_Delete_Line(std::string_view line) {
  constexpr std::string_view kOpen = "If Exist \"";
  constexpr std::string_view kMiddle = "\" DEL \"";
  if (line.size() < kOpen.size() + kMiddle.size() + 3 || !line.starts_with(kOpen) ||
      !line.ends_with('"'))
    return false;
  const auto both = line.substr(kOpen.size(), line.size() - kOpen.size() - 1);
  if ((both.size() - kMiddle.size()) % 2 != 0) return false;
  const auto half = (both.size() - kMiddle.size()) / 2;
  const auto name = both.substr(0, half);
  return both.substr(half, kMiddle.size()) == kMiddle &&
         both.substr(half + kMiddle.size()) == name && name.find('"') == std::string_view::npos;
}

}  // namespace

std::vector<std::string> Batch_Script_Lines(std::string_view name, std::int64_t count) {
  if (Windows_Cannot_Hold(name))
    throw RunTimeError(failure::kBadFileName,
                       "no batch script for a name that Windows cannot hold: " + std::string(name));
  std::vector<std::string> lines;
  if (Outside_Ascii(name)) lines.emplace_back(kUtf8Line);
  if (name.find('!') != std::string_view::npos) lines.emplace_back(kLiteralBangLine);
  const auto quoted = Quoted(name);
  lines.push_back("If Exist " + quoted + " DEL " + quoted);
  const auto copies = Copy_Lines(name, count);
  lines.insert(lines.end(), copies.begin(), copies.end());
  const auto indent = "@Echo" + std::string(19, ' ');
  const auto frame = indent + std::string(50, '*');
  const auto spaces = std::string(5, ' ');
  lines.push_back(frame);
  lines.push_back(indent + "*" + spaces + "visit " + std::string(kWebAddress) + spaces + "*");
  lines.push_back(frame);
  return lines;
}

bool Is_Batch_Script(std::string_view head) {
  for (const auto opening : std::array{kUtf8Line, kLiteralBangLine}) {
    if (head.starts_with(opening) && head.substr(opening.size()).starts_with("\r\n"))
      head.remove_prefix(opening.size() + 2);
  }
  const auto end = head.find("\r\n");
  return end != std::string_view::npos && Is_Delete_Line(head.substr(0, end));
}

}  // namespace tovik
