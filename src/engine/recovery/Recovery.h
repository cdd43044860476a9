#pragma once
// Recovery files: PAR 2.0 data beside a piece set, with which lost or damaged pieces are rebuilt.
// NAME.par2 (NAME is the source's full name, as for the checksum sidecar) describes the pieces:
// their lengths and MD5 digests, and the MD5 and CRC-32 of each block-sized slice of them.
// NAME.volEE+NN.par2 holds recovery blocks EE to EE + NN - 1 and the same description, so that
// any one volume serves without the others. Block e is the sum, in GF(2^16), of every slice times
// its constant to the power e; any k lost slices are rebuilt from any k blocks. par2 verifies and
// repairs a set with these files, and the pieces stay raw bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Companions.h"
#include "Files.h"
#include "Par2Packets.h"
#include "Workers.h"

namespace tovik {

class modSplit_Merge;
class Temporary_Files;
class Set_Listing;
struct Recovery_State;

// The most slices a set may have: the numbers coprime to 65535, which give their constants.
inline constexpr std::int64_t kMaxSlices = 32768;
// The longest slice a set may have. The format allows any multiple of 4, but a slice that its
// piece does not fill is hashed with zeros to its end, so that a crafted size would cost hours
// of hashing; and no piece needs more: FAT32, where pieces often go, holds no file of 4 GiB, and
// a split cuts longer pieces into several blocks.
inline constexpr std::int64_t kLongestSlice = std::int64_t{4} << 30;

// How much of a set a split protects: a share of its pieces, rounded up, or a number of them;
// and the size of a block, the piece size when not given.
struct Recovery_Request {
  std::int64_t percent = 0;
  std::int64_t pieces = 0;
  std::int64_t block = 0;
};

enum class Recovery_Fault { None, Block_Too_Large, Block_Above_Limit, Too_Many_Slices };

// The recovery files a split of a source makes, decided before anything is written.
struct Recovery_Plan {
  Recovery_Fault fault = Recovery_Fault::None;
  std::int64_t block = 0;      // bytes, a multiple of 4
  std::int64_t slices = 0;     // of the whole set
  std::int64_t blocks = 0;     // recovery blocks
  std::int64_t perVolume = 0;  // blocks in each volume (the last may hold fewer)
  std::int64_t volumes = 0;
};
// For a source named `source` of `length` bytes cut into pieces of `size` bytes. A block is the
// size asked, or a piece's, but never more than the longest slice a reader takes (4 GiB): a
// longer piece is then cut into several blocks unless a larger one was asked, which is refused.
// A volume holds as many blocks as fit in a piece's size beside its description, at least one,
// so that the volumes go on the media the pieces go on.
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
  // Pieces of the set that the recovery files do not describe, in number order: present beside
  // it, or listed by its sidecar. The recovery files then describe another set than this one,
  // and rebuild nothing of it.
  std::vector<std::string> undescribed;
  std::shared_ptr<const Recovery_State> state;  // what a repair works from

  bool Whole() const { return damaged.empty() && disagreeing.empty() && undescribed.empty(); }
  bool Repairable() const {
    return disagreeing.empty() && undescribed.empty() && needed <= available;
  }
};

// What the recovery files can do for a set found at fault, in a sentence that begins in the small
// letters a text after the fault's own takes: rebuild its pieces, or not, and why; nothing when
// they find no piece missing or damaged.
std::optional<std::string> What_Recovery_Can_Do(const Recovery_Check& check);
// "1 piece", "2 pieces": a count of things named `one`.
std::string Count_Of(std::size_t count, const std::string& one);

// The recovery files of a set, written and read with few files open at once, however many pieces
// the set has; a long run stops at its next step once the user asked the engine's operation to
// stop, failing with 18, and leaves nothing written.
class Recovery {
 public:
  // `workers` threads do the arithmetic and the hashing; the calling thread is one of them.
  Recovery(Files& files, const modSplit_Merge& engine, std::size_t workers = Workers::Processors());

  // The recovery files of the set `listing` holds: NAME.par2 and NAME.vol*.par2, as paths.
  std::vector<std::string> Recovery_Files(const Set_Listing& listing) const;
  // The recovery files in `listing` that a split of this source replaces: those whose packets
  // describe pieces of this source and nothing else, as this program's do. With `replacing`, the
  // split writes recovery files, and any other file under their names that is not empty (par2's
  // own files for the source itself, a file that is no regular file) fails with 58, naming it,
  // before anything is written. Without it, such files stay.
  std::vector<std::string> Old_Recovery(const Set_Listing& listing, bool replacing);
  // Removes the temporary files an interrupted split left, before a split makes its own.
  void Drop_Leftovers(const Set_Listing& listing);
  // Removes `old`, as Old_Recovery found it.
  void Drop_Old_Recovery(const std::vector<std::string>& old);
  // Recovery files written whole under their temporary names, waiting for their own.
  class Pending {
   public:
    explicit Pending(std::unique_ptr<Temporary_Files> written);
    ~Pending();
    Pending(Pending&&) noexcept;
    Pending& operator=(Pending&&) noexcept;
    // Renames each onto its name and flushes the folder's names; gives the names, in order.
    std::vector<std::string> Commit();

