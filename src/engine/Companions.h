#pragma once
// What the files beside a set say of its pieces. The pieces hold raw bytes and nothing of the
// set; the companions a split writes beside them (the recovery index, the batch script, the
// sidecar) each say how many pieces the set has, and most of them how long each is, so that a
// set that lost its last pieces, or gained a foreign one, is told from a whole one.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

class Files;
class Set_Listing;
struct Path_Rules;

// A set as one companion describes it.
struct Described_Set {
  std::string companion;              // the file that says so
  std::vector<std::int64_t> lengths;  // of pieces 1 to the count; -1 where it does not tell

  bool operator==(const Described_Set&) const = default;
};

// The whole text of a companion: a regular file of at most `most` bytes. Fails with 75, naming
// it, for anything else there (a pipe is never opened: it would wait for a writer).
std::string Read_Companion(Files& files, const std::string& path, std::int64_t most);

// The set that this program's batch script beside the set `listing` holds describes; nothing when
// no script of this program for its source is there.
std::optional<Described_Set> Script_Description(Files& files, const Set_Listing& listing,
                                                const Path_Rules& rules);
// The set that the sidecar beside the set `listing` holds lists, piece by piece: how many there
// are, not how long each is; nothing when there is no sidecar or it lists no piece. A sidecar
// that cannot be read as one fails as a merge's check of it fails.
std::optional<Described_Set> Sidecar_Description(Files& files, const Set_Listing& listing,
                                                 const Path_Rules& rules);

}  // namespace tovik
