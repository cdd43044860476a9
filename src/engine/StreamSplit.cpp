// Split_Stream: standard input cut into pieces as it arrives, with the split's own steps around
// the copy. The length is known only once the input ends, so each piece is begun only when a
// byte for it has arrived, and what follows the pieces waits for the end.

#include <algorithm>
#include <span>

#include "Files.h"
#include "PageBuffer.h"
#include "ProgressBar.h"
#include "RunTimeError.h"
#include "SplitState.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

// As the copy through a buffer reads (BufferCopy): small enough to stay in the processor's cache
// between the read and the write and the hash.
constexpr std::size_t kStreamBuffer = std::size_t{256} << 10;

}  // namespace

std::optional<modSplit_Merge::Split_Done> modSplit_Merge::Split_Stream(const Split_Job& job,
                                                                       const Set_Listing& listing) {
  Split split{job, listing};
  if (job.sidecar) split.hashes.emplace();
  // Every number a piece may have, until the input tells how many there are.
  split.count = kMaxPieces;
  try {
    // Asked before a byte is read: the input cannot be read again after a No.
    if (files_.WhatIs(Folder_Of(job.target)).kind == PathEntry::Kind::Absent) {
      if (!Ask_To_Create_Target()) throw RunTimeError(failure::kPathNotFound, job.target);
      Make_Folders(job.target);
    }
    Refuse_Links(split);
    split.file = files_.StandardInput();
    bytesCopied_ = 0;
    bar_.Expect(0, job.size, 0);
    Write_Stream_Pieces(split);
  } catch (const RunTimeError& failure) {
    Report_Split_Failure(failure);
    return std::nullopt;
  }
  return Done_Of(split);
}

void modSplit_Merge::Write_Stream_Pieces(Split& split) {
  const auto size = split.job.size;
  const PageBuffer buffer(kStreamBuffer);
  // The next part of the input, at most `most` bytes; none once it has ended.
  const auto next = [&](std::int64_t most) {
    const auto part = buffer.Bytes().first(
        static_cast<std::size_t>(std::min<std::int64_t>(most, std::ssize(buffer.Bytes()))));
    return part.first(static_cast<std::size_t>(split.file->ReadUpTo(split.length + 1, part)));
  };
  Write_Set(split, [&] {
    for (auto part = next(size); !part.empty(); part = next(size), ++split.next) {
      if (split.next > kMaxPieces)
        throw RunTimeError(failure::kInvalidCall, "the standard input holds more than " +
                                                      std::to_string(kMaxPieces) + " pieces of " +
                                                      std::to_string(size) + " bytes");
      const auto path = Piece_Name(split.job.target + split.Name(), split.next);
      File piece = Open_Piece(split, path);
      try {
        for (std::int64_t held = 0;;) {
          if (split.hashes) split.hashes->Take(part);
          piece->WriteAt(held + 1, part);
          held += std::ssize(part);
          split.length += std::ssize(part);
          bytesCopied_ = split.length;
          bar_.BytesCopied(bytesCopied_);
          Check_Interrupt();
          if (held == size) break;
          part = next(size - held);
          if (part.empty()) break;
        }
        piece->StartFlush(1, split.length - (split.next - 1) * size);
      } catch (const RunTimeError&) {
        // A piece cut short would look like a complete last piece.
        piece.reset();
        Discard(path);
        throw;
      }
      if (split.hashes) split.hashes->End_Piece();
      split.pieces.push_back(path);
      split.flushing->Add(std::move(piece));
    }
    if (split.pieces.empty())
      throw RunTimeError(failure::kInvalidCall, "the standard input held no byte to split");
    split.count = std::ssize(split.pieces);
    split.read.length = split.length;
    // Ctrl-C ends the writer of a pipe too, and so the input: it is no end of the source.
    Check_Interrupt();
  });
}

}  // namespace tovik
