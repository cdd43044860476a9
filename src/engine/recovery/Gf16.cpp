// The field's tables, the portable kernel and the choice of the kernel for this processor.

#include "Gf16.h"

#include <bit>
#include <cstring>
#include <numeric>
#include <span>
#include <utility>

namespace tovik::gf16 {

namespace {

constexpr std::uint32_t kPolynomial = 0x1100B;

// Powers of 2 and their logarithms, made once: 256 KiB that every multiplication outside the
// kernels reads.
struct Log_Tables {
  std::array<std::uint16_t, kOrder> exp{};
  std::array<std::uint32_t, kOrder + 1> log{};

  // Since 2 generates the whole group, the 65535 steps visit each nonzero value once and fill the
  // rest of `log`. `log[0]` merely stays 0, the same as the logarithm of 1, so callers must deal
  // with zero before they look it up.
  Log_Tables() {
    std::uint32_t value = 1;
    for (std::uint32_t power = 0; power < kOrder; ++power) {
      exp[power] = static_cast<std::uint16_t>(value);
      log[value] = power;
      value <<= 1;
      // Reduces as soon as bit 16 appears: 0x8000 doubled is 0x10000, and the XOR leaves 0x100B, a
      // 16-bit value again.
      if ((value & 0x10000U) != 0) value ^= kPolynomial;
    }
  }
};

// The tables are built at the first call; C++ makes other threads that arrive meanwhile wait for
// the finished object.
const Log_Tables& Logs() {
  static const Log_Tables tables;
  return tables;
}

std::uint16_t Times_Two(std::uint16_t value) {
  std::uint32_t doubled = std::uint32_t{value} << 1;
  if ((doubled & 0x10000U) != 0) doubled ^= kPolynomial;
  return static_cast<std::uint16_t>(doubled);
}

std::uint16_t Word_At(const std::byte* group, std::size_t word) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(group[word]) |
                                    std::to_integer<unsigned>(group[32 + word]) << 8);
}

void Portable_Prepare(const std::byte* words, std::byte* working, std::size_t bytes) {
  for (std::size_t group = 0; group < bytes; group += kGroup) {
    for (std::size_t word = 0; word < 32; ++word) {
      working[group + word] = words[group + 2 * word];
      working[group + 32 + word] = words[group + 2 * word + 1];
    }
  }
}

void Portable_Finish(const std::byte* working, std::byte* words, std::size_t bytes) {
  std::array<std::byte, kGroup> group{};
  for (std::size_t at = 0; at < bytes; at += kGroup) {
    std::memcpy(group.data(), working + at, kGroup);  // the caller may finish in place
    for (std::size_t word = 0; word < 32; ++word) {
      words[at + 2 * word] = group[word];
      words[at + 2 * word + 1] = group[32 + word];
    }
  }
}

// The products of the factor with every value of a word's low byte and of its high byte, from
// the 4-bit tables.
std::array<std::array<std::uint16_t, 256>, 2> Byte_Tables(const Split_Tables& factor) {
  const auto& t = factor.table;
  const auto product = [&t](std::size_t part, unsigned nibble) {
    return static_cast<std::uint16_t>(t[2 * part][nibble] | t[2 * part + 1][nibble] << 8);
  };
  std::array<std::array<std::uint16_t, 256>, 2> bytes{};
  for (unsigned value = 0; value < 256; ++value)
    for (std::size_t half = 0; half < 2; ++half)
      bytes[half][value] = product(2 * half, value & 15U) ^ product(2 * half + 1, value >> 4);
  return bytes;
}

void Portable_Multiply_Add(const Split_Tables& factor, const std::byte* in, std::byte* acc,
                           std::size_t bytes) {
  const auto products = Byte_Tables(factor);
  for (std::size_t group = 0; group < bytes; group += kGroup) {
    for (std::size_t word = 0; word < 32; ++word) {
      const unsigned value = Word_At(in + group, word);
      const unsigned product = products[0][value & 0xFFU] ^ products[1][value >> 8];
      acc[group + word] ^= static_cast<std::byte>(product & 0xFFU);
      acc[group + 32 + word] ^= static_cast<std::byte>(product >> 8);
    }
  }
}

constexpr Kernel kPortable{Kernel_Kind::Portable, "portable", Portable_Prepare, Portable_Finish,
                           Portable_Multiply_Add};

}  // namespace

std::uint16_t Multiply(std::uint16_t a, std::uint16_t b) {
  if (a == 0 || b == 0) return 0;
  const auto& tables = Logs();
  // Adding logarithms multiplies the values. The sum is at most 131068, and the remainder brings
  // it back into `exp`: logarithms 65534 and 2 add up to 65536, which becomes 1, so the product is
  // 2.
  return tables.exp[(tables.log[a] + tables.log[b]) % kOrder];
}

std::uint16_t Power(std::uint16_t a, std::uint64_t exponent) {
  if (exponent == 0) return 1;
  if (a == 0) return 0;
  // The exponent is reduced first so that the 64-bit product cannot overflow; a wrap modulo 2^64
  // would not keep the remainder modulo 65535.
  return Exp(Logs().log[a] * (exponent % kOrder));
}

