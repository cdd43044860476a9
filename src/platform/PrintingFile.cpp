/*
 * Appends lines through WriteAt at a running byte count.
 */
#include "PrintingFile.h"

#include <span>
#include <string>

namespace tovik {

void PrintingFile::PrintLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteAt(printed_ + 1, std::as_bytes(std::span(line)));
  // A WriteAt that throws leaves the count unchanged.
  printed_ += static_cast<std::int64_t>(line.size());
}

}  // namespace tovik
