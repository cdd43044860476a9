#pragma once
// Arithmetic in GF(2^16), the field of the Reed-Solomon code of PAR 2.0 recovery files: 16-bit
// words, added by XOR and multiplied modulo x^16 + x^12 + x^3 + x + 1 (0x1100B), whose
// generator is 2.
//
// Long regions of words are multiplied by one factor and added to an accumulator by a kernel
// chosen for the processor at run time: AVX2 where it has it, SSSE3 otherwise, a portable loop
// elsewhere. Each looks up the product of every 4-bit part of a word in a 16-entry table, which
// a byte shuffle does for 16 or 32 bytes at once. So that the shuffles never move bytes across
// words, the kernels work on regions in a layout of their own: each group of 32 words (64 bytes
// of a file, little-endian) is held as the 32 low bytes followed by the 32 high bytes. Prepare
// turns file bytes into it and Finish turns it back; every kernel uses the same layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tovik::gf16 {

// Bytes of one group of 32 words; regions handed to a kernel are whole groups.
inline constexpr std::size_t kGroup = 64;
// The order of the field's multiplicative group: 2^65535 is 1.
inline constexpr std::uint32_t kOrder = 65535;

std::uint16_t Multiply(std::uint16_t a, std::uint16_t b);
// a to the power `exponent`; 0^0 is 1.
std::uint16_t Power(std::uint16_t a, std::uint64_t exponent);
// The number whose product with `a` is 1; `a` must not be 0.
std::uint16_t Inverse(std::uint16_t a);
// 2 to the power `log`.
std::uint16_t Exp(std::uint64_t log);

// The logarithms (base 2) of the constants of the first `count` input slices of a recovery set:
// the numbers coprime to 65535 from 1 upwards, so that every constant generates the whole group.
std::vector<std::uint32_t> Input_Logs(std::size_t count);

// Inverts the `size` x `size` matrix `rows` (row by row) in place by Gauss-Jordan elimination;
// false, with `rows` changed, when it has no inverse. `between` runs before each column, where
// it may stop the work by throwing: a matrix of thousands of rows takes seconds.
bool Invert(std::vector<std::uint16_t>& rows, std::size_t size,
            const std::function<void()>& between = {});

// The products of one factor with each 4-bit part of a word: table 2n holds the low bytes and
// table 2n + 1 the high bytes of factor * (k << 4n), for k from 0 to 15.
struct Split_Tables {
  alignas(16) std::array<std::array<std::uint8_t, 16>, 8> table;
};
Split_Tables Tables_For(std::uint16_t factor);

enum class Kernel_Kind { Portable, Ssse3, Avx2 };

struct Kernel {
  Kernel_Kind kind;
  const char* name;
  // File bytes to the working layout and back; `bytes` a multiple of kGroup. Finish may work in
  // place.
  void (*prepare)(const std::byte* words, std::byte* working, std::size_t bytes);
  void (*finish)(const std::byte* working, std::byte* words, std::size_t bytes);
  // acc += factor * in, word by word, both in the working layout.
  void (*multiply_add)(const Split_Tables& factor, const std::byte* in, std::byte* acc,
                       std::size_t bytes);
};

// The kernels this processor can run, the portable one first.
std::vector<const Kernel*> Kernels_Here();
// The fastest of them.
const Kernel& Best_Kernel();

// The vector kernels, or nullptr where the build has none (a processor other than x86). The
// caller checks that the processor runs them.
const Kernel* Ssse3_Kernel();
const Kernel* Avx2_Kernel();

}  // namespace tovik::gf16
