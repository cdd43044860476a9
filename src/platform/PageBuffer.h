#pragma once
// Bytes that begin on a page boundary, as the file system's pages do. The kernel copies between
// its pages and such a buffer several times faster than into one from the heap, which begins 16
// bytes into a page: copies that pass through this process use these.

#include <cstddef>
#include <memory>
#include <span>

namespace tovik {

class PageBuffer {
 public:
  PageBuffer() = default;  // holds nothing until a sized one is moved in
  explicit PageBuffer(std::size_t size);

  std::span<std::byte> Bytes() const { return {bytes_.get(), size_}; }

 private:
  struct Free {
    void operator()(std::byte* bytes) const;
  };

  std::unique_ptr<std::byte, Free> bytes_;
  std::size_t size_ = 0;
};

}  // namespace tovik
