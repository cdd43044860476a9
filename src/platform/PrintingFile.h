#pragma once
// What every host's open file prints: text lines, each ended by CR LF, one after the other from
// the start of the file, through the host's own WriteAt.

#include <cstdint>
#include <string_view>

#include "Files.h"

namespace tovik {

class PrintingFile : public OpenFile {
 public:
  void PrintLine(std::string_view text) final;

 private:
  std::int64_t printed_ = 0;  // bytes printed so far
};

}  // namespace tovik
