#pragma once
// The file system: every request passed through to the same path under the backing folder, but
// for the faults and the delay the options ask for, each request counted.

#include <fuse_lowlevel.h>

#include <utility>

#include "Counts.h"
#include "Fd.h"
#include "Inodes.h"
#include "Options.h"
#include "Space.h"

namespace tovik::faultfs {

// What the requests share; handed to the session as its user data.
struct FaultFs {
  FaultFs(Options given, Fd root)
      : options(std::move(given)),
        inodes(std::move(root)),
        space(options.diskSize, options.backing) {}

  const Options options;
  Inodes inodes;
  Space space;
  Counts counts;
};

// The requests the file system answers. The kernel is told it knows no others: it then copies a
// copy_file_range through reads and writes of its own and keeps locks itself, and refuses hard
// links, special files, extended attributes and fallocate.
const fuse_lowlevel_ops& Operations();

}  // namespace tovik::faultfs
