#pragma once
// The file primitives that the engine and the windows rely on. Every operation either does what
// it says or throws RunTimeError with the number that matches the system's error (a missing folder
// on open is 76, a missing file 53, no space 61, access denied 70). Positions are 1-based, as the
// callers count them; lengths and positions are 64-bit.
//
// Tests substitute a double that fails on purpose, so the engine holds a Files& and never calls
// the operating system itself.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovik {

// What a failure of reading, writing or flushing an open file says after its path, so that a
// reader of the message tells a bad sector in a piece from a full or failing target.
inline constexpr std::string_view kNotRead = " could not be read";
inline constexpr std::string_view kNotWritten = " could not be written";
inline constexpr std::string_view kNotFlushed = " could not be flushed to the disk";

// What a file was at one moment: another file under the same name, or the same file written to,
// cut, renamed or given another mode since, has another identity.
struct FileIdentity {
  std::uint64_t device = 0;  // the volume that holds the file
  std::uint64_t file = 0;    // the file's number on that volume (an inode, a file index)
  std::int64_t length = 0;
  std::int64_t modified = 0;  // last write of the bytes, nanoseconds since the epoch
  std::int64_t changed = 0;   // last change of the bytes or of what the system keeps of the file
                              // (its names, its mode), nanoseconds since the epoch

  bool operator==(const FileIdentity&) const = default;
};

// An open file. Destroying it closes it without reporting; Close() reports a failing close, so a
// caller that finishes a file normally calls Close() and a caller leaving on a failure does not.
class OpenFile {
 public:
  virtual ~OpenFile() = default;

  virtual std::int64_t Length() const = 0;
  // Fills the whole buffer from `position`; reading past the end fails with 57.
  virtual void ReadAt(std::int64_t position, std::span<std::byte> buffer) = 0;
  // Fills the buffer from `position` as far as the file reaches: the count read, which is less
  // than the buffer only where the file ends (0 there).
  virtual std::int64_t ReadUpTo(std::int64_t position, std::span<std::byte> buffer) = 0;
  virtual void WriteAt(std::int64_t position, std::span<const std::byte> buffer) = 0;
  // Appends `text` and CR LF at the end of what was printed so far.
  virtual void PrintLine(std::string_view text) = 0;
  // Writes what the file holds through to the disk, so that it survives a power cut.
  virtual void Flush() = 0;
  // Lets the disk start writing `count` bytes from `position` while the caller goes on, so that
  // the Flush that follows finds less left to write; returns without waiting. What the disk
  // refuses is reported by that Flush. A host that cannot start a write early does nothing.
  virtual void StartFlush(std::int64_t /*position*/, std::int64_t /*count*/) {}
  // Cuts the file back to its first `length` bytes.
  virtual void CutTo(std::int64_t length) = 0;
  // An advisory lock on the file, held until it is closed; fails with 70 at once, naming the
  // file, when another operation holds one.
  virtual void Lock() = 0;
  // What the open file is now; compared with an earlier look, it tells whether the file is the
  // same one, unchanged.
  virtual FileIdentity Identity() const = 0;
  virtual void Close() = 0;
};

using File = std::unique_ptr<OpenFile>;

// What a path names at one moment, links followed: nothing, a regular file, a folder, or something
// else (a device, a pipe, a socket).
struct PathEntry {
  enum class Kind { Absent, Regular, Folder, Other };

  Kind kind = Kind::Absent;
  std::int64_t length = 0;  // a regular file's; 0 for every other kind

  bool operator==(const PathEntry&) const = default;
};

// One entry of a folder as its listing shows it, a symbolic link as itself. Where the file system
// does not say what an entry is, its kind is Unknown and a caller that needs it looks at the path.
struct FolderEntry {
  enum class Kind { Regular, Folder, Link, Other, Unknown };

  std::string name;  // UTF-8, without the folder
  Kind kind = Kind::Unknown;

  bool operator==(const FolderEntry&) const = default;
};

// Is handed the bytes of a copy as they pass, in order, such as a hash of them. The bytes are the
// sink's during the call only: one that works on them later (Set_Hashes) keeps a copy.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Take(std::span<const std::byte> bytes) = 0;
};

// A folder that Files::Hold_Folder holds open; destroying it lets the folder go.
class Folder_Hold {
 public:
  virtual ~Folder_Hold() = default;
};

class Files {
 public:
  virtual ~Files() = default;

  // While the returned hold lives, the names in the folder `path` (ending in a separator) are
  // found through the folder as it was opened: one lookup of the name, where a path is looked up
  // level by level, a round trip each on a network share. Nothing where the folder cannot be
  // opened, or the host gains nothing by it; paths are then looked up as always.
  virtual std::unique_ptr<Folder_Hold> Hold_Folder(const std::string& path) = 0;

