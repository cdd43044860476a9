#pragma once
// UTF-8, as the program holds names, and UTF-16, as Win32's wide calls take them; and a path as
// the file primitives hand it to Win32: whole, past 260 characters, meaning what it says.

#include <string>
#include <string_view>

namespace tovik::windows {

// Fails with 52, naming `text`, when it is not UTF-8.
std::wstring Wide(std::string_view text);
std::string Utf8(std::wstring_view text);

// `path` in its extended form (\\?\C:\..., \\?\UNC\server\share\...), completed from the current
// folder when relative. Fails with 52, naming `path`, for a name that Windows cannot hold (a
// device such as NUL.txt, a final full stop) unless `path` is in the extended form already, as
// only a user who means that very name writes it, and for what names no file (\\.\COM1).
std::wstring Win32Path(const std::string& path);

// The folder that holds what `path` names, as the program names it: "" for a root.
std::string ParentOf(const std::string& path);

}  // namespace tovik::windows
