#pragma once
// What a running split keeps, shared by the split of a file (Split.cpp) and of standard input
// (StreamSplit.cpp), which take the same steps around their copies.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Checksums.h"
#include "Files.h"
#include "FlushBehind.h"
#include "SetListing.h"
#include "modSplit_Merge.h"

namespace tovik {

struct modSplit_Merge::Split {
  const Split_Job& job;
  const Set_Listing& listing;  // of the target, read before the split began
  File file = nullptr;         // the source, open and locked while the split runs
  FileIdentity read = {};
  std::int64_t length = 0;
  std::int64_t count = 0;
  std::int64_t next = 1;  // the piece to write; a retry after making the folder starts here
  bool openingPiece = false;
  // A piece of the source's name was deleted or written: an older set of that name is no longer
  // whole, and what is left of it goes if the split fails.
  bool touched = false;
  std::vector<std::string> pieces = {};
  // Flushes and closes each piece written while the next ones are.
  std::optional<Flush_Behind> flushing = std::nullopt;
  std::optional<Set_Hashes> hashes = std::nullopt;  // when the sidecar is written
  std::vector<std::string> companions = {};         // the sidecar and the script, once written

  std::string Name() const { return listing.Source(); }
};

}  // namespace tovik
