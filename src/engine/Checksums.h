#pragma once
// Checksum sidecars. NAME.sha256 lies beside a piece set, in the format of GNU sha256sum: one
// line per piece and one for the whole file, so that `sha256sum -c` checks the pieces in their
// folder and, after a join by any tool, the joined file. The pieces themselves stay raw bytes.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Digest.h"
#include "Files.h"

namespace tovik {

class PageBuffer;
struct Path_Rules;

// The sidecar of the set whose base path is `base`: /out/movie.avi gives /out/movie.avi.sha256.
std::string Sidecar_Path(std::string_view base);
// True when anything has the sidecar's name, a link that leads nowhere included: a sidecar that is
// there must be read, and one that cannot be read refuses the set.
bool Sidecar_Present(Files& files, const std::string& path);
// No sidecar of 999 pieces is longer; a longer file is no sidecar of this program.
inline constexpr std::int64_t kLongestSidecar = std::int64_t{1} << 20;

// The digests of a set: each piece's, in order, and the whole file's.
struct Set_Digests {
  std::vector<std::string> pieces;
  std::string whole;
};

// The pieces' hashes and the whole file's, fed by one pass over the bytes. Each hash runs on a
// worker of its own, beside the other and beside the caller's reading and writing: Take returns
// once the bytes are queued, so that the pass takes the time of the slowest of them. Memory stays
// at the queue's few MiB, whatever is hashed.
class Set_Hashes : public ByteSink {
 public:
  Set_Hashes();
  ~Set_Hashes() override;
  Set_Hashes(const Set_Hashes&) = delete;
  Set_Hashes& operator=(const Set_Hashes&) = delete;

  void Take(std::span<const std::byte> bytes) override;
  // The bytes taken since the last call are one piece; the next bytes begin the next piece.
  void End_Piece();
  // Waits for the hashes: the digests of the pieces ended so far and of everything taken. The
  // next bytes begin a new set. A failure of the hashes is thrown here, or by the Take or
  // End_Piece after it.
  Set_Digests Finish();

 private:
  struct Stages;
  std::unique_ptr<Stages> stages_;
};

struct Sidecar_Line {
  std::string digest;  // 64 lower-case hex digits
  std::string name;    // a file name in the sidecar's folder

  bool operator==(const Sidecar_Line&) const = default;
};

// The sidecar's text as GNU sha256sum writes it: "<digest>  <name>" and a line feed; a name
// holding "\", a line feed or a carriage return has them escaped and its line begun with "\", as
// sha256sum does.
std::string Sidecar_Text(const std::vector<Sidecar_Line>& lines);
// The lines of a sidecar's text, in order. A line that is not a digest, a blank, a blank or "*"
// and a name fails with 13, naming `path` and the line's number.
std::vector<Sidecar_Line> Parse_Sidecar(std::string_view text, const std::string& path);

// True when `text`, the start of a file, is a sidecar that a split of `source` (a file name)
// writes: each of its whole lines a checksum line for a piece of the set or the source, one at
// least for a piece. A last line without its line feed, which a write cut short leaves, is not
// judged. Names compare as the host's `rules` compare them.
bool Is_Own_Sidecar(std::string_view text, const std::string& source, const Path_Rules& rules);

// A piece that does not match the sidecar, or a sidecar that does not match the set.
struct Sidecar_Fault {
  int number;        // the run-time failure it is: 53 a piece missing, 57 bytes that differ
  std::string path;  // the piece, or the sidecar when its own lines are at fault
  std::string what;  // "differs from movie.avi.sha256", ...

  std::string Text() const { return path + " " + what; }
};

// The fault of a piece the sidecar lists that is not there.
Sidecar_Fault Missing_Piece(const std::string& path);

// What a sidecar says of the set of `source`, read strictly, and the set judged against it piece
// by piece, as its bytes pass: the faults that names alone show are known before a byte is read.
class Sidecar_Check {
 public:
  // Reads the sidecar at `path`. Fails with 13, naming it, when it holds no checksum line, when a
  // line is no checksum line, or when two lines name one file of the set (sha256sum -c would
  // judge it twice, and pass it once); with the failure of the file primitives when it cannot be
  // read. Names compare as the host's `rules` compare them ("MOVIE.AVI" is "movie.avi" on
  // Windows).
  Sidecar_Check(Files& files, std::string path, std::string source, const Path_Rules& rules);

  const std::string& Path() const { return path_; }
  // The highest piece number the set must have: `count`, or a higher one the sidecar lists.
  std::int64_t Last(std::int64_t count) const;
  // Piece `number`, at `piece`, has no line, while the sidecar lists pieces. A sidecar that
  // lists none (sha256sum of the source alone) checks the pieces joined only.
  std::optional<Sidecar_Fault> Unlisted(std::int64_t number, const std::string& piece) const;
  // The sidecar has no line for the whole file.
  std::optional<Sidecar_Fault> No_Whole_Line() const;
  // Piece `number` read with `digest`: no line for it, or one that differs.
  std::optional<Sidecar_Fault> Piece_Fault(std::int64_t number, const std::string& piece,
                                           const std::string& digest) const;
  // The pieces joined read with `digest`: no line for them, or one that differs.
  std::optional<Sidecar_Fault> Whole_Fault(const std::string& digest) const;

 private:
  std::string path_;
  std::string source_;
  std::map<std::int64_t, std::string> pieces_;  // the listed pieces' digests, by number
  std::optional<std::string> whole_;
};

// Hands every byte of the regular file at `path` to `sink`, in order, through `buffer`.
void Hash_File(Files& files, const std::string& path, ByteSink& sink, const PageBuffer& buffer);

// The path of piece `number` of the set being judged.
using Piece_At = std::function<std::string(std::int64_t number)>;

// Judges pieces 1 to `check`.Last(`count`) against the sidecar, each hashed once, in order, for
// its own line and the whole file's: every piece that is missing or differs, or else what is
// wrong with the whole file's line. No fault means the set is whole.
std::vector<Sidecar_Fault> Sidecar_Faults(Files& files, const Sidecar_Check& check,
                                          std::int64_t count, const Piece_At& pieceAt);

}  // namespace tovik
