#include "BufferCopy.h"

#include <algorithm>
#include <span>

namespace tovik {

namespace {

// Small enough to stay in the processor's cache between the read that fills it and the write and
// the hand-over that use it.
constexpr std::size_t kCopyBuffer = std::size_t{256} << 10;

// Reads `count` bytes of `from` a buffer at a time, handing each part and how far into the
// range it starts to `use`.
template <typename Use>
void ReadChunks(PageBuffer& buffer, OpenFile& from, std::int64_t position, std::int64_t count,
                Use use) {
  if (buffer.Bytes().empty()) buffer = PageBuffer(kCopyBuffer);
  for (std::int64_t done = 0; done < count;) {
    const auto chunk = std::min<std::int64_t>(count - done, std::ssize(buffer.Bytes()));
    const auto part = buffer.Bytes().first(static_cast<std::size_t>(chunk));
    from.ReadAt(position + done, part);
    use(std::span<const std::byte>(part), done);
    done += chunk;
  }
}

}  // namespace

void BufferCopy::Copy(OpenFile& from, std::int64_t fromPosition, OpenFile& to,
                      std::int64_t toPosition, std::int64_t count, ByteSink* seen) {
  ReadChunks(buffer_, from, fromPosition, count,
             [&](std::span<const std::byte> part, std::int64_t done) {
               if (seen != nullptr) seen->Take(part);
               to.WriteAt(toPosition + done, part);
             });
}

void BufferCopy::Read(OpenFile& from, std::int64_t position, std::int64_t count, ByteSink& seen) {
  ReadChunks(buffer_, from, position, count,
             [&](std::span<const std::byte> part, std::int64_t) { seen.Take(part); });
}

}  // namespace tovik
