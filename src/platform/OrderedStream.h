#pragma once
// What standard input and output are on every host (Files::StandardInput, StandardOutput): a file
// read or written in order from position 1, its bytes counted here, the handle the program's own,
// neither locked nor closed by an operation. Each host reads and writes its handle.

#include <cstdint>
#include <span>
#include <string>

#include "PrintingFile.h"

namespace tovik {

class OrderedStream : public PrintingFile {
 public:
  // `name` is what failures call it: "the standard input".
  explicit OrderedStream(std::string name) : name_(std::move(name)) {}

  std::int64_t Length() const final { return done_; }
  void ReadAt(std::int64_t position, std::span<std::byte> buffer) final;
  std::int64_t ReadUpTo(std::int64_t position, std::span<std::byte> buffer) final;
  void WriteAt(std::int64_t position, std::span<const std::byte> buffer) final;
  void CutTo(std::int64_t length) final;
  void Lock() final {}
  void Close() final {}

 protected:
  // One read of the handle into `buffer`: the count, 0 at the end of the input.
  virtual std::int64_t Read_Some(std::span<std::byte> buffer) = 0;
  // One write of the handle from `buffer`: the count written, at least one.
  virtual std::int64_t Write_Some(std::span<const std::byte> buffer) = 0;

  const std::string& Name() const { return name_; }

 private:
  // Fails with 5 for a position other than the next byte.
  void In_Order(std::int64_t position) const;

  std::string name_;
  std::int64_t done_ = 0;  // bytes read or written so far
};

}  // namespace tovik