   private:
    std::unique_ptr<Temporary_Files> written_;  // removes what is left when it goes
  };
  // NAME.par2 and the volumes of a set made while its pieces are written: each piece is hashed
  // and added into the recovery blocks by threads of their own as soon as it is whole, while the
  // next ones are copied, so that the work takes the time of the copy. The order of the set,
  // which gives every slice its factor, comes from each piece's first 16 KiB (`heads`, from
  // Piece_Heads) and its name and length, known before any piece is written.
  class Builder {
   public:
    struct Work;
    explicit Builder(std::unique_ptr<Work> work);
    // Stops the work; what it wrote under temporary names goes.
    ~Builder();
    Builder(Builder&&) noexcept;
    Builder& operator=(Builder&&) noexcept;
    // Piece `number`, the one after those already whole, is whole, and is `identity` from now on.
    void Piece_Whole(std::int64_t number, const FileIdentity& identity);
    // Waits for the work and writes the files whole under their temporary names, `flush` written
    // through to the disk; they take their names when committed. A failure, or a piece that
    // changed meanwhile, leaves none of them.
    Pending Finish(bool flush);

   private:
    std::unique_ptr<Work> work_;
  };
  // For pieces of `lengths` of the set whose base path is `base`, as planned.
  Builder Start_Recovery(const std::string& base, const std::vector<std::int64_t>& lengths,
                         const std::vector<par2::Hash>& heads, const Recovery_Plan& plan);
  // The MD5 of the first 16 KiB of each of the pieces of `size` bytes that `source` is cut into.
  static std::vector<par2::Hash> Piece_Heads(OpenFile& source, std::int64_t size);
  // Writes NAME.par2 and the volumes for pieces 1 to `count` of the set whose base path is
  // `base`, which are whole, as planned, and commits them; gives their names, in order.
  std::vector<std::string> Write_Recovery(const std::string& base, std::int64_t count,
                                          const Recovery_Plan& plan, bool flush);

  // What the recovery files of the set `listing` holds describe: of the sets they hold, the one
  // whose every file is a piece of this source, that of the index before the others, read as
  // Check_Set reads it. Nothing when there are no recovery files, or when they describe no set of
  // these pieces (another source's). Reads no piece.
  //
  // Recovery files are anyone's files, and are read as such: no regular file under their names
  // fails with 75; a set whose numbers cannot be trusted fails, naming the file, before anything
  // is made of them: pieces numbered other than 1 to the count, a slice size that is no multiple
  // of 4, above the largest piece (rounded up to 4) or above 4 GiB, a piece whose slices the file
  // does not checksum, lengths that no piece set has (a piece but the last of another length
  // than 001's, a last one longer), more than 32768 slices, a recovery block numbered above
  // 65534 or twice with other bytes (13, 6 for the counts). A file holding more than 16 MiB of
  // descriptions fails with 6; a damaged or crafted file costs no more than about two reads.
  std::optional<Described_Set> Describe(const Set_Listing& listing);
  // Reads the recovery files of the set `listing` holds, as Describe reads them, and every piece
  // they describe, found as the engine finds pieces (".KVX" as ".kVx"); `sidecar` also checks the
  // pieces against the set's checksum sidecar when there is one, read as strictly as a merge
  // reads it. A piece shorter than described has lost the slices it does not reach; a range of a
  // piece that cannot be read (57) is damage too. Fails with 53 when there are no recovery files,
  // with 57 when they hold no whole description of a set of these pieces, as Describe fails on
  // files it cannot trust, and when a piece is there twice.
  Recovery_Check Check_Set(const Set_Listing& listing, bool sidecar);
  // Rebuilds every damaged piece of a repairable check: each is written whole under a temporary
  // name, checked against the recovery files and the sidecar, flushed and renamed over the
  // piece, and the folder flushed. Gives the pieces rebuilt, in number order. A failure before
  // the renames, a piece changed since the check among them, leaves the pieces as they were;
  // so does a set of recovery blocks that cannot solve for the lost slices (13).
  // `progress`, when given, is told how much of the arithmetic is done, `done` of `total`, as it
  // goes.
  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
  std::vector<std::string> Repair_Set(const Recovery_Check& check, const Progress& progress = {});

 private:
  Files& files_;
  const modSplit_Merge& engine_;
  Workers workers_;
};

}  // namespace tovik
