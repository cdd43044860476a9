#pragma once
// The self-merging batch script: five lines, more for long sets and some names, that rebuild the
// source with the command interpreter's binary copy, run in the folder of the pieces.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// The script's lines for the source name `name` cut into `count` pieces. A copy list longer than
// the interpreter's 8191-character line goes on several "Copy /b" lines, each after the first
// appending to the rebuilt file; a name outside ASCII is preceded by a switch to UTF-8, and a name
// holding "!" by a line that keeps "!" literal where delayed expansion is on. A "%" is written
// "%%". Throws failure 52 for a name that Windows cannot hold, which the script would read as
// another name or a wildcard.
std::vector<std::string> Batch_Script_Lines(std::string_view name, std::int64_t count);

// True when `head`, the start of a file, is the start of a script written by Batch_Script_Lines
// for some name: its opening lines, if any, then its "If Exist" line whole.
bool Is_Batch_Script(std::string_view head);

}  // namespace tovik