  // Reading and writing at any position; created empty when absent. Never through a symbolic
  // link (or another redirecting entry) at `path` itself: that fails with 75, so that nothing is
  // written outside the folder that `path` names.
  virtual File OpenReadWrite(const std::string& path) = 0;
  // Reading at any position; fails with 53 when absent.
  virtual File OpenRead(const std::string& path) = 0;
  // OpenRead of a regular file alone: a pipe, a device or a folder under the name fails at once
  // with 75, naming it, where OpenRead would wait on a pipe for a writer that may never come. For
  // the files that lie beside a set, which anyone may have put there.
  virtual File OpenRegular(const std::string& path) = 0;
  // A new empty file for reading and writing, made by this call alone: fails with 58 when
  // anything has the name, a symbolic link included (one that leads nowhere too), so that it
  // never replaces, nor writes through, what was there.
  virtual File OpenNew(const std::string& path) = 0;

  virtual std::int64_t LengthOf(const std::string& path) = 0;
  // What `path` names; never fails: a path that cannot be looked at (in a missing folder, through
  // a link that leads nowhere, too long) names nothing.
  virtual PathEntry WhatIs(const std::string& path) = 0;
  // What the regular file that `path` names is now, links followed, as OpenFile::Identity tells
  // it; nothing when no regular file is there. Never fails, and opens nothing where the host can
  // tell without.
  virtual std::optional<FileIdentity> IdentityOf(const std::string& path) = 0;
  // How many files an operation may hold open at once beside the few it needs anyway, within
  // what the host allows this process.
  virtual std::size_t KeepOpenLimit() const = 0;
  // True when `path` names anything; never fails.
  bool Exists(const std::string& path) { return WhatIs(path).kind != PathEntry::Kind::Absent; }
  // True when `path` names a file holding at least one byte; never fails: absent, in a missing
  // folder, a folder or unreadable all give false. Cheaper than a failing LengthOf, which the
  // searches for pieces that are not there would otherwise pay hundreds of times.
  bool HasBytes(const std::string& path) { return WhatIs(path).length > 0; }
  // True when `path` itself is a symbolic link (or another entry that redirects to elsewhere,
  // such as a junction), whatever it leads to; never fails.
  virtual bool IsLink(const std::string& path) = 0;
  virtual void Delete(const std::string& path) = 0;
  // The entries of the folder `path` in one read of it, in no set order, "." and ".." left out:
  // a set and its companions are found in one listing instead of a lookup for every name they
  // might have. Fails with 76 when `path` is no folder, with the system's failure otherwise.
  virtual std::vector<FolderEntry> List(const std::string& path) = 0;
  // Creates one folder level; fails with 76 when its parent is missing.
  virtual void MakeFolder(const std::string& path) = 0;
  // True when both paths name one existing file (through links and spellings alike).
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  // Gives the file `from` the name `to` in one step, replacing a file of that name: a reader
  // sees the old file or the new one, never a part of either. Both lie in one folder.
  virtual void Rename(const std::string& from, const std::string& to) = 0;
  // Writes the folder's list of names through to the disk, so that the files made, renamed or
  // deleted in it keep those names after a power cut. A host that writes names through at once
  // does nothing.
  virtual void FlushFolder(const std::string& path) = 0;

  // Standard input and standard output, as files that read or write in order from where they
  // stand, the bytes as they are (no text translation): each read or write is at the byte after
  // the last one, from position 1, and fails with 5 elsewhere. Length is the bytes read or
  // written so far; Flush writes through what standard output leads to where that is a file;
  // Lock does nothing and Close leaves the handle open, both being the program's, not the
  // operation's. A read that waits for its writer fails with 18 once the user asked the program
  // to stop (where the host can tell while it waits). Copies from and to them go through a
  // buffer.
  virtual File StandardInput() = 0;
  virtual File StandardOutput() = 0;

  // Copies `count` bytes from `from` at `fromPosition` to `to` at `toPosition`, in the kernel
  // where it can (extents are shared on file systems that clone), through a bounded buffer
  // otherwise. Never holds more than a few MiB, whatever `count` is.
  virtual void Copy(OpenFile& from, std::int64_t fromPosition, OpenFile& to,
                    std::int64_t toPosition, std::int64_t count) = 0;
  // Copy that also hands every byte copied to `seen`, in order and on the calling thread, reading
  // the source once: where the file system clones the range, the source is read only for `seen`;
  // otherwise each part read into the buffer goes to `seen`, then to the write. `seen` may return
  // at once and work on its copy meanwhile, so that the copy takes the time of its reads and
  // writes: parts of a few hundred KiB in a buffer on a page boundary (PageBuffer) keep those
  // fast. A failing read, write or `seen` is thrown as it was raised.
  virtual void CopySeen(OpenFile& from, std::int64_t fromPosition, OpenFile& to,
                        std::int64_t toPosition, std::int64_t count, ByteSink& seen) = 0;
};

// The operating system's files.
std::unique_ptr<Files> MakeSystemFiles();

}  // namespace tovik
