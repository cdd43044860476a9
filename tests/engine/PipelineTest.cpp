// The workers' pipeline: every stage is handed every byte in order with the marks where they were
// put, however the bytes fall across its buffers, and a stage's failure reaches the caller as it
// was thrown.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Pipeline.h"
#include "RunTimeError.h"
#include "TempFolder.h"

namespace tovik::test {
namespace {

constexpr std::size_t kBuffer = Pipeline::kBufferBytes;
constexpr std::size_t kRing = Pipeline::kBuffers * kBuffer;

// Keeps what it is handed: the bytes, and how many of them came before each mark.
class Recording : public Pipeline_Stage {
 public:
  void Take(std::span<const std::byte> part) override {
    const auto* first = reinterpret_cast<const char*>(part.data());
    bytes.insert(bytes.end(), first, first + part.size());
  }
  void Mark() override { marks.push_back(bytes.size()); }

  std::vector<char> bytes;
  std::vector<std::size_t> marks;
};

struct PartsCase {
  const char* label;
  std::vector<std::size_t> parts;  // each taken in takes of `take` bytes, then marked
  std::size_t take;
  bool drainEach;  // drained after every part, then taken on
};

std::ostream& operator<<(std::ostream& out, const PartsCase& c) { return out << c.label; }

class PipelineParts : public ::testing::TestWithParam<PartsCase> {};

TEST_P(PipelineParts, EveryStageIsHandedEveryByteInOrderWithTheMarksBetween) {
  const auto& c = GetParam();
  std::size_t total = 0;
  std::vector<std::size_t> marks;
  for (const auto part : c.parts) marks.push_back(total += part);
  const auto source = RandomBytes(total, 5);

  std::vector<Recording> stages(3);
  {
    Pipeline pipeline({&stages[0], &stages[1], &stages[2]});
    const auto bytes = std::as_bytes(std::span(source));
    std::size_t at = 0;
    for (const auto part : c.parts) {
      for (const auto end = at + part; at < end; at += std::min(c.take, end - at))
        pipeline.Take(bytes.subspan(at, std::min(c.take, end - at)));
      pipeline.Mark();
      if (c.drainEach) pipeline.Drain();
    }
    pipeline.Drain();
  }
  for (const auto& stage : stages) {
    EXPECT_TRUE(stage.bytes == source) << "bytes differ";
    EXPECT_EQ(stage.marks, marks);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Parts, PipelineParts,
    ::testing::Values(
        PartsCase{"SmallPartsAndAnEmptyOne", {10, 0, 1000, 3}, 7, false},
        PartsCase{"PartsAcrossBufferEnds", {kBuffer - 1, 2, kBuffer + 1, kBuffer}, 1000003, false},
        PartsCase{"MoreThanTheRingHolds", {2 * kRing + 5, 1, kRing}, 777777, false},
        PartsCase{"TakenOnAfterEachDrain", {kBuffer + 9, 0, kRing + kBuffer / 2}, kBuffer, true}),
    [](const ::testing::TestParamInfo<PartsCase>& tested) { return tested.param.label; });

// Fails at its `nth` take, or at its first mark when `nth` is 0.
class Failing : public Pipeline_Stage {
 public:
  explicit Failing(int nth) : nth_(nth) {}
  void Take(std::span<const std::byte>) override {
    if (++takes_ == nth_) throw RunTimeError(failure::kDeviceIo, "take " + std::to_string(nth_));
  }
  void Mark() override {
    if (nth_ == 0) throw RunTimeError(failure::kDiskFull, "mark");
  }

 private:
  int nth_;
  int takes_ = 0;
};

TEST(PipelineFailure, AStagesFailureReachesTheCallerAsItWasThrown) {
  const auto source = RandomBytes(kBuffer, 6);
  const auto bytes = std::as_bytes(std::span(source));
  // The first buffer, one after the ring has gone round, and a mark.
  for (const int nth : {1, 3 * static_cast<int>(Pipeline::kBuffers) / 2, 0}) {
    Recording healthy;
    Failing failing(nth);
    Pipeline pipeline({&healthy, &failing});
    try {
      for (std::size_t round = 0; round < 3 * Pipeline::kBuffers; ++round) {
        pipeline.Take(bytes);
        pipeline.Mark();
      }
      pipeline.Drain();
      ADD_FAILURE() << "no failure after take " << nth;
    } catch (const RunTimeError& failure) {
      EXPECT_EQ(failure.Number(), nth == 0 ? failure::kDiskFull : failure::kDeviceIo);
      EXPECT_EQ(failure.Description(),
                nth == 0 ? "Disk full: mark" : "Device I/O error: take " + std::to_string(nth));
    }
  }
}

}  // namespace
}  // namespace tovik::test
