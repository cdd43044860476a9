#pragma once
// NAME.crc, which Total Commander and Krusader write beside the NAME.001, NAME.002, ... pieces
// they cut: the lines filename=NAME, size=BYTES and crc32=HEX (eight hex digits), each saying what
// the whole joined file is. A merge checks the name and the size before it writes a byte, and the
// CRC-32 of the bytes it joined before the joined file takes its name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Checksums.h"

namespace tovik {

class Files;
struct Path_Rules;

// The .crc file of the set whose base path is `base`: /out/a.zip gives /out/a.zip.crc.
std::string Crc_Path(std::string_view base);
// No .crc file is longer: three short lines and a name.
inline constexpr std::int64_t kLongestCrcFile = 4096;

struct Crc_File {
  std::string path;
  std::string name;       // of the joined file
  std::int64_t size = 0;  // of the joined file, in bytes
  std::uint32_t crc = 0;  // of the joined file
};

// Reads the .crc file at `path` strictly: each of its three lines exactly once, lines ended by a
// line feed or CR LF, blank lines passed over. Anything else, a size of more than 18 digits or a
// CRC-32 of other than eight hex digits fails with 13, naming the file and the line; a file that
// is no regular file of at most kLongestCrcFile bytes fails with 75.
Crc_File Read_Crc_File(Files& files, const std::string& path);

// What differs between the .crc file and the set of `source` whose pieces hold `bytes`: the name
// it describes (75), the size (59); nothing when both agree. Names compare as `rules` compare.
std::optional<Sidecar_Fault> Crc_Set_Fault(const Crc_File& crc, std::string_view source,
                                           std::int64_t bytes, const Path_Rules& rules);
// The joined bytes' CRC-32 `value` against the file's (57); nothing when they agree.
std::optional<Sidecar_Fault> Crc_Value_Fault(const Crc_File& crc, std::uint32_t value);

}  // namespace tovik
