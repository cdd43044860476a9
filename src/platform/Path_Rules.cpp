#include "Path_Rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "HostProcess.h"

namespace tovik {

namespace {

constexpr std::string_view kExtended = R"(\\?\)";
constexpr std::string_view kExtendedUnc = R"(\\?\UNC\)";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Upper-case letters of two-byte UTF-8 and their lower-case forms: `first` to `last` become
// `first + offset` on, every one of them or (alternating) every second one starting at `first`.
struct CaseRange {
  char32_t first;
  char32_t last;
  char32_t offset;
  bool alternating;
};

// Latin-1, Latin Extended-A, Greek and Cyrillic: the capitals that names in European languages
// use. Windows folds every script; these are the ones a comparison here folds alike.
constexpr std::array kCaseRanges{
    CaseRange{0x00C0, 0x00D6, 0x20, false}, CaseRange{0x00D8, 0x00DE, 0x20, false},
    CaseRange{0x0100, 0x012E, 1, true},     CaseRange{0x0132, 0x0136, 1, true},
    CaseRange{0x0139, 0x0147, 1, true},     CaseRange{0x014A, 0x0176, 1, true},
    CaseRange{0x0179, 0x017D, 1, true},     CaseRange{0x0391, 0x03A1, 0x20, false},
    CaseRange{0x03A3, 0x03AB, 0x20, false}, CaseRange{0x0400, 0x040F, 0x50, false},
    CaseRange{0x0410, 0x042F, 0x20, false},
};

char32_t Lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c == 0x0178) return 0x00FF;  // Y with diaeresis, whose small form is in Latin-1
  for (const auto& range : kCaseRanges) {
    if (c < range.first || c > range.last) continue;
    if (range.alternating && (c - range.first) % 2 != 0) return c;
    return c + range.offset;
  }
  return c;
}

// `name` with the capitals above in their small forms. Every one of them, and its small form, is
// two bytes of UTF-8, so the folded name keeps the byte length and the places of the original.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (std::size_t at = 0; at < folded.size(); ++at) {
    const auto lead = static_cast<unsigned char>(folded[at]);
    if (lead < 0x80) {
      folded[at] = static_cast<char>(Lower(lead));
      continue;
    }
    if ((lead & 0xE0U) != 0xC0U || at + 1 == folded.size()) continue;
    const auto trail = static_cast<unsigned char>(folded[at + 1]);
    if ((trail & 0xC0U) != 0x80U) continue;
    const auto lower = Lower((char32_t{lead & 0x1FU} << 6) | (trail & 0x3FU));
    folded[at] = static_cast<char>(0xC0U | (lower >> 6));
    folded[at + 1] = static_cast<char>(0x80U | (lower & 0x3FU));
    ++at;
  }
  return folded;
}

// Wildcards, stream and device separators, redirections, folder separators (a POSIX name may
// hold "\", as in "..\victim.txt") and characters below the blank: each would have Windows or its
// command interpreter read another name than the one written, in another folder, or none.
bool Forbidden_Character(char c) {
  const auto code = static_cast<unsigned char>(c);
  return std::string_view(R"("*?<>:|\/)").find(c) != std::string_view::npos || code < 0x20 ||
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

// Windows names are Unicode; a name that is no UTF-8 has no Windows name to match.
bool Valid_Utf8(std::string_view text) {
  while (!text.empty()) {
    const auto length = Utf8_Sequence_Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

// The end of the name that starts at `from`: the next separator, or the end of the path.
std::size_t NameEnd(std::string_view path, std::size_t from) {
  while (from < path.size() && !IsSeparator(path[from])) ++from;
  return from;
}

// "\\server\share" and the separator after it, from `start`, the first character of the
// server's name; 0 when the server or the share has no name.
std::size_t ServerShareEnd(std::string_view path, std::size_t start) {
  const auto server = NameEnd(path, start);
  if (server == start || server == path.size()) return 0;
  const auto share = NameEnd(path, server + 1);
  if (share == server + 1) return 0;
  return share < path.size() ? share + 1 : share;
}

// An environment variable's value, "" when it is not set.
std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::size_t WindowsRootLength(std::string_view path) {
  if (path.starts_with(kExtendedUnc)) return ServerShareEnd(path, kExtendedUnc.size());
  if (path.starts_with(kExtended)) {
    const auto rest = path.substr(kExtended.size());
    const bool drive = rest.size() >= 2 && IsDriveLetter(rest[0]) && rest[1] == ':';
    if (!drive) return kExtended.size();
    return kExtended.size() + (rest.size() > 2 && IsSeparator(rest[2]) ? 3 : 2);
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]))
    return ServerShareEnd(path, 2);
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':')
    return path.size() > 2 && IsSeparator(path[2]) ? 3 : 2;
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

// The extended form of the root of `path`, `root` characters long, without its last separator;
// "" where only the process's current folder completes the path: a relative path, one rooted on
// the current drive ("\\x"), one in the current folder of a drive ("C:x").
std::string ExtendedRoot(std::string_view path, std::size_t root) {
  if (root >= 2 && path[1] == ':') {
    if (root == 2 && path.size() > 2) return {};
    return std::string(kExtended) + path[0] + ':';
  }
  if (root <= 1) return {};
  auto unc = std::string(kExtendedUnc) + std::string(path.substr(2, root - 2));
  if (IsSeparator(unc.back())) unc.pop_back();
  std::replace(unc.begin(), unc.end(), '/', '\\');
  return unc;
}

}  // namespace

