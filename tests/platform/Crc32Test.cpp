/*
 * Holds Crc32 to known check values, with the text taken at once and in parts. One object is also
 * finished twice, because Finish must start the next value from nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "Crc32.h"

namespace tovik {
namespace {

std::span<const std::byte> Bytes(std::string_view text) { return std::as_bytes(std::span(text)); }

struct Crc32Case {
  std::string_view text;
  std::uint32_t crc;  // the published check value of `text`
};

void PrintTo(const Crc32Case& c, std::ostream* out) { *out << c.text.size() << " bytes"; }

class KnownCrc32Test : public ::testing::TestWithParam<Crc32Case> {};

// Every host's implementation is held to the same values, whole or in parts.
TEST_P(KnownCrc32Test, GivesThePublishedValueWholeAndInParts) {
  const auto& [text, crc] = GetParam();
  Crc32 whole;
  whole.Take(Bytes(text));
  EXPECT_EQ(whole.Finish(), crc);
  Crc32 parts;
  // Nine digits go in as 5 and 4 bytes. For the empty text the loop never runs, so Finish without
  // a Take must give 0.
  for (std::size_t at = 0; at < text.size(); at += 5) parts.Take(Bytes(text.substr(at, 5)));
  EXPECT_EQ(parts.Finish(), crc);
  EXPECT_EQ(parts.Finish(), 0U) << "nothing taken since the last value";
}

INSTANTIATE_TEST_SUITE_P(Published, KnownCrc32Test,
                         ::testing::Values(Crc32Case{"", 0}, Crc32Case{"123456789", 0xCBF43926},
                                           Crc32Case{"The quick brown fox jumps over the lazy dog",
                                                     0x414FA339}));

}  // namespace
}  // namespace tovik
