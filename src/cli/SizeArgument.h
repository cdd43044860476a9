#pragma once
// SIZE of `kvx split -b` read exactly as GNU split reads its -b, so that a size that works with
// one tool works with the other: decimal digits after optional blanks and "+", then at most one
// unit. The units b (512), K k M m G T P E Z Y are powers of 1024, or of 1000 when followed by
// "B" ("KB"; "D" is the old spelling), and "iB" ("KiB") spells the power of 1024 out; a unit
// alone counts once ("K" is 1024). A size above 2^63 - 1 bytes is no size.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tovik::cli {

// The size in bytes (0 for "0", which the caller refuses as GNU split does), or nothing for
// text that GNU split refuses as no size.
std::optional<std::int64_t> ParseSize(std::string_view text);

}  // namespace tovik::cli
