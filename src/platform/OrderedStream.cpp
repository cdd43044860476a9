/*
 * Builds whole reads and writes out of the partial ones a handle gives, keeping one running byte
 * count that serves as the length and fixes where the next call must start.
 */
#include "OrderedStream.h"

#include <iterator>

#include "Files.h"
#include "RunTimeError.h"

namespace tovik {

void OrderedStream::ReadAt(std::int64_t position, std::span<std::byte> buffer) {
  // Bytes that arrived before the early end stay counted, so the position moves on even when this
  // throws.
  if (ReadUpTo(position, buffer) < std::ssize(buffer))
    throw RunTimeError(failure::kDeviceIo, name_ + " ended early");
}

std::int64_t OrderedStream::ReadUpTo(std::int64_t position, std::span<std::byte> buffer) {
  In_Order(position);
  std::int64_t got = 0;
  // A pipe hands over what its writer wrote so far; the buffer is filled unless the input ends.
  while (got < std::ssize(buffer)) {
    const auto read = Read_Some(buffer.subspan(static_cast<std::size_t>(got)));
    if (read == 0) break;
    got += read;
  }
  done_ += got;
  return got;
}

void OrderedStream::WriteAt(std::int64_t position, std::span<const std::byte> buffer) {
  In_Order(position);
  while (!buffer.empty()) {
    const auto put = Write_Some(buffer);
    buffer = buffer.subspan(static_cast<std::size_t>(put));
    // Counted part by part, so a later part that throws leaves the earlier ones counted.
    done_ += put;
  }
}

void OrderedStream::CutTo(std::int64_t /*length*/) {
  throw RunTimeError(failure::kPathFileAccess, name_ + " cannot be cut");
}

void OrderedStream::In_Order(std::int64_t position) const {
  // After 10 bytes only position 11 passes.
  if (position != done_ + 1)
    throw RunTimeError(failure::kInvalidCall, name_ + " is read and written in order");
}

}  // namespace tovik