std::uint16_t Inverse(std::uint16_t a) {
  const auto& tables = Logs();
  // For `a` = 1 the logarithm is 0 and the difference 65535, one past the end of `exp`; the
  // remainder turns it into 0, giving 1.
  return tables.exp[(kOrder - tables.log[a]) % kOrder];
}

std::uint16_t Exp(std::uint64_t log) { return Logs().exp[log % kOrder]; }

std::vector<std::uint32_t> Input_Logs(std::size_t count) {
  std::vector<std::uint32_t> logs;
  logs.reserve(count);
  // As 65535 is 3 * 5 * 17 * 257, the list starts 1, 2, 4, 7, 8, 11, 13. It has 32768 such numbers
  // below 65535; from 65536 on the constants would repeat.
  for (std::uint32_t candidate = 1; logs.size() < count; ++candidate)
    if (std::gcd(candidate, kOrder) == 1) logs.push_back(candidate);
  return logs;
}

bool Invert(std::vector<std::uint16_t>& rows, std::size_t size,
            const std::function<void()>& between) {
  // Starts as the identity and goes through the same row steps as `rows`; once `rows` has become
  // the identity, this holds the inverse.
  std::vector<std::uint16_t> inverse(size * size);
  for (std::size_t k = 0; k < size; ++k) inverse[k * size + k] = 1;
  const auto row = [size](std::vector<std::uint16_t>& matrix, std::size_t r) {
    return std::span(matrix).subspan(r * size, size);
  };
  // row r -= factor * row p, in both matrices
  const auto subtract = [&](std::size_t r, std::size_t p, std::uint16_t factor) {
    for (std::size_t c = 0; c < size; ++c) {
      rows[r * size + c] ^= Multiply(factor, rows[p * size + c]);
      inverse[r * size + c] ^= Multiply(factor, inverse[p * size + c]);
    }
  };
  for (std::size_t column = 0; column < size; ++column) {
    if (between) between();
    // Searches only from the diagonal down, since the rows above already hold the pivots of
    // earlier columns. A column with nothing but zeros here means the matrix is singular.
    auto pivot = column;
    while (pivot < size && rows[pivot * size + column] == 0) ++pivot;
    if (pivot == size) return false;
    if (pivot != column) {
      std::swap_ranges(row(rows, pivot).begin(), row(rows, pivot).end(), row(rows, column).begin());
      std::swap_ranges(row(inverse, pivot).begin(), row(inverse, pivot).end(),
                       row(inverse, column).begin());
    }
    // Taken before the row is scaled, which overwrites the pivot with 1.
    const auto scale = Inverse(rows[column * size + column]);
    for (auto& value : row(rows, column)) value = Multiply(scale, value);
    for (auto& value : row(inverse, column)) value = Multiply(scale, value);
    // Clears the column above the pivot as well as below, so no back substitution is needed
    // afterwards.
    for (std::size_t r = 0; r < size; ++r)
      if (r != column && rows[r * size + column] != 0) subtract(r, column, rows[r * size + column]);
  }
  rows = std::move(inverse);
  return true;
}

Split_Tables Tables_For(std::uint16_t factor) {
  Split_Tables tables{};
  std::uint16_t basis = factor;  // factor * 2^bit, bit by bit
  for (std::size_t part = 0; part < 4; ++part) {
    std::array<std::uint16_t, 4> bits{};
    for (auto& bit : bits) {
      bit = basis;
      basis = Times_Two(basis);
    }
    std::array<std::uint16_t, 16> products{};
    // Removes the lowest set bit of k and adds that bit's product: entry 6 is entry 4 XOR
    // `bits[1]`. Ascending order guarantees that the smaller entry is ready.
    for (unsigned k = 1; k < 16; ++k)
      products[k] = products[k & (k - 1)] ^ bits[static_cast<unsigned>(std::countr_zero(k))];
    for (std::size_t k = 0; k < 16; ++k) {
      tables.table[2 * part][k] = static_cast<std::uint8_t>(products[k] & 0xFFU);
      tables.table[2 * part + 1][k] = static_cast<std::uint8_t>(products[k] >> 8);
    }
  }
  return tables;
}

std::vector<const Kernel*> Kernels_Here() {
  std::vector<const Kernel*> kernels{&kPortable};
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  // Kernels are appended from narrowest to widest, because Best_Kernel takes the last one.
  if (Ssse3_Kernel() != nullptr && __builtin_cpu_supports("ssse3") != 0)
    kernels.push_back(Ssse3_Kernel());
  if (Avx2_Kernel() != nullptr && __builtin_cpu_supports("avx2") != 0)
    kernels.push_back(Avx2_Kernel());
#endif
  return kernels;
}

const Kernel& Best_Kernel() {
  // Chosen once; the list is never empty, as the portable kernel is always in it.
  static const Kernel* const best = Kernels_Here().back();
  return *best;
}

}  // namespace tovik::gf16
