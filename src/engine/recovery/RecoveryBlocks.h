#pragma once
// The arithmetic of recovery files: blocks of output, each a sum of every input block times a
// factor in GF(2^16). Making recovery blocks and rebuilding lost ones are both such sums; only
// the inputs and the factors differ.
//
// Memory stays bounded whatever the blocks' size and number: the blocks are worked through in
// strips, a range of byte offsets at a time, with every output's part of the strip held at once
// and the inputs read strip by strip. The strip is shared out among the workers by columns, so
// that each worker reads and adds up its own columns of every block.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "Gf16.h"

namespace tovik {

class Workers;

// Memory of the arithmetic's strips, whatever the set; with the rest of the program it keeps a
// split or a repair under 64 MiB.
inline constexpr std::size_t kStripMemory = std::size_t{40} << 20;

// The files the input blocks lie in, by number, read by the workers at once.
class Block_Files {
 public:
  virtual ~Block_Files() = default;
  virtual void ReadAt(std::size_t file, std::int64_t position, std::span<std::byte> bytes) = 0;
  // How many files the workers may read at once and find them still open: the combiner takes no
  // more inputs at a time, so that each file is opened once a strip.
  virtual std::size_t Held() const = 0;
};

// One input block: `length` bytes of file `file` from `position` (1-based), read as zeros past
// `length` up to the block size.
struct Block_Input {
  std::size_t file;
  std::int64_t position;
  std::int64_t length;
};

// Where the output blocks go, strip by strip, each block's strips in the order of their offsets.
class Strip_Sink {
 public:
  virtual ~Strip_Sink() = default;
  // Called by the workers at once, each for other outputs, with the strip of output `output` at
  // `offset` before it is written: work that writes no file, such as adding in the sums of other
  // inputs combined before, or a digest of the block.
  virtual void Take(std::size_t output, std::int64_t offset, std::span<std::byte> bytes) = 0;
  // Called on the calling thread, one strip after the other.
  virtual void Write(std::size_t output, std::int64_t offset, std::span<const std::byte> bytes) = 0;
};

// The factor of input `input` in output `output`.
using Block_Factor = std::function<std::uint16_t(std::size_t output, std::size_t input)>;

class Block_Combiner {
 public:
  // Runs on the calling thread between the rounds of the work with how much of it is done, `done`
  // of `total`, where it may stop it by throwing (a look whether the user asked the work to stop).
  using Between = std::function<void(std::int64_t done, std::int64_t total)>;

  // Uses about `memory` bytes for the strips, whatever the blocks. `between` runs on the calling
  // thread between the rounds of the work, where it may stop it by throwing (a look whether the
  // user asked the work to stop).
  Block_Combiner(Workers& workers, const gf16::Kernel& kernel, std::size_t memory,
                 Between between = {});

  // Makes `outputs` blocks of `blockSize` bytes (a multiple of 2), output o the sum of
  // factor(o, i) * input i over every input, and hands them to `sink`. Inputs are read from
  // `files` by the workers at once; failures reach the caller once every worker has stopped.
  void Combine(Block_Files& files, std::span<const Block_Input> inputs, std::size_t outputs,
               std::int64_t blockSize, const Block_Factor& factor, Strip_Sink& sink);

 private:
  struct Pass;
  void Add_Columns(const Pass& pass, std::size_t worker);

  Workers& workers_;
  const gf16::Kernel& kernel_;
  std::size_t memory_;
  Between between_;
};

}  // namespace tovik
