#pragma once
// Files that take their names only when whole. Each is written under a temporary name beside its
// own, in a new file that this object alone made (never over a file, never through a link),
// flushed when asked, and renamed onto its name once its temporary name still leads to what was
// written; then the folder's names are flushed as well. What a failure or an interruption leaves
// under a temporary name is removed when this object goes, and what a killed run left is removed by
// the next one, unless another operation holds it.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Files.h"

namespace tovik {

// What the temporary names of the program's own files end in: scripts, sidecars, recovery files
// and rebuilt pieces.
inline constexpr std::string_view kTemporary = ".tmp";

class Temporary_Files {
 public:
  // Temporary names are a target's name followed by `suffix`; every target lies in `folder`.
  Temporary_Files(Files& files, std::string folder, std::string suffix);
  ~Temporary_Files();
  Temporary_Files(const Temporary_Files&) = delete;
  Temporary_Files& operator=(const Temporary_Files&) = delete;

  std::string Temporary_Name(const std::string& target) const { return target + suffix_; }
  // The targets, in the order created.
  std::vector<std::string> Targets() const;
  // A new, empty temporary file for `target`, open and locked, held here until Close or Commit.
  // What an earlier run left under its name goes first; one that another operation holds fails
  // with 70, anything but a file with 58.
  OpenFile& Create(const std::string& target);
  // Closes the temporary file of `target`, so that a set of many files holds few open at once.
  void Close(const std::string& target);
  // The temporary file of `target` open again, for reading and writing, once checked to be the
  // one written; held here until Close or Commit.
  OpenFile& Reopen(const std::string& target);
  // The temporary file of `target` open for reading, once checked to be the one written.
  File Read(const std::string& target) const;
  // Writes each file through to the disk, several at once; `between` runs after each is handed
  // over, such as a look whether the user asked the work to stop.
  void Flush(const std::function<void()>& between = {});
  // Renames each file onto its target in the order created; files that were flushed have the
  // folder's names flushed after them, so that what was made to last keeps its names too.
  void Commit();

 private:
  struct Pending {
    std::string target;
    File open;             // while held
    FileIdentity written;  // when last closed
    bool renamed = false;
  };
  std::size_t Index_Of(const std::string& target) const;
  File Make_New(const std::string& temporary);
  // The temporary file of `pending` open by its name: it must be the file last closed.
  File Open_Checked(const Pending& pending, bool write) const;
  FileIdentity Identity_Now(const Pending& pending) const;

  Files& files_;
  std::string folder_;
  std::string suffix_;
  bool flushed_ = false;
  std::vector<Pending> pending_;                        // in the order created
  std::unordered_map<std::string, std::size_t> index_;  // by target
};

}  // namespace tovik
