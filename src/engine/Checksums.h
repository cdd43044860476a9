#pragma once
// Checksum sidecars. NAME.sha256 lies beside a piece set, in the format of GNU sha256sum: one
// line per piece and one for the whole file, so that `sha256sum -c` checks the pieces in their
// folder and, after a join by any tool, the joined file. The pieces themselves stay raw bytes.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Digest.h"
#include "Files.h"

namespace tovik {

struct Path_Rules;

// The sidecar of the set whose base path is `base`: /out/movie.avi gives /out/movie.avi.sha256.
std::string Sidecar_Path(std::string_view base);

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
  struct Workers;
  std::unique_ptr<Workers> workers_;
};

struct Sidecar_Line {
  std::string digest;  // 64 lower-case hex digits
  std::string name;    // a file name in the sidecar's folder

  bool operator==(const Sidecar_Line&) const = default;
};

// The sidecar's text as GNU sha256sum writes it: "<digest>  <name>" and a line feed; a name
// holding "\" or a line break has them escaped and its line begun with "\", as sha256sum does.
std::string Sidecar_Text(const std::vector<Sidecar_Line>& lines);
// The lines of a sidecar's text, in order. A line that is not a digest, a blank, a blank or "*"
// and a name fails with 13, naming `path` and the line's number.
std::vector<Sidecar_Line> Parse_Sidecar(std::string_view text, const std::string& path);

// True when the sidecar at `path` has a line for a piece of the set of `source` (a file name):
// one that a split wrote, not a checksum of the source alone. Lines that cannot be read count
// for nothing. Names compare as the host's `rules` compare them.
bool Lists_Pieces(Files& files, const std::string& path, const std::string& source,
                  const Path_Rules& rules);

// A piece that does not match the sidecar, or a sidecar that does not match the set.
struct Sidecar_Fault {
  int number;        // the run-time failure it is: 53 a piece missing, 57 bytes that differ
  std::string path;  // the piece, or the sidecar when its own lines are at fault
  std::string what;  // "differs from movie.avi.sha256", ...

  std::string Text() const { return path + " " + what; }
};

// Checks the set whose base path is `base` (its source's name is `source`) against its sidecar,
// which must be present: every piece the sidecar lists and every piece from 1 to `count` (the
// highest present), each hashed once, in order, for its own line and the whole file's. No fault
// means the set is whole. Names compare as the host's `rules` compare them.
std::vector<Sidecar_Fault> Sidecar_Faults(Files& files, const std::string& base,
                                          const std::string& source, std::int64_t count,
                                          const Path_Rules& rules);

}  // namespace tovik
