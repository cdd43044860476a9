#pragma once
// The self-merging batch script: run under the command interpreter, it checks the pieces beside
// it, joins them with the interpreter's binary copy under a temporary name and only then puts the
// rebuilt file in place, whatever folder it is started from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

struct Path_Rules;

// The script's lines for the source name `name` of `length` bytes cut into pieces of `size`
// bytes. Every piece is checked for its length first (all but the last `size` bytes, the last the
// rest); a fault is reported by name and changes no file. Lists of pieces longer than the
// interpreter's 8191-character line go on several lines; a name outside ASCII gets a switch to
// UTF-8. A "%" is written "%%". Throws failure 52 for a name that Windows cannot hold or that
// names another folder, which the script would read as another file or a wildcard.
std::vector<std::string> Batch_Script_Lines(std::string_view name, std::int64_t length,
                                            std::int64_t size);

// True when `head`, the start of a file, is the start of a script that rebuilds the source named
// `name`: one written by Batch_Script_Lines, or by the earlier versions of this program, whose
// scripts began by deleting the rebuilt file ("If Exist", after a switch to UTF-8 or a line
// keeping "!" literal).
bool Is_Batch_Script(std::string_view head, std::string_view name);

// No script of this program is longer, whatever the names of its 999 pieces.
inline constexpr std::int64_t kLongestScript = std::int64_t{1} << 20;

// The pieces that `text`, a whole script of this program for the source `name`, joins: their
// lengths by number from 1, each the length the script checks, or -1 where it checks none (the
// scripts of earlier versions joined without checking). Nothing when `text` is no such script,
// or its pieces are not numbers 1 to n, each once. Names compare as the host's `rules` compare
// them.
std::optional<std::vector<std::int64_t>> Script_Pieces(std::string_view text, std::string_view name,
                                                       const Path_Rules& rules);

}  // namespace tovik
