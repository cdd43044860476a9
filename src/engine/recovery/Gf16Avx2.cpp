// The AVX2 kernel: a group's 32 low and 32 high bytes each in one register, looked up with
// vpshufb, which shuffles each 128-bit lane by the same 16-entry table. Built with the
// instruction set enabled for these functions alone, as the SSSE3 kernel is.

#include "Gf16.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#define TOVIK_AVX2 __attribute__((target("avx2")))

namespace tovik::gf16 {

namespace {

TOVIK_AVX2 __m256i Load(const std::byte* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

TOVIK_AVX2 void Store(std::byte* at, __m256i value) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), value);
}

// Sixteen words as their sixteen low bytes in the low lane and their high bytes in the high lane.
TOVIK_AVX2 __m256i Split_Bytes(__m256i words) {
  const __m256i order = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0, 2,
                                         4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  // Per lane: eight low bytes, eight high bytes; then the low halves of both lanes together.
  return _mm256_permute4x64_epi64(_mm256_shuffle_epi8(words, order), 0xD8);
}

TOVIK_AVX2 void Prepare(const std::byte* words, std::byte* working, std::size_t bytes) {
  for (std::size_t at = 0; at < bytes; at += kGroup) {
    const __m256i first = Split_Bytes(Load(words + at));
    const __m256i second = Split_Bytes(Load(words + at + 32));
    Store(working + at, _mm256_permute2x128_si256(first, second, 0x20));
    Store(working + at + 32, _mm256_permute2x128_si256(first, second, 0x31));
  }
}

TOVIK_AVX2 void Finish(const std::byte* working, std::byte* words, std::size_t bytes) {
  for (std::size_t at = 0; at < bytes; at += kGroup) {
    const __m256i low = Load(working + at);
    const __m256i high = Load(working + at + 32);
    // Words 0-7 and 16-23, then 8-15 and 24-31.
    const __m256i outer = _mm256_unpacklo_epi8(low, high);
    const __m256i inner = _mm256_unpackhi_epi8(low, high);
    Store(words + at, _mm256_permute2x128_si256(outer, inner, 0x20));
    Store(words + at + 32, _mm256_permute2x128_si256(outer, inner, 0x31));
  }
}

TOVIK_AVX2 __m256i Table(const std::array<std::uint8_t, 16>& table) {
  return _mm256_broadcastsi128_si256(
      _mm_load_si128(reinterpret_cast<const __m128i*>(table.data())));
}

TOVIK_AVX2 void Multiply_Add(const Split_Tables& factor, const std::byte* in, std::byte* acc,
                             std::size_t bytes) {
  const __m256i low0 = Table(factor.table[0]);
  const __m256i high0 = Table(factor.table[1]);
  const __m256i low1 = Table(factor.table[2]);
  const __m256i high1 = Table(factor.table[3]);
  const __m256i low2 = Table(factor.table[4]);
  const __m256i high2 = Table(factor.table[5]);
  const __m256i low3 = Table(factor.table[6]);
  const __m256i high3 = Table(factor.table[7]);
  const __m256i mask = _mm256_set1_epi8(0x0F);
  for (std::size_t at = 0; at < bytes; at += kGroup) {
    const __m256i in_low = Load(in + at);
    const __m256i in_high = Load(in + at + 32);
    const __m256i n0 = _mm256_and_si256(in_low, mask);
    const __m256i n1 = _mm256_and_si256(_mm256_srli_epi16(in_low, 4), mask);
    const __m256i n2 = _mm256_and_si256(in_high, mask);
    const __m256i n3 = _mm256_and_si256(_mm256_srli_epi16(in_high, 4), mask);
    const __m256i low = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_shuffle_epi8(low0, n0), _mm256_shuffle_epi8(low1, n1)),
        _mm256_xor_si256(_mm256_shuffle_epi8(low2, n2), _mm256_shuffle_epi8(low3, n3)));
    const __m256i high = _mm256_xor_si256(
        _mm256_xor_si256(_mm256_shuffle_epi8(high0, n0), _mm256_shuffle_epi8(high1, n1)),
        _mm256_xor_si256(_mm256_shuffle_epi8(high2, n2), _mm256_shuffle_epi8(high3, n3)));
    Store(acc + at, _mm256_xor_si256(Load(acc + at), low));
    Store(acc + at + 32, _mm256_xor_si256(Load(acc + at + 32), high));
  }
}

constexpr Kernel kAvx2{Kernel_Kind::Avx2, "AVX2", Prepare, Finish, Multiply_Add};

}  // namespace

const Kernel* Avx2_Kernel() { return &kAvx2; }

}  // namespace tovik::gf16

#else

namespace tovik::gf16 {
const Kernel* Avx2_Kernel() { return nullptr; }
}  // namespace tovik::gf16

#endif
