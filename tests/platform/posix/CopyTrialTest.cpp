#include <gtest/gtest.h>

#include <ostream>

#include "posix/CopyTrial.h"

namespace tovik::test {
namespace {

struct Trial_Case {
  const char* label;
  double kernelRate;  // bytes a second
  double bufferRate;
  std::int64_t chunk;  // bytes a copy
  Copy_Way chosen;
  bool bufferTried;  // whether a byte went the buffer's way before the choice
};

std::ostream& operator<<(std::ostream& out, const Trial_Case& c) { return out << c.label; }

class CopyTrialTest : public ::testing::TestWithParam<Trial_Case> {};

// Copies of `chunk` bytes into one file system, each timed at its way's rate, until one is chosen:
// the faster, once each way has moved enough to tell, or the kernel's at once where it moves no
// bytes.
TEST_P(CopyTrialTest, ChoosesTheFasterWayAndKeepsIt) {
  const auto& c = GetParam();
  Copy_Trial trial;
  EXPECT_EQ(trial.Next(), Copy_Way::Kernel) << "the kernel's copy is tried first";
  std::int64_t buffered = 0;
  int copies = 0;
  for (; !trial.Chosen() && copies < 1000; ++copies) {
    const auto way = trial.Next();
    const auto rate = way == Copy_Way::Kernel ? c.kernelRate : c.bufferRate;
    if (way == Copy_Way::Buffer) buffered += c.chunk;
    trial.Record(way, c.chunk, static_cast<double>(c.chunk) / rate);
  }
  ASSERT_TRUE(trial.Chosen());
  EXPECT_EQ(*trial.Chosen(), c.chosen);
  EXPECT_EQ(trial.Next(), c.chosen);
  EXPECT_EQ(buffered > 0, c.bufferTried);
  // The trial costs the slower way no more than enough bytes to tell, and a copy.
  EXPECT_LE(buffered, Copy_Trial::kEnough + c.chunk);
  // A copy that went far slower afterwards changes nothing.
  trial.Record(c.chosen, c.chunk, 1000.0);
  EXPECT_EQ(trial.Next(), c.chosen);
}

constexpr std::int64_t kPiece = 1454080;

INSTANTIATE_TEST_SUITE_P(Ways, CopyTrialTest,
                         ::testing::Values(Trial_Case{"BuffersInMemoryWhereTheyAreFaster", 2.2e9,
                                                      2.6e9, kPiece, Copy_Way::Buffer, true},
                                           Trial_Case{"TheKernelOnADiskWhereItIsFaster", 3e9, 2.6e9,
                                                      kPiece, Copy_Way::Kernel, true},
                                           Trial_Case{"SharedExtentsAtOnce", 90e9, 2.6e9, kPiece,
                                                      Copy_Way::Kernel, false},
                                           // Pieces larger than the trial: one copy each way tells.
                                           Trial_Case{"OneCopyEachWayOfLargePieces", 2e9, 2.5e9,
                                                      std::int64_t{64} << 20, Copy_Way::Buffer,
                                                      true}),
                         [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace tovik::test
