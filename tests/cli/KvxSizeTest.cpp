// -b SIZE means what it means to GNU split: for each text, both tools cut the same file into
// pieces of the same lengths, or both refuse it. The exact values of the large units, which no
// small file can show, are checked on the parser itself.

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "KvxFixture.h"
#include "SizeArgument.h"

namespace tovik::test {
namespace {

// The label becomes the end of the test's name, so it must be unique and hold only characters that
// GoogleTest accepts there. The text goes unchanged to both tools as the value of -b.
struct SizeText {
  const char* label;
  const char* text;
};

// Failure messages show the label, because the text may be empty or hold blanks or a tab.
std::ostream& operator<<(std::ostream& out, const SizeText& c) { return out << c.label; }

class KvxSizeAsGnuSplit : public KvxTest, public ::testing::WithParamInterface<SizeText> {
 protected:
  void SetUp() override {
    // Skipping in SetUp returns at once and keeps the test body from running.
    if (!HasPeerTools()) GTEST_SKIP() << "no GNU split on this host";
    Write("data.bin", RandomBytes(5000));
    std::filesystem::create_directories(At("kvx"));
    std::filesystem::create_directories(At("gnu"));
  }

  // The two tools name their pieces differently, so just the lengths are compared, in the order
  // NamesIn gives.
  std::vector<std::uintmax_t> LengthsIn(const std::string& relative) const {
    std::vector<std::uintmax_t> lengths;
    for (const auto& name : NamesIn(relative))
      lengths.push_back(std::filesystem::file_size(std::filesystem::path(At(relative)) / name));
    return lengths;
  }
};

TEST_P(KvxSizeAsGnuSplit, CutsThePiecesGnuSplitCutsOrRefusesAsItDoes) {
  const auto kvx = Kvx({"split", "-q", "-b", GetParam().text, "-o", "kvx", "data.bin"});
  const auto gnu = RunProgram(folder.Path(), {"split", "-b", GetParam().text, "data.bin", "gnu/x"});

  ASSERT_EQ(kvx.code == 0, gnu.code == 0) << "kvx: " << kvx.err << "split: " << gnu.err;
  // This also runs after a refusal, so pieces that kvx wrote before refusing would show up here.
  EXPECT_EQ(LengthsIn("kvx"), LengthsIn("gnu"));
  if (kvx.code != 0) {
    // Exit code 2 and the word "size" tie the refusal to the -b argument rather than to some other
    // failure.
    EXPECT_EQ(kvx.code, 2);
    EXPECT_NE(kvx.err.find("size"), std::string::npos) << kvx.err;
  }
}

// With 5000 bytes, "3b" is 3 x 512 = 1536 and gives 1536, 1536, 1536 and 392, while "2KB" gives
// 2000, 2000 and 1000. A size above 5000, such as "1MiB", gives a single piece, so it shows
// acceptance but not the exact value.
INSTANTIATE_TEST_SUITE_P(
    Sizes, KvxSizeAsGnuSplit,
    ::testing::Values(
        SizeText{"Bytes", "1500"}, SizeText{"LeadingZeros", "0999"}, SizeText{"LowerK", "1k"},
        SizeText{"UpperK", "2K"}, SizeText{"KiB", "1KiB"}, SizeText{"LowerKiB", "1kiB"},
        SizeText{"KB", "2KB"}, SizeText{"LowerKB", "1kB"}, SizeText{"OldKD", "1KD"},
        SizeText{"Blocks", "3b"}, SizeText{"UnitAlone", "K"}, SizeText{"UnitAloneDecimal", "KB"},
        SizeText{"MiB", "1MiB"}, SizeText{"LowerM", "1m"}, SizeText{"MB", "1MB"},
        SizeText{"T", "1T"}, SizeText{"E", "1E"}, SizeText{"Largest", "9223372036854775807"},
        SizeText{"LeadingBlank", " 700"}, SizeText{"LeadingTab", "\t700"}, SizeText{"Plus", "+700"},
        // refused by both
        SizeText{"Zero", "0"}, SizeText{"Negative", "-1"}, SizeText{"Empty", ""},
        SizeText{"TrailingBlank", "700 "}, SizeText{"BlankBeforeUnit", " K"},
        SizeText{"PlusBeforeUnit", "+K"}, SizeText{"LowerG", "1g"}, SizeText{"LowerT", "1t"},
        SizeText{"HalfSuffix", "1Ki"}, SizeText{"DoubleSuffix", "1KiBB"},
        SizeText{"LowerKb", "1kb"}, SizeText{"BlocksWithB", "1bB"}, SizeText{"BAlone", "1B"},
        SizeText{"Hex", "0x10"}, SizeText{"Fraction", "1.5K"}, SizeText{"Exponent", "2e3"},
        SizeText{"Words", "1w"}, SizeText{"TooLarge", "9223372036854775808"},
        SizeText{"UnitTooLarge", "8E"}, SizeText{"Y", "1Y"}, SizeText{"ManyG", "99999999999999G"}),
    [](const auto& test) { return std::string(test.param.label); });

struct SizeValue {
  const char* text;
  // Empty means that the parser must refuse the text.
  std::optional<std::int64_t> bytes;
};

std::ostream& operator<<(std::ostream& out, const SizeValue& c) { return out << c.text; }

class LargeSizes : public ::testing::TestWithParam<SizeValue> {};

TEST_P(LargeSizes, AreExactPowersOf1024Or1000) {
  EXPECT_EQ(cli::ParseSize(GetParam().text), GetParam().bytes);
}

constexpr std::int64_t kKi = 1024;

// The limit is 2^63 - 1: 7 x 2^60 and 9 x 10^18 fit, 10 x 10^18 does not. "0" parses to 0 here
// although the command refuses it, so that refusal is made outside the parser.
INSTANTIATE_TEST_SUITE_P(
    Units, LargeSizes,
    ::testing::Values(SizeValue{"3G", 3 * kKi* kKi* kKi}, SizeValue{"1GB", 1'000'000'000},
                      SizeValue{"2TiB", 2 * kKi* kKi* kKi* kKi},
                      SizeValue{"1TB", 1'000'000'000'000}, SizeValue{"1P", kKi* kKi* kKi* kKi* kKi},
                      SizeValue{"7E", 7 * kKi* kKi* kKi* kKi* kKi* kKi},
                      SizeValue{"9EB", 9'000'000'000'000'000'000}, SizeValue{"10EB", std::nullopt},
                      SizeValue{"1Z", std::nullopt}, SizeValue{"0", 0}),
    [](const auto& test) { return std::string("Size") + std::to_string(test.index); });

}  // namespace
}  // namespace tovik::test
