// The SSSE3 kernel: 16 of a group's low or high bytes at a time, looked up with pshufb.
// Built with the instruction set enabled for these functions alone, so that the program still
// starts on processors without it and picks another kernel there.

#include "Gf16.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define TOVIK_SSSE3 __attribute__((target("ssse3")))

namespace tovik::gf16 {

namespace {

TOVIK_SSSE3 __m128i Load(const std::byte* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

TOVIK_SSSE3 void Store(std::byte* at, __m128i value) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
}

// Eight words as their eight low bytes, then their eight high bytes.
TOVIK_SSSE3 __m128i Split_Bytes(__m128i words) {
  const __m128i order = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  return _mm_shuffle_epi8(words, order);
}

TOVIK_SSSE3 void Prepare(const std::byte* words, std::byte* working, std::size_t bytes) {
  for (std::size_t at = 0; at < bytes; at += kGroup) {
    const __m128i a = Split_Bytes(Load(words + at));
    const __m128i b = Split_Bytes(Load(words + at + 16));
    const __m128i c = Split_Bytes(Load(words + at + 32));
    const __m128i d = Split_Bytes(Load(words + at + 48));
    Store(working + at, _mm_unpacklo_epi64(a, b));
    Store(working + at + 16, _mm_unpacklo_epi64(c, d));
    Store(working + at + 32, _mm_unpackhi_epi64(a, b));
    Store(working + at + 48, _mm_unpackhi_epi64(c, d));
  }
}

TOVIK_SSSE3 void Finish(const std::byte* working, std::byte* words, std::size_t bytes) {
  for (std::size_t at = 0; at < bytes; at += kGroup) {
    const __m128i low0 = Load(working + at);
    const __m128i low1 = Load(working + at + 16);
    const __m128i high0 = Load(working + at + 32);
    const __m128i high1 = Load(working + at + 48);
    Store(words + at, _mm_unpacklo_epi8(low0, high0));
    Store(words + at + 16, _mm_unpackhi_epi8(low0, high0));
    Store(words + at + 32, _mm_unpacklo_epi8(low1, high1));
    Store(words + at + 48, _mm_unpackhi_epi8(low1, high1));
  }
}

TOVIK_SSSE3 __m128i Table(const std::array<std::uint8_t, 16>& table) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(table.data()));
}

TOVIK_SSSE3 void Multiply_Add(const Split_Tables& factor, const std::byte* in, std::byte* acc,
                              std::size_t bytes) {
  const __m128i low0 = Table(factor.table[0]);
  const __m128i high0 = Table(factor.table[1]);
  const __m128i low1 = Table(factor.table[2]);
  const __m128i high1 = Table(factor.table[3]);
  const __m128i low2 = Table(factor.table[4]);
  const __m128i high2 = Table(factor.table[5]);
  const __m128i low3 = Table(factor.table[6]);
  const __m128i high3 = Table(factor.table[7]);
  const __m128i mask = _mm_set1_epi8(0x0F);
  // Sixteen words at a time, half a group: their low bytes at `at`, their high bytes 32 further.
  for (std::size_t group = 0; group < bytes; group += kGroup) {
    for (auto at = group; at < group + 32; at += 16) {
      const __m128i in_low = Load(in + at);
      const __m128i in_high = Load(in + at + 32);
      const __m128i n0 = _mm_and_si128(in_low, mask);
      const __m128i n1 = _mm_and_si128(_mm_srli_epi16(in_low, 4), mask);
      const __m128i n2 = _mm_and_si128(in_high, mask);
      const __m128i n3 = _mm_and_si128(_mm_srli_epi16(in_high, 4), mask);
      const __m128i low =
          _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(low0, n0), _mm_shuffle_epi8(low1, n1)),
                        _mm_xor_si128(_mm_shuffle_epi8(low2, n2), _mm_shuffle_epi8(low3, n3)));
      const __m128i high =
          _mm_xor_si128(_mm_xor_si128(_mm_shuffle_epi8(high0, n0), _mm_shuffle_epi8(high1, n1)),
                        _mm_xor_si128(_mm_shuffle_epi8(high2, n2), _mm_shuffle_epi8(high3, n3)));
      Store(acc + at, _mm_xor_si128(Load(acc + at), low));
      Store(acc + at + 32, _mm_xor_si128(Load(acc + at + 32), high));
    }
  }
}

constexpr Kernel kSsse3{Kernel_Kind::Ssse3, "SSSE3", Prepare, Finish, Multiply_Add};

}  // namespace

const Kernel* Ssse3_Kernel() { return &kSsse3; }

}  // namespace tovik::gf16

#else

namespace tovik::gf16 {
const Kernel* Ssse3_Kernel() { return nullptr; }
}  // namespace tovik::gf16

#endif
