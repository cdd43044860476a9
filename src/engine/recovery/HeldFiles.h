#pragma once
// Files that many workers read at once, a few of them open at a time: the pieces of a set of 999
// and its recovery files are read with no more descriptors open than a process is commonly
// allowed (1024 on many desktops, 256 on some systems), whatever the set. A file is opened when it
// is read and is closed again, once no worker reads it, when others need the room.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Files.h"
#include "RecoveryBlocks.h"

namespace tovik {

class Held_Files : public Block_Files {
 public:
  // Files held open at once, besides those the workers are reading.
  static constexpr std::size_t kHeld = 64;

  explicit Held_Files(Files& files, std::size_t held = kHeld);

  // Adds a file to read and gives its number. With `identity`, the file is what it must be each
  // time it is opened: a piece changed since it was checked fails with 75, naming it.
  std::size_t Add(const std::string& path, const std::optional<FileIdentity>& identity = {});
  // File `file` is to be `identity` each time it is opened, from now on.
  void Expect(std::size_t file, const FileIdentity& identity);
  // File `file`, open for reading while the caller holds it.
  std::shared_ptr<OpenFile> Open(std::size_t file);
  void ReadAt(std::size_t file, std::int64_t position, std::span<std::byte> bytes) override;
  // Lets go of every file held, once the workers are done, so that a file read may be replaced:
  // Windows renames over no file that is open.
  void Close_All();
  std::size_t Held() const override { return held_; }

 private:
  struct Entry {
    std::string path;
    std::optional<FileIdentity> identity;
    std::shared_ptr<OpenFile> open;
    std::list<std::size_t>::iterator recent;  // in recent_, while open
  };

  Files& files_;
  std::size_t held_;
  std::mutex mutex_;
  std::vector<Entry> entries_;
  std::list<std::size_t> recent_;  // the open files, the one read longest ago first
};

}  // namespace tovik
