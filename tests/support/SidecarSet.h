#pragma once
// A piece set of "movie.avi" with its checksum sidecar written by GNU sha256sum, and the ways such
// a set gets damaged, for the tests of every front end that merges or verifies.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace tovik::test {

inline constexpr std::size_t kSidecarPiece = 1000;  // bytes of each piece but the last

// GNU sha256sum's lines for `names` in `folder` (ending in a separator), as it writes them; on
// hosts without sha256sum, the same lines from the host's own digest.
std::string Sha256sumOf(const std::string& folder, const std::vector<std::string>& names);

// Pieces movie.avi001.kVx to 003 of a source of 2.5 pieces in `folder` (ending in a separator), and
// movie.avi.sha256 as sha256sum writes it for them and the source. Returns the source's bytes;
// the source itself is not left in the folder.
std::vector<char> WriteSetWithSidecar(const std::string& folder);

struct SetDamage {
  const char* label;
  void (*apply)(const std::string& folder);
  const char* named;  // the file that a refusal must name
};

std::ostream& operator<<(std::ostream& out, const SetDamage& damage);
// The damage's label as the name of a parameterised test.
std::string DamageName(const ::testing::TestParamInfo<SetDamage>& tested);

// Each damage the sidecar catches: a flipped byte, a missing last piece (which the search for
// the highest number alone cannot notice), a piece of another set, damaged sidecar lines, an
// emptied sidecar, two lines for one piece.
const std::vector<SetDamage>& SetDamages();

}  // namespace tovik::test
