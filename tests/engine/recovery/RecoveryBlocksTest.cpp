// The arithmetic of recovery files over real files: every output block is the sum of its inputs
// times their factors, however the blocks are cut into strips and shared among the workers, and
// whatever the inputs' lengths; and the team of workers that does it.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Files.h"
#include "Gf16.h"
#include "HeldFiles.h"
#include "RecoveryBlocks.h"
#include "RunTimeError.h"
#include "TempFolder.h"
#include "Workers.h"

namespace tovik::test {
namespace {

TEST(Workers, RunAJobOnceOnEachAndPassOnAFailureOnceAllHaveEnded) {
  Workers team(4);
  std::vector<std::atomic<int>> runs(4);
  team.Run_On_All([&](std::size_t worker) { ++runs[worker]; });
  for (const auto& count : runs) EXPECT_EQ(count, 1);

  std::atomic<int> finished = 0;
  EXPECT_THROW(team.Run_On_All([&](std::size_t worker) {
    if (worker == 2) throw RunTimeError(failure::kDeviceIo);
    ++finished;
  }),
               RunTimeError);
  EXPECT_EQ(finished, 3);
  // The team serves the next job as before.
  team.Run_On_All([&](std::size_t worker) { ++runs[worker]; });
  for (const auto& count : runs) EXPECT_EQ(count, 2);
}

// Collects what the combiner hands over, checking that each block's strips come in order. The
// sums of each group of inputs after the first are added to what the groups before left, as the
// recovery volumes take them; what the last group's strips are taken as is the blocks whole.
class Collecting_Sink : public Strip_Sink {
 public:
  explicit Collecting_Sink(std::size_t outputs) : written(outputs), taken(outputs) {}

  void Begin_Group() {
    taken.assign(taken.size(), {});
    ++groups_;
  }
  void Take(std::size_t output, std::int64_t offset, std::span<std::byte> bytes) override {
    EXPECT_EQ(offset, std::ssize(taken[output])) << output;
    if (groups_ > 1)
      for (std::size_t at = 0; at < bytes.size(); ++at)
        bytes[at] ^= written[output][static_cast<std::size_t>(offset) + at];
    taken[output].insert(taken[output].end(), bytes.begin(), bytes.end());
  }
  void Write(std::size_t output, std::int64_t offset, std::span<const std::byte> bytes) override {
    EXPECT_EQ(offset + std::ssize(bytes), std::ssize(taken[output])) << output;
    auto& block = written[output];
    block.resize(std::max(block.size(), static_cast<std::size_t>(offset) + bytes.size()));
    std::copy(bytes.begin(), bytes.end(), block.begin() + offset);
  }

  std::vector<std::vector<std::byte>> written;
  std::vector<std::vector<std::byte>> taken;

 private:
  int groups_ = 0;
};

struct Combine_Case {
  const char* label;
  std::size_t workers;
  std::size_t memory;  // for the strips
  std::int64_t block;
  std::size_t groups = 1;  // of inputs combined one after the other, their sums added
};

std::ostream& operator<<(std::ostream& out, const Combine_Case& c) { return out << c.label; }

class Combiner : public ::testing::TestWithParam<Combine_Case> {};

TEST_P(Combiner, GivesEachOutputTheSumOfItsInputsTimesTheirFactors) {
  const auto& c = GetParam();
  TempFolder folder;
  auto files = MakeSystemFiles();
  // Inputs of a whole block, of a part of one (zeros after), of nothing, and from the middle of
  // a file.
  const std::vector<std::int64_t> lengths{c.block, c.block - 2, 0, c.block / 3 * 2, c.block};
  std::vector<std::vector<char>> contents;
  Held_Files held(*files);
  std::vector<Block_Input> inputs;
  for (std::size_t at = 0; at < lengths.size(); ++at) {
    contents.push_back(
        RandomBytes(static_cast<std::size_t>(c.block) + 10, static_cast<std::uint32_t>(40 + at)));
    const auto path = folder / ("input" + std::to_string(at));
    TempFolder::Write(path, contents.back());
    inputs.push_back({held.Add(path), at == 3 ? 11 : 1, lengths[at]});
  }
  constexpr std::size_t kOutputs = 5;
  const auto factor = [](std::size_t output, std::size_t input) {
    return output == 1 && input == 0 ? std::uint16_t{0} : gf16::Exp(output * 1000 + input * 7);
  };

  Workers team(c.workers);
  Block_Combiner combiner(team, gf16::Best_Kernel(), c.memory);
  Collecting_Sink sink(kOutputs);
  const auto each = (inputs.size() + c.groups - 1) / c.groups;
  for (std::size_t first = 0; first < inputs.size(); first += each) {
    const auto group = std::span(inputs).subspan(first, std::min(each, inputs.size() - first));
    sink.Begin_Group();
    combiner.Combine(
        held, group, kOutputs, c.block,
        [&](std::size_t output, std::size_t input) { return factor(output, first + input); }, sink);
  }

  for (std::size_t output = 0; output < kOutputs; ++output) {
    std::vector<std::byte> expected(static_cast<std::size_t>(c.block));
    for (std::size_t input = 0; input < inputs.size(); ++input) {
      for (std::int64_t word = 0; 2 * word < c.block; ++word) {
        const auto byte = [&](std::int64_t at) -> unsigned {
          if (at >= inputs[input].length) return 0;
          const auto from = static_cast<std::size_t>(inputs[input].position - 1 + at);
          return static_cast<unsigned char>(contents[input][from]);
        };
        const auto value = static_cast<std::uint16_t>(byte(2 * word) | byte(2 * word + 1) << 8);
        const auto product = gf16::Multiply(factor(output, input), value);
        expected[static_cast<std::size_t>(2 * word)] ^= static_cast<std::byte>(product & 0xFFU);
        expected[static_cast<std::size_t>(2 * word + 1)] ^= static_cast<std::byte>(product >> 8);
      }
    }
    EXPECT_EQ(sink.written[output], expected) << "output " << output;
    EXPECT_EQ(sink.taken[output], expected) << "output " << output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Strips, Combiner,
    ::testing::Values(Combine_Case{"OneWorkerOnePass", 1, std::size_t{1} << 20, 4096},
                      // Strips of two groups, eight passes, the tables of one input at a time.
                      Combine_Case{"ManyPassesAndWorkers", 3, 1280, 1000},
                      // One pass; tables of three inputs at a time, read two by two.
                      Combine_Case{"BatchesWithinRounds", 2, 12000, 1000},
                      Combine_Case{"MoreWorkersThanGroups", 8, std::size_t{1} << 20, 130},
                      // Inputs two at a time, as pieces become whole, each in several passes.
                      Combine_Case{"InputsInGroupsAddedUp", 3, 1280, 1000, 3}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace tovik::test
