#pragma once
// The copy that every host falls back to where its kernel cannot copy or clone a range, and that
// hands the bytes to a ByteSink as they pass: through one buffer on a page boundary, whatever the
// count, with the files' own ReadAt and WriteAt.

#include <cstdint>

#include "Files.h"
#include "PageBuffer.h"

namespace tovik {

class BufferCopy {
 public:
  // Copies `count` bytes; `seen`, when given, is handed each part before it is written.
  void Copy(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
            std::int64_t count, ByteSink* seen);
  // Hands `count` bytes of `from` to `seen`, a buffer at a time, writing nothing.
  void Read(OpenFile& from, std::int64_t position, std::int64_t count, ByteSink& seen);

 private:
  PageBuffer buffer_;
};

}  // namespace tovik