const Path_Rules& Path_Rules::Windows() {
  static const Path_Rules rules{'\\',
                                "\\/",
                                "C:\\",
                                Target::DriveLetter,
                                "Invalid drive letter! Default C: drive will use here",
                                "Invalid drive!",
                                true,
                                true};
  return rules;
}

const Path_Rules& Path_Rules::Posix() {
  // "/" is writable by root alone; the home folder is the user's own, as C:\ is on Windows.
  static const Path_Rules rules{'/',
                                "/",
                                HomeTarget(Variable("HOME"), AccountHome),
                                Target::Absolute,
                                "Invalid folder! Default home folder will use here",
                                "Invalid folder!",
                                false,
                                false};
  return rules;
}

const Path_Rules& Path_Rules::Host() {
#ifdef _WIN32
  return Windows();
#else
  return Posix();
#endif
}

std::string Path_Rules::HomeTarget(std::string_view home,
                                   const std::function<std::string()>& accountHome) {
  std::string folder(home);
  if (!folder.starts_with('/')) folder = accountHome();
  if (!folder.starts_with('/')) return "/";
  if (!folder.ends_with('/')) folder += '/';
  return folder;
}

bool Path_Rules::IsValidTarget(std::string_view typed) const {
  if (validTarget == Target::Absolute) return typed.starts_with('/');
  if (typed.size() < 3) return false;
  // A and B are diskette drives, never a target.
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(typed[0])));
  return drive >= 'C' && drive <= 'Z' && typed[1] == ':' && typed[2] == '\\';
}

std::string Path_Rules::WithSeparator(std::string folder) const {
  if (folder.empty() || separators.find(folder.back()) == std::string_view::npos)
    folder += joinSeparator;
  return folder;
}

std::size_t Path_Rules::RootLength(std::string_view path) const {
  if (validTarget == Target::DriveLetter) return WindowsRootLength(path);
  return path.starts_with('/') ? 1 : 0;
}

std::string_view Path_Rules::LastName(std::string_view path) const {
  path.remove_prefix(RootLength(path));
  while (!path.empty() && separators.find(path.back()) != std::string_view::npos)
    path.remove_suffix(1);
  const auto last = path.find_last_of(separators);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

bool Path_Rules::SameName(std::string_view a, std::string_view b) const {
  return foldsCase ? Folded(a) == Folded(b) : a == b;
}

bool Path_Rules::NameStartsWith(std::string_view name, std::string_view start) const {
  return name.size() >= start.size() && SameName(name.substr(0, start.size()), start);
}

bool Path_Rules::NameEndsWith(std::string_view name, std::string_view end) const {
  return name.size() >= end.size() && SameName(name.substr(name.size() - end.size()), end);
}

bool Path_Rules::WindowsCanHold(std::string_view name) {
  return std::none_of(name.begin(), name.end(), Forbidden_Character) && !Dropped_End(name) &&
         !Device_Name(name) && Valid_Utf8(name);
}

std::string Path_Rules::ExtendedPath(std::string_view path) {
  if (path.starts_with(kExtended)) return std::string(path);
  const auto root = WindowsRootLength(path);
  auto extended = ExtendedRoot(path, root);
  if (extended.empty()) return {};
  std::vector<std::string_view> names;
  for (auto at = root; at < path.size();) {
    const auto end = NameEnd(path, at);
    const auto name = path.substr(at, end - at);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    at = end + 1;
  }
  for (const auto name : names) extended.append("\\").append(name);
  if (names.empty() || IsSeparator(path.back())) extended += '\\';
  return extended;
}

std::size_t Utf8_Sequence_Length(std::string_view text) {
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

}  // namespace tovik
