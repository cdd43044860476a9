#pragma once
// The progress bar that the engine moves: a width in pixels, full at 430, reset at 1. The width
// is single precision because the engine's arithmetic (width + step - 1.8) is defined on it.

#include <cstdint>

namespace tovik {

class ProgressBar {
 public:
  virtual ~ProgressBar() = default;
  virtual float Width() const = 0;
  virtual void SetWidth(float width) = 0;
  // What the coming operation copies: `totalBytes` in all, in `pieces` pieces of `pieceBytes`
  // each but the last; the bytes copied start again from none. A bar that moves per piece
  // ignores it. A split of standard input knows neither the bytes nor the pieces before the
  // input's end: both are 0.
  virtual void Expect(std::int64_t /*totalBytes*/, std::int64_t /*pieceBytes*/,
                      std::int64_t /*pieces*/) {}
  // Bytes copied so far by the running operation; a bar that moves per piece ignores it.
  virtual void BytesCopied(std::int64_t /*total*/) {}
  // True once the user asked the running operation to stop (Ctrl-C in a terminal). The engine
  // asks between chunks of its copies and then fails with 18, so that the failure's own path
  // removes what the operation wrote.
  virtual bool Interrupted() const { return false; }
};

}  // namespace tovik
