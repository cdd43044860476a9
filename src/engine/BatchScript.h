#pragma once
// The self-merging batch script: five lines that rebuild the source with the command
// interpreter's binary copy, run in the folder of the pieces.

#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// The script's lines for the source name `name` and the copy list ("p001"+"p002" "name").
// Throws failure 52 for a name the interpreter cannot be made to read as written (a double
// quote, a line break or another control character); a "%" is written "%%".
std::vector<std::string> Batch_Script_Lines(std::string_view name, std::string_view copyList);

}  // namespace tovik
