/*
 * Allocates and frees raw, uninitialised memory on 4096-byte boundaries.
 */
#include "PageBuffer.h"

#include <new>

namespace tovik {

namespace {
constexpr std::align_val_t kPage{4096};
}  // namespace

PageBuffer::PageBuffer(std::size_t size)
    : bytes_(static_cast<std::byte*>(::operator new(size, kPage))), size_(size) {}

// Memory from aligned new must be deleted with the same alignment.
void PageBuffer::Free::operator()(std::byte* bytes) const { ::operator delete(bytes, kPage); }

}  // namespace tovik
