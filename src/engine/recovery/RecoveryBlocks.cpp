#include "RecoveryBlocks.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Counting.h"
#include "Workers.h"

namespace tovik {

namespace {

using gf16::kGroup;

// Inputs a worker reads before adding them to the outputs: each output then takes its share of
// all of them while its strip stays in the cache. More inputs at once cost the cache more than
// they save.
constexpr std::size_t kMaxBatch = 16;

}  // namespace

// One strip of every block, and the inputs whose factors' tables are made.
struct Block_Combiner::Pass {
  Block_Files& files;
  std::span<const Block_Input> inputs;
  std::size_t outputs;
  std::int64_t offset;  // of the strip in every block
  std::size_t width;    // bytes of the strip in every block, whole groups
  std::size_t stride;   // bytes from one output's strip to the next one's in `sums`
  std::byte* sums;
  std::size_t batch;  // inputs a worker reads at once
  // The inputs from `first` whose tables are in `tables`, `round` for each output.
  std::size_t first = 0;
  std::size_t round = 0;
  const std::vector<gf16::Split_Tables>* tables = nullptr;
  const std::vector<std::uint16_t>* factors = nullptr;
};

Block_Combiner::Block_Combiner(Workers& workers, const gf16::Kernel& kernel, std::size_t memory,
                               Between between)
    : workers_(workers), kernel_(kernel), memory_(memory), between_(std::move(between)) {}

void Block_Combiner::Combine(Block_Files& files, std::span<const Block_Input> inputs,
                             std::size_t outputs, std::int64_t blockSize,
                             const Block_Factor& factor, Strip_Sink& sink) {
  if (outputs == 0 || blockSize <= 0 || inputs.empty()) return;
  const auto padded = Round_Up(static_cast<std::size_t>(blockSize), kGroup);
  // Three fifths of the memory hold the outputs' strips, a fifth the inputs being read and a
  // fifth the tables of their factors; the passes are made equal, so that the last one is not a
  // sliver.
  const auto widest = std::max(kGroup, memory_ * 3 / 5 / outputs / kGroup * kGroup);
  const auto passes = (padded + widest - 1) / widest;
  const auto stride = Round_Up((padded + passes - 1) / passes, kGroup);
  const auto batch = std::clamp<std::size_t>(memory_ / 5 / stride, 1, kMaxBatch);
  const auto round = std::clamp<std::size_t>(memory_ / 5 / (outputs * sizeof(gf16::Split_Tables)),
                                             1, std::min(inputs.size(), files.Held()));
  std::vector<std::byte> sums(outputs * stride);
  std::vector<gf16::Split_Tables> tables(outputs * round);
  std::vector<std::uint16_t> factors(outputs * round);
  const auto count = workers_.Count();
  for (std::size_t offset = 0; offset < padded; offset += stride) {
    Pass pass{files,
              inputs,
              outputs,
              static_cast<std::int64_t>(offset),
              std::min(stride, padded - offset),
              stride,
              sums.data(),
              batch};
    pass.tables = &tables;
    pass.factors = &factors;
    for (pass.first = 0; pass.first < inputs.size(); pass.first += round) {
      pass.round = std::min(round, inputs.size() - pass.first);
      // Each table once for the whole strip, shared by every worker's columns.
      workers_.Run_On_All([&](std::size_t worker) {
        for (auto at = worker; at < outputs * pass.round; at += count) {
          const auto output = at / pass.round;
          const auto input = at % pass.round;
          factors[at] = factor(output, pass.first + input);
          if (factors[at] != 0) tables[at] = gf16::Tables_For(factors[at]);
        }
      });
      workers_.Run_On_All([&](std::size_t worker) { Add_Columns(pass, worker); });
      // Work is counted in inputs' strips, of which every pass reads each input's.
      const auto strip = static_cast<std::int64_t>(offset / stride);
      const auto done =
          strip * std::ssize(inputs) + static_cast<std::int64_t>(pass.first + pass.round);
      if (between_) between_(done, static_cast<std::int64_t>(passes) * std::ssize(inputs));
    }
    const auto kept = std::min(pass.width, static_cast<std::size_t>(blockSize) - offset);
    workers_.Run_On_All([&](std::size_t worker) {
      for (auto output = worker; output < outputs; output += count) {
        auto* sum = sums.data() + output * stride;
        kernel_.finish(sum, sum, pass.width);
        sink.Take(output, pass.offset, std::span(sums).subspan(output * stride, kept));
      }
    });
    for (std::size_t output = 0; output < outputs; ++output)
      sink.Write(output, pass.offset, std::span(sums).subspan(output * stride, kept));
  }
}

// This worker's columns of the strip, for every output: read from the inputs of the round,
// multiplied and added up.
void Block_Combiner::Add_Columns(const Pass& pass, std::size_t worker) {
  const auto groups = pass.width / kGroup;
  const auto count = workers_.Count();
  const auto first = groups * worker / count * kGroup;
  const auto bytes = groups * (worker + 1) / count * kGroup - first;
  if (bytes == 0) return;
  if (pass.first == 0)
    for (std::size_t output = 0; output < pass.outputs; ++output)
      std::memset(pass.sums + output * pass.stride + first, 0, bytes);
  std::vector<std::byte> read(bytes);
  std::vector<std::byte> working(pass.batch * bytes);
  std::vector<bool> zero(pass.batch);
  const auto from = pass.offset + static_cast<std::int64_t>(first);
  for (std::size_t start = 0; start < pass.round; start += pass.batch) {
    const auto taken = std::min(pass.batch, pass.round - start);
    for (std::size_t k = 0; k < taken; ++k) {
      const auto& input = pass.inputs[pass.first + start + k];
      const auto have =
          std::clamp<std::int64_t>(input.length - from, 0, static_cast<std::int64_t>(bytes));
      // Past its length a block is zeros, which add nothing.
      zero[k] = have == 0;
      if (zero[k]) continue;
      const auto part = std::span(read).first(static_cast<std::size_t>(have));
      pass.files.ReadAt(input.file, input.position + from, part);
      std::fill(read.begin() + have, read.end(), std::byte{0});
      kernel_.prepare(read.data(), working.data() + k * bytes, bytes);
    }
    for (std::size_t output = 0; output < pass.outputs; ++output) {
      auto* sum = pass.sums + output * pass.stride + first;
      const auto row = output * pass.round + start;
      for (std::size_t k = 0; k < taken; ++k)
        if (!zero[k] && (*pass.factors)[row + k] != 0)
          kernel_.multiply_add((*pass.tables)[row + k], working.data() + k * bytes, sum, bytes);
    }
  }
}

}  // namespace tovik
