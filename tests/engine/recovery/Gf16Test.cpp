// GF(2^16) as recovery files use it: products worked out from the field's definition, every
// kernel this processor runs against a plain shift-and-add loop, gf-complete's arithmetic of the
// same field, and the inverse of a matrix.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Gf16.h"

extern "C" {
#include <gf_complete.h>
}

namespace tovik::test {
namespace {

using namespace gf16;

// Multiplication as the field is defined: shift and add, reducing by x^16 + x^12 + x^3 + x + 1.
std::uint16_t Reference_Multiply(std::uint16_t a, std::uint16_t b) {
  // The loop keeps one invariant: at the top of each pass shifted is a times x^bit, already
  // reduced below 2^16. For 2 * 0x8000 only bit 15 of b is set; by then 2 has been doubled fifteen
  // times to 0x10000 and reduced to 0x100B, which is the sum.
  std::uint32_t product = 0;
  // Held in 32 bits so that the bit pushed out of the low sixteen is still there to be tested
  // after the shift.
  std::uint32_t shifted = a;
  for (int bit = 0; bit < 16; ++bit) {
    if (((static_cast<unsigned>(b) >> bit) & 1U) != 0) product ^= shifted;
    shifted <<= 1;
    // The constant includes bit 16 itself, so the XOR clears the overflow and folds in its
    // remainder at once. Without it the product could outgrow sixteen bits and the cast below
    // would cut it.
    if ((shifted & 0x10000U) != 0) shifted ^= 0x1100BU;
  }
  return static_cast<std::uint16_t>(product);
}

// mt19937 gives the same sequence for a seed on every standard library, so a failing word comes
// back on the next run. Zero can be among the words.
std::vector<std::uint16_t> Random_Words(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<std::uint16_t> words(count);
  for (auto& word : words) word = static_cast<std::uint16_t>(random());
  return words;
}

// Words as a file holds them: little-endian.
std::vector<std::byte> File_Bytes(const std::vector<std::uint16_t>& words) {
  // The bytes are made by mask and shift, not by copying memory, so the host's byte order has no
  // part in it: 0x1234 becomes 34 12.
  std::vector<std::byte> bytes(words.size() * 2);
  for (std::size_t at = 0; at < words.size(); ++at) {
    bytes[2 * at] = static_cast<std::byte>(words[at] & 0xFFU);
    bytes[2 * at + 1] = static_cast<std::byte>(words[at] >> 8);
  }
  return bytes;
}

struct Product {
  const char* label;
  std::uint16_t a;
  std::uint16_t b;
  std::uint16_t product;
};

std::ostream& operator<<(std::ostream& out, const Product& c) { return out << c.label; }

class KnownProduct : public ::testing::TestWithParam<Product> {};

TEST_P(KnownProduct, IsWhatTheFieldGives) {
  const auto& c = GetParam();
  EXPECT_EQ(Multiply(c.a, c.b), c.product);
  // Both orders are tried because the field's product is commutative, even if the two arguments
  // are handled differently. The reference loop then has to meet the same constants, since later
  // tests take its word for the rest.
  EXPECT_EQ(Multiply(c.b, c.a), c.product);
  EXPECT_EQ(Reference_Multiply(c.a, c.b), c.product);
}

// The labels become test names, so they must be unique and made of letters and digits. In
// XToThe30, 0x8000 is x^15, and its square x^30 has to be reduced more than once to reach 0x8EFA.
INSTANTIATE_TEST_SUITE_P(Field, KnownProduct,
                         ::testing::Values(Product{"OneKeepsTheOther", 1, 0xBEEF, 0xBEEF},
                                           Product{"ZeroGivesZero", 0, 0x1234, 0},
                                           Product{"TwoShiftsLeft", 2, 0x0123, 0x0246},
                                           // x^16 = x^12 + x^3 + x + 1
                                           Product{"AnOverflowIsReduced", 2, 0x8000, 0x100B},
                                           Product{"XToThe30", 0x8000, 0x8000, 0x8EFA},
                                           Product{"AllBitsSquared", 0xFFFF, 0xFFFF, 0x0733}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST(Gf16, PowersLogsAndInversesAgreeWithTheDefinition) {
  EXPECT_EQ(Exp(16), 0x100B);
  // The powers of 2 return to 1 after kOrder steps, so exponents can be taken modulo kOrder.
  EXPECT_EQ(Exp(kOrder), 1);
  EXPECT_EQ(Power(2, kOrder), 1);
  EXPECT_EQ(Power(0, 0), 1);
  EXPECT_EQ(Power(0, 5), 0);
  for (const auto a : Random_Words(200, 3)) {
    // Zero has no inverse, and the random words may contain it.
    if (a == 0) continue;
    EXPECT_EQ(Multiply(a, Inverse(a)), 1) << a;
    EXPECT_EQ(Power(a, 3), Reference_Multiply(a, Reference_Multiply(a, a))) << a;
  }
}

TEST(Gf16, EveryProductOfSomeFactorsMatchesTheReferenceLoopAndGfComplete) {
  gf_t field;
  // For 16-bit words gf-complete's default polynomial is the same 0x1100B, which makes its
  // products comparable.
  ASSERT_EQ(gf_init_easy(&field, 16), 1);
  auto factors = Random_Words(8, 5);
  factors.insert(factors.end(), {0, 1, 2, 0x8000, 0xFFFF});
  for (const auto factor : factors) {
    // The counter is wider than a word: a 16-bit one would wrap from 0xFFFF to 0 and the loop
    // would never end.
    for (std::uint32_t b = 0; b <= 0xFFFF; ++b) {
      const auto word = static_cast<std::uint16_t>(b);
      const auto product = Multiply(factor, word);
      ASSERT_EQ(product, Reference_Multiply(factor, word)) << factor << " * " << b;
      ASSERT_EQ(product, field.multiply.w32(&field, factor, word)) << factor << " * " << b;
    }
  }
  gf_free(&field, 0);
}

TEST(Gf16, InputConstantsAreThePowersCoprimeTo65535) {
  // The numbers skipped, such as 3, 5, 6 and 17, share a factor with 65535. A power of 2 with a
  // coprime exponent runs through all 65535 nonzero elements before it repeats.
  EXPECT_EQ(Input_Logs(10), (std::vector<std::uint32_t>{1, 2, 4, 7, 8, 11, 13, 14, 16, 19}));
  // 65535 = 3 * 5 * 17 * 257 leaves 32768 of them, the last 65534.
  EXPECT_EQ(Input_Logs(32768).back(), 65534U);
}

class Kernels : public ::testing::TestWithParam<const Kernel*> {};

// acc + factor * in for the words of each, over regions of several lengths and factors.
TEST_P(Kernels, MultiplyAddMatchesTheReferenceLoopAndGfComplete) {
  const auto& kernel = *GetParam();
  gf_t field;
  ASSERT_EQ(gf_init_easy(&field, 16), 1);
  auto factors = Random_Words(4, 9);
  factors.insert(factors.end(), {0, 1, 2, 0x8000, 0xFFFF});
  for (const std::size_t bytes : {kGroup, 3 * kGroup, std::size_t{4096} + kGroup}) {
    const auto in = Random_Words(bytes / 2, static_cast<std::uint32_t>(bytes));
    // The seed is one off that of the input, so the two regions hold different words.
    const auto acc = Random_Words(bytes / 2, static_cast<std::uint32_t>(bytes) + 1);
    for (const auto factor : factors) {
      std::vector<std::uint16_t> expected(acc);
      for (std::size_t at = 0; at < in.size(); ++at)
        expected[at] ^= Reference_Multiply(factor, in[at]);
      std::vector<std::byte> working(bytes);
      std::vector<std::byte> sum(bytes);
      // Both operands go into the kernel's working layout before the multiply, as the accumulator
      // is added to in that layout too.
      kernel.prepare(File_Bytes(in).data(), working.data(), bytes);
      kernel.prepare(File_Bytes(acc).data(), sum.data(), bytes);
      kernel.multiply_add(Tables_For(factor), working.data(), sum.data(), bytes);
      // Source and destination are the same buffer here, so a kernel's finish must work in place.
      kernel.finish(sum.data(), sum.data(), bytes);
      EXPECT_EQ(sum, File_Bytes(expected)) << bytes << " bytes, factor " << factor;

      auto region = File_Bytes(acc);
      auto source = File_Bytes(in);
      // The last argument asks gf-complete to XOR the products into the region, which therefore
      // starts as the accumulator; 0 would overwrite it.
      field.multiply_region.w32(&field, source.data(), region.data(), factor,
                                static_cast<int>(bytes), 1);
      EXPECT_EQ(sum, region) << bytes << " bytes, factor " << factor;
    }
  }
  gf_free(&field, 0);
}

TEST_P(Kernels, FinishUndoesPrepareAndLaysWordsOutAsTheHeaderSays) {
  const auto& kernel = *GetParam();
  const auto words = Random_Words(3 * kGroup / 2, 21);
  const auto bytes = File_Bytes(words);
  std::vector<std::byte> working(bytes.size());
  kernel.prepare(bytes.data(), working.data(), bytes.size());
  for (std::size_t word = 0; word < words.size(); ++word) {
    // Each 32 words form a group, low bytes first and high bytes 32 further on. Word 40 is in the
    // second group: its low byte is at kGroup + 8, its high byte at kGroup + 40.
    const auto group = word / 32 * kGroup;
    EXPECT_EQ(std::to_integer<unsigned>(working[group + word % 32]), words[word] & 0xFFU) << word;
    EXPECT_EQ(std::to_integer<unsigned>(working[group + 32 + word % 32]), words[word] >> 8U)
        << word;
  }
  std::vector<std::byte> back(bytes.size());
  kernel.finish(working.data(), back.data(), bytes.size());
  EXPECT_EQ(back, bytes);
}

INSTANTIATE_TEST_SUITE_P(Here, Kernels, ::testing::ValuesIn(Kernels_Here()),
                         [](const auto& test) { return std::string(test.param->name); });

TEST(Gf16, TheBestKernelIsTheLastThisProcessorRuns) {
  // The addresses are compared, so both functions must refer to the same Kernel object, and the
  // list must run up to the best one.
  EXPECT_EQ(&Best_Kernel(), Kernels_Here().back());
}

// The product of two `size` x `size` matrices.
std::vector<std::uint16_t> Times(const std::vector<std::uint16_t>& a,
                                 const std::vector<std::uint16_t>& b, std::size_t size) {
  // The zeros matter: each entry is summed by XOR, the field's addition.
  std::vector<std::uint16_t> product(size * size);
  for (std::size_t r = 0; r < size; ++r)
    for (std::size_t c = 0; c < size; ++c)
      for (std::size_t k = 0; k < size; ++k)
        product[r * size + c] ^= Multiply(a[r * size + k], b[k * size + c]);
  return product;
}

TEST(Gf16, InvertGivesTheInverseOrSaysThereIsNone) {
  // Rows of recovery blocks 0 to 4 for the constants of five slices, then a matrix that needs a
  // row swap.
  const auto logs = Input_Logs(5);
  // Entry (row, column) is the column's constant to the power of row: row 0 is all ones, row 1 is
  // 2, 4, 16, 128, 256. Distinct constants make such a matrix invertible.
  std::vector<std::uint16_t> blocks(25);
  for (std::size_t row = 0; row < 5; ++row)
    for (std::size_t column = 0; column < 5; ++column)
      blocks[row * 5 + column] = Exp(logs[column] * row);
  // Its top left entry is 0, so elimination finds no pivot there until the rows change places.
  const std::vector<std::uint16_t> swapped{0, 7, 3, 0};
  for (const auto& [matrix, size] :
       {std::pair(blocks, std::size_t{5}), std::pair(swapped, std::size_t{2})}) {
    // Invert overwrites what it is given, so it works on a copy and the original is left to
    // multiply by.
    auto inverse = matrix;
    ASSERT_TRUE(Invert(inverse, size));
    std::vector<std::uint16_t> unit(size * size);
    for (std::size_t k = 0; k < size; ++k) unit[k * size + k] = 1;
    EXPECT_EQ(Times(matrix, inverse, size), unit);
  }
  auto singular = blocks;
  std::copy_n(singular.begin(), 5, singular.begin() + 10);  // row 2 is row 0 again
  EXPECT_FALSE(Invert(singular, 5));
}

}  // namespace
}  // namespace tovik::test
