#include "PieceHashes.h"

#include <algorithm>
#include <optional>
#include <span>

#include "Counting.h"
#include "Crc32.h"
#include "Digest.h"
#include "RunTimeError.h"

namespace tovik {

namespace {

// Small enough to stay in the cache while each of the piece's hashes takes it.
constexpr std::int64_t kReadPart = std::int64_t{256} << 10;

// The running slice's digests; a slice that is the whole file takes the file's MD5 instead of a
// second one of its own.
class Slice_Hashes {
 public:
  Slice_Hashes(std::int64_t block, bool fileDigest) : block_(block), fileDigest_(fileDigest) {}

  // Takes the bytes up to the slice's end and gives how many it took.
  std::size_t Take(std::span<const std::byte> bytes) {
    const auto taken =
        static_cast<std::size_t>(std::min<std::int64_t>(std::ssize(bytes), block_ - done_));
    const auto part = bytes.first(taken);
    if (!fileDigest_) md5_.Take(part);
    crc_.Take(part);
    done_ += static_cast<std::int64_t>(taken);
    return taken;
  }
  bool Full() const { return done_ == block_; }
  // Pads the slice with zeros from `zeros` and ends it.
  par2::Slice_Checksum End(std::span<const std::byte> zeros) {
    while (!Full()) Take(zeros);
    done_ = 0;
    return {fileDigest_ ? par2::Hash{} : par2::To_Hash(md5_.Finish()), crc_.Finish()};
  }
  // Leaves the slice begun, so that the next bytes begin the next one.
  void Drop() {
    md5_.Finish();
    crc_.Finish();
    done_ = 0;
  }

 private:
  std::int64_t block_;
  bool fileDigest_;
  std::int64_t done_ = 0;
  Digest md5_{DigestKind::Md5};
  Crc32 crc_;
};

void End_Slice(Piece_Hashes& hashes, std::int64_t slice, const par2::Slice_Checksum& checksum) {
  const auto at = static_cast<std::size_t>(slice);
  hashes.slices[at] = checksum;
  hashes.lost[at] = false;
}

}  // namespace

Piece_Hashes Hash_Piece(OpenFile& file, std::int64_t block, std::int64_t described,
                        const Hash_Choice& choice, std::vector<std::byte>& buffer) {
  const auto length = file.Length();
  const auto count = Ceil_Div(described, block);
  // The slices the file holds to their ends, the last one to the end of the piece; only their
  // bytes are sliced.
  const auto held = length >= described ? count : length / block;
  const auto sliceable = std::min(held * block, described);
  const bool oneSlice = choice.whole && count == 1 && described == block && length == described;
  Piece_Hashes hashes;
  hashes.slices.resize(static_cast<std::size_t>(count));
  hashes.lost.assign(static_cast<std::size_t>(count), true);
  Digest whole(DigestKind::Md5);
  Digest head(DigestKind::Md5);
  std::optional<Digest> sha256;
  if (choice.sha256) sha256.emplace(DigestKind::Sha256);
  Slice_Hashes slice(block, oneSlice);
  std::int64_t next = 0;  // the slice that the bytes sliced next belong to
  buffer.resize(static_cast<std::size_t>(kReadPart));
  for (std::int64_t at = 0; at < length;) {
    if (choice.between) choice.between();
    const auto part =
        std::span(buffer).first(static_cast<std::size_t>(std::min(kReadPart, length - at)));
    try {
      file.ReadAt(at + 1, part);
    } catch (const RunTimeError& failure) {
      if (!choice.damage || failure.Number() != failure::kDeviceIo) throw;
      // Every slice the part was for is lost, and the next read begins the slice after them.
      slice.Drop();
      const auto end = at + std::ssize(part);
      next = std::max(next, std::min(Ceil_Div(end, block), held));
      at = std::max(end, next * block);
      continue;
    }
    if (choice.whole) {
      whole.Take(part);
      if (at < par2::kHashedHead)
        head.Take(part.first(static_cast<std::size_t>(
            std::min<std::int64_t>(std::ssize(part), par2::kHashedHead - at))));
    }
    if (sha256) sha256->Take(part);
    auto sliced = std::span<const std::byte>(part).first(
        static_cast<std::size_t>(std::clamp<std::int64_t>(sliceable - at, 0, std::ssize(part))));
    while (!sliced.empty()) {
      sliced = sliced.subspan(slice.Take(sliced));
      if (slice.Full()) End_Slice(hashes, next++, slice.End({}));
    }
    at += std::ssize(part);
  }
  // The last slice of a piece that the file holds whole is padded with zeros.
  if (next < held) {
    const auto zeros = std::span(buffer).first(
        static_cast<std::size_t>(std::min<std::int64_t>(block, std::ssize(buffer))));
    std::fill(zeros.begin(), zeros.end(), std::byte{0});
    End_Slice(hashes, next, slice.End(zeros));
  }
  if (choice.whole) {
    hashes.md5 = par2::To_Hash(whole.Finish());
    hashes.md5Head = par2::To_Hash(head.Finish());
  }
  if (oneSlice) hashes.slices.front().md5 = hashes.md5;
  if (sha256) hashes.sha256 = sha256->Hex();
  return hashes;
}

}  // namespace tovik
