#pragma once
// The self-merging batch script: five lines that rebuild the source with the command
// interpreter's binary copy, run in the folder of the pieces.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// The interpreter reads at most this many characters of a line and runs the rest as a line of
// its own. Lines are measured in bytes, which are never fewer than the characters they decode to.
inline constexpr std::size_t kMaxScriptLine = 8191;

// The script's lines for the source name `name` cut into `count` pieces. A copy list too long
// for one line goes on several "Copy /b" lines, each after the first appending to the rebuilt
// file; a name outside ASCII is preceded by a switch to UTF-8, and a name holding "!" by a line
// that keeps "!" literal where delayed expansion is on. A "%" is written "%%".
// Throws failure 52 for a name that Windows cannot hold, which the script would read as another
// name or a wildcard.
std::vector<std::string> Batch_Script_Lines(std::string_view name, std::int64_t count);

// True when `head`, the start of a file, is the start of a script written by Batch_Script_Lines
// for some name: the lines before the first "If Exist" line, then that line.
bool Is_Batch_Script(std::string_view head);

}  // namespace tovik
