#pragma once
// A Files double over the real file primitives that fails on purpose: the n-th call of one
// operation, or every write once a byte quota is used up (a disk that fills). A failing close
// closes the real file first, as close() does when it reports a write-back error. It provokes the
// failures that root cannot provoke with permission bits, lets another program change files at
// a chosen moment, and records the order in which files and folders are flushed, files cut back,
// renamed and deleted.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Files.h"

namespace tovik::test {

class FailingFiles : public Files {
 public:
  enum class Op {
    OpenReadWrite,
    OpenRead,
    OpenNew,
    LengthOf,
    Read,  // of an open file; a copy's reads are part of its one write
    Delete,
    MakeFolder,
    Write,
    Print,
    Flush,
    CutTo,
    Close,
    Rename,
    FlushFolder,
    List,
    Look  // of what a path names: WhatIs, IsLink, IdentityOf, SameFile (one for each path)
  };

  explicit FailingFiles(Files& real) : real_(real) {}

  // The `nth` call of `op` (1-based, counted from construction) fails with `number`.
  void FailOn(Op op, int nth, int number);
  // Runs `action` just before the `nth` call of `op`: another program at work meanwhile.
  void Before(Op op, int nth, std::function<void()> action);
  // Reads of the file whose name (the last of its path) is `name` that reach byte `from` to
  // `to` - 1 (counted from 0) read what lies before and fail with 57 "PATH could not be read",
  // as a bad sector does; copies from it too.
  void BadSectors(const std::string& name, std::int64_t from, std::int64_t to);
  // How many of `count` bytes of the file at `path` from `position` (1-based) read before its
  // bad sectors; `count` where there are none.
  std::int64_t Readable(const std::string& path, std::int64_t position, std::int64_t count) const;
  // Writes, prints and copies store `bytes` bytes in all; the one that would pass the quota
  // stores what fits and fails with 61 "Disk full".
  void FillDiskAfter(std::int64_t bytes) { quota_ = bytes; }
  int Calls(Op op) const;
  // The most files that were open at once, of those this object opened.
  int MostOpen() const;

  std::unique_ptr<Folder_Hold> Hold_Folder(const std::string& path) override {
    return real_.Hold_Folder(path);
  }
  File OpenReadWrite(const std::string& path) override;
  File OpenRead(const std::string& path) override;
  // Counted as an OpenRead: a read-only open either way.
  File OpenRegular(const std::string& path) override;
  File OpenNew(const std::string& path) override;
  // The real standard input and output, or the files `InputFrom` and `OutputTo` named, opened
  // when asked for; their reads count as Read, their writes as Write.
  File StandardInput() override;
  File StandardOutput() override;
  void InputFrom(const std::string& path) { input_ = path; }
  void OutputTo(const std::string& path) { output_ = path; }
  std::int64_t LengthOf(const std::string& path) override;
  PathEntry WhatIs(const std::string& path) override;
  bool IsLink(const std::string& path) override;
  std::optional<FileIdentity> IdentityOf(const std::string& path) override;
  std::size_t KeepOpenLimit() const override { return keepOpen_.value_or(real_.KeepOpenLimit()); }
  // An operation may keep at most `count` files open at once, as under a low descriptor limit.
  void KeepOpenAtMost(std::size_t count) { keepOpen_ = count; }
  void Delete(const std::string& path) override;
  std::vector<FolderEntry> List(const std::string& path) override;
  void MakeFolder(const std::string& path) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  void Rename(const std::string& from, const std::string& to) override;
  void FlushFolder(const std::string& path) override;
  void Copy(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
            std::int64_t count) override;
  void CopySeen(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
                std::int64_t count, ByteSink& seen) override;

  // Counts a call of `op` and throws when it is the one to fail.
  void Count(Op op, const std::string& detail);
  // Adds to the log, from any thread.
  void Note(std::string done);
  // A file this object opened is open, or closed again.
  void Opened();
  void Closed();
  // How many of `wanted` bytes fit the quota; throws after the caller stored them when short.
  std::int64_t Allow(std::int64_t wanted);

  // "Flush PATH", "CutTo PATH", "Rename TO", "FlushFolder PATH" and "Delete PATH", in the order
  // they were done; read it once the operation is over.
  std::vector<std::string> log;

 private:
  // A copy counts as one write; it copies what `Allow` lets through, then fails when short.
  template <typename Copier>
  void CopyWithin(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t count,
                  Copier copy);

  Files& real_;
  mutable std::mutex counting_;  // the workers of a long operation read at once
  std::map<Op, int> calls_;
  std::map<Op, std::pair<int, int>> failures_;                   // op -> (nth call, number)
  std::map<Op, std::pair<int, std::function<void()>>> actions_;  // op -> (nth call, action)
  std::optional<std::int64_t> quota_;
  std::map<std::string, std::vector<std::pair<std::int64_t, std::int64_t>>> badSectors_;
  std::optional<std::size_t> keepOpen_;
  std::optional<std::string> input_;
  std::optional<std::string> output_;
  int open_ = 0;
  int mostOpen_ = 0;
};

}  // namespace tovik::test
