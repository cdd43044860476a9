// Conversions between the program's UTF-8 and Win32's UTF-16, and the extended form of a path.

#include "WidePaths.h"

#include <windows.h>

#include <vector>

#include "Path_Rules.h"
#include "RunTimeError.h"

namespace tovik::windows {

std::wstring Wide(std::string_view text) {
  if (text.empty()) return {};
  const auto size = static_cast<int>(text.size());
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (length <= 0) throw RunTimeError(failure::kBadFileName, std::string(text) + " is not UTF-8");
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const auto size = static_cast<int>(text.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(std::max(length, 0)), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

namespace {

constexpr std::size_t kLongestName = 255;

// What the process's current folder makes of a relative path, as Win32 reads one.
std::string Completed(const std::string& path) {
  const auto wide = Wide(path);
  std::vector<wchar_t> full(MAX_PATH);
  for (;;) {
    const auto length =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) throw RunTimeError(failure::kBadFileName, path);
    if (length < full.size()) return Utf8(std::wstring_view(full.data(), length));
    full.resize(length);
  }
}

}  // namespace

std::wstring Win32Path(const std::string& path) {
  const auto& rules = Path_Rules::Windows();
  const auto name = rules.LastName(path);
  // The extended form would create such a name as written, which no other program could open,
  // unless the user wrote it so; and no Windows file system holds a name of more than 255 UTF-16
  // characters.
  const bool extendedAlready = path.starts_with(R"(\\?\)");
  if (!name.empty() && name != "." && name != ".." &&
      ((!extendedAlready && !Path_Rules::WindowsCanHold(name)) || Wide(name).size() > kLongestName))
    throw RunTimeError(failure::kBadFileName, path);
  auto extended = Path_Rules::ExtendedPath(path);
  if (extended.empty() && !path.empty()) extended = Path_Rules::ExtendedPath(Completed(path));
  if (extended.empty()) throw RunTimeError(failure::kBadFileName, path);
  return Wide(extended);
}

std::string ParentOf(const std::string& path) {
  const auto& rules = Path_Rules::Windows();
  const auto root = rules.RootLength(path);
  auto end = path.size();
  while (end > root && rules.separators.find(path[end - 1]) != std::string_view::npos) --end;
  while (end > root && rules.separators.find(path[end - 1]) == std::string_view::npos) --end;
  if (end == 0) return {};
  return path.substr(0, end);
}

}  // namespace tovik::windows
