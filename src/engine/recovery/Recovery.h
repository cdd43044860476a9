#pragma once
// Recovery files: PAR 2.0 data beside a piece set, with which lost or damaged pieces are rebuilt.
// NAME.par2 (NAME is the source's full name, as for the checksum sidecar) describes the pieces:
// their lengths and MD5 digests, and the MD5 and CRC-32 of each block-sized slice of them.
// NAME.volEE+NN.par2 holds recovery blocks EE to EE + NN - 1 and the same description, so that
// any one volume serves without the others. Block e is the sum, in GF(2^16), of every slice times
// its constant to the power e; any k lost slices are rebuilt from any k blocks. par2 verifies and
// repairs a set with these files, and the pieces stay raw bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Files.h"
#include "Workers.h"

namespace tovik {

class modSplit_Merge;
class Set_Listing;
struct Recovery_State;

// The most slices a set may have: the numbers coprime to 65535, which give their constants.
inline constexpr std::int64_t kMaxSlices = 32768;

// How much of a set a split protects: a share of its pieces, rounded up, or a number of them;
// and the size of a block, the piece size when not given.
struct Recovery_Request {
  std::int64_t percent = 0;
  std::int64_t pieces = 0;
  std::int64_t block = 0;
};

enum class Recovery_Fault { None, Block_Too_Large, Too_Many_Slices };

// The recovery files a split of a source makes, decided before anything is written.
struct Recovery_Plan {
  Recovery_Fault fault = Recovery_Fault::None;
  std::int64_t block = 0;      // bytes, a multiple of 4
  std::int64_t slices = 0;     // of the whole set
  std::int64_t blocks = 0;     // recovery blocks
  std::int64_t perVolume = 0;  // blocks in each volume (the last may hold fewer)
  std::int64_t volumes = 0;
};
// For a source named `source` of `length` bytes cut into pieces of `size` bytes. A volume holds
// as many blocks as fit in a piece's size beside its description, at least one, so that the
// volumes go on the media the pieces go on.
Recovery_Plan Plan_Recovery(std::string_view source, std::int64_t length, std::int64_t size,
                            const Recovery_Request& request);

// A piece that its recovery files call missing or damaged.
struct Damaged_Piece {
  std::int64_t number;
  std::string path;
  bool missing;
  std::int64_t slices;  // slices to rebuild
};

// A set looked at against its recovery files (and its sidecar, when asked), with nothing written.
struct Recovery_Check {
  std::string index;                     // the recovery files' name, NAME.par2
  std::vector<Damaged_Piece> damaged;    // in number order
  std::int64_t needed = 0;               // recovery blocks the damaged pieces need
  std::int64_t available = 0;            // whole recovery blocks found
  std::vector<std::string> disagreeing;  // pieces that match the recovery files, not the sidecar
  std::shared_ptr<const Recovery_State> state;  // what a repair works from

  bool Whole() const { return damaged.empty() && disagreeing.empty(); }
  bool Repairable() const { return disagreeing.empty() && needed <= available; }
};

// The recovery files of a set, written and read with few files open at once, however many pieces
// the set has; a long run stops at its next step once the user asked the engine's operation to
// stop, failing with 18, and leaves nothing written.
class Recovery {
 public:
  // `workers` threads do the arithmetic and the hashing; the calling thread is one of them.
  Recovery(Files& files, const modSplit_Merge& engine, std::size_t workers = Workers::Processors());

  // The recovery files of the set `listing` holds: NAME.par2 and NAME.vol*.par2, as paths.
  std::vector<std::string> Recovery_Files(const Set_Listing& listing) const;
  // Removes what describes earlier pieces of this name: recovery files in `listing` whose packets
  // describe pieces of the set, and the temporary files an interrupted split left. Recovery files
  // of other files stay.
  void Drop_Old_Recovery(const Set_Listing& listing);
  // Writes NAME.par2 and the volumes for pieces 1 to `count` of the set whose base path is
  // `base`, as planned. Each file is written whole under a temporary name before it takes its
  // own; `flush` writes them through to the disk first. A failure leaves none of them, and so
  // does a piece that changed while they were made.
  void Write_Recovery(const std::string& base, std::int64_t count, const Recovery_Plan& plan,
                      bool flush);

  // Reads the recovery files of the set `listing` holds and every piece they describe, found as
  // the engine finds pieces (".KVX" as ".kVx"); `sidecar` also checks the pieces against the
  // set's checksum sidecar when there is one, read as strictly as a merge reads it. Fails with 53
  // when there are no recovery files, and when they hold no whole description of a set of these
  // pieces, and when a piece is there twice.
  Recovery_Check Check_Set(const Set_Listing& listing, bool sidecar);
  // Rebuilds every damaged piece of a repairable check: each is written whole under a temporary
  // name, checked against the recovery files and the sidecar, flushed and renamed over the
  // piece, and the folder flushed. Gives the pieces rebuilt, in number order. A failure before
  // the renames, a piece changed since the check among them, leaves the pieces as they were.
  std::vector<std::string> Repair_Set(const Recovery_Check& check);

 private:
  Files& files_;
  const modSplit_Merge& engine_;
  Workers workers_;
};

}  // namespace tovik
