#include "PieceHashes.h"

#include <algorithm>
#include <optional>
#include <span>

#include "Crc32.h"
#include "Digest.h"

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

 private:
  std::int64_t block_;
  bool fileDigest_;
  std::int64_t done_ = 0;
  Digest md5_{DigestKind::Md5};
  Crc32 crc_;
};

}  // namespace

Piece_Hashes Hash_Piece(OpenFile& file, std::int64_t block, std::int64_t described,
                        Hash_Choice choice, std::vector<std::byte>& buffer) {
  const auto length = file.Length();
  const auto count = (described + block - 1) / block;
  const bool oneSlice = choice.whole && count == 1 && described == block && length == described;
  Piece_Hashes hashes;
  Digest whole(DigestKind::Md5);
  Digest head(DigestKind::Md5);
  std::optional<Digest> sha256;
  if (choice.sha256) sha256.emplace(DigestKind::Sha256);
  Slice_Hashes slice(block, oneSlice);
  buffer.resize(static_cast<std::size_t>(kReadPart));
  for (std::int64_t at = 0; at < length;) {
    const auto part =
        std::span(buffer).first(static_cast<std::size_t>(std::min(kReadPart, length - at)));
    file.ReadAt(at + 1, part);
    if (choice.whole) {
      whole.Take(part);
      if (at < par2::kHashedHead)
        head.Take(part.first(static_cast<std::size_t>(
            std::min<std::int64_t>(std::ssize(part), par2::kHashedHead - at))));
    }
    if (sha256) sha256->Take(part);
    auto sliced = std::span<const std::byte>(part).first(
        static_cast<std::size_t>(std::clamp<std::int64_t>(described - at, 0, std::ssize(part))));
    while (!sliced.empty()) {
      sliced = sliced.subspan(slice.Take(sliced));
      if (slice.Full()) hashes.slices.push_back(slice.End({}));
    }
    at += std::ssize(part);
  }
  // What the file does not reach of its slices reads as zeros.
  if (std::ssize(hashes.slices) < count) {
    const auto zeros = std::span(buffer).first(
        static_cast<std::size_t>(std::min<std::int64_t>(block, std::ssize(buffer))));
    std::fill(zeros.begin(), zeros.end(), std::byte{0});
    while (std::ssize(hashes.slices) < count) hashes.slices.push_back(slice.End(zeros));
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
