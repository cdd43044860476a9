#pragma once
// The split and merge engine. A piece set is the source's bytes cut into files named after the
// source's full name, a three-digit number and ".kVx" (movie.avi001.kVx, ...), every piece but
// the last exactly the piece size long, with no header: the count is read back from which numbers
// exist, and joining the pieces in number order gives the source back byte for byte.
//
// The engine reports its own failures in message boxes and leaves its outcome in blnSuccess; a
// failure it does not report reaches the caller as RunTimeError. It touches files, boxes and the
// progress bar only through the platform interfaces it is given; the other things it keeps are
// what the last split read, so that its source is deleted only if it is still that file, and
// which set's checksum sidecar the last check passed, so that the merge after it does not hash
// twice.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Files.h"

namespace tovik {

class MessageBoxes;
class RunTimeError;
class ProgressBar;
struct Path_Rules;

// The address shown at the end of the batch script's notice and of the About text; its 32
// characters make the script's framed notice exactly as wide as its frame.
inline constexpr std::string_view kWebAddress = "http://www.tovik.example.org/kvx";

inline constexpr std::int64_t kMaxPieces = 999;
inline constexpr float kFullWidth = 430.0F;

class modSplit_Merge {
 public:
  modSplit_Merge(Files& files, MessageBoxes& boxes, ProgressBar& bar, const Path_Rules& rules);

  // Path helpers: a path is taken apart at the host's separators ("\" and "/" on Windows, "/"
  // alone elsewhere, where "\" is a character of a name).
  std::string Folder_Of(std::string_view path) const;
  std::string Name_Of(std::string_view path) const;
  static std::string Strip_Ext(std::string_view name);
  static std::int64_t Piece_Count(std::int64_t length, std::int64_t size);
  // The file exists and is not empty; never fails.
  bool File_Present(const std::string& path) const;

  // Reading a piece path back; each throws failure 5 when the path is too short to be a piece.
  static std::string Base_Path(std::string_view piece);    // D:\Out\movie.avi
  std::string Source_Name(std::string_view piece) const;   // movie.avi
  std::string Piece_Folder(std::string_view piece) const;  // D:\Out\ (host separator)
  // stem + three-digit number + ".kVx"
  static std::string Piece_Name(std::string_view stem, std::int64_t number);

  // What stands in the way of a split, in the order Plan_Split looks for it.
  enum class Split_Fault {
    None,
    No_Source,
    Not_A_File,
    Empty_Source,
    Unholdable_Name,
    Too_Many_Pieces,
    Not_A_Folder
  };
  struct Split_Plan {
    Split_Fault fault = Split_Fault::None;
    std::int64_t length = 0;  // the source's, once it is known to be a file
    std::int64_t count = 0;   // of the pieces, once the source is known to have bytes
  };
  // Looks at `source` and `target` (as Split_File takes it) before anything is written: the
  // source must be a file with bytes whose pieces' names the host can hold (on Windows, none of
  // con.txt001.kVx, which names a device) and that makes at most 999 pieces of `size` bytes, the
  // target a folder or nothing yet (Split_File asks to make it). Fails only for a size below 1.
  Split_Plan Plan_Split(const std::string& source, const std::string& target,
                        std::int64_t size) const;
  // Cuts `source` into its piece set in `target` (ending in a separator), `size` bytes a piece;
  // batch = 1 also writes the self-merging script. Pieces of the same name numbered above the
  // count are removed, so that one set is left; a piece cut short by a failure is removed.
  void Split_File(const std::string& source, const std::string& target, std::int64_t size,
                  int batch);
  // After a successful split of `source`: flushes its pieces to disk, then deletes it, unless
  // it changed since the split read it or another operation holds it. Failures reach the caller.
  void Delete_Source(const std::string& source);
  // Whether `piece` can name a set: a name such as movie.avi002.kVx, and something by that name.
  enum class Piece_Check { Found, Not_A_Piece_Name, No_Such_Piece };
  Piece_Check Check_Piece(const std::string& piece) const;
  // The highest piece number from 999 down to 2 present beside `piece`, or "" when none is.
  std::string Find_Last_Piece(const std::string& piece) const;
  // A piece of a set that cannot be merged: absent (length 0), or of a length that no complete
  // set has.
  struct Piece_Fault {
    std::int64_t number;
    std::int64_t length;
  };
  // Pieces 1 to `count` of `piece`'s set that are absent, and those but the last whose length
  // is not that of piece 001 (the last may be shorter, never longer).
  std::vector<Piece_Fault> Set_Faults(const std::string& piece, std::int64_t count) const;
  // The same faults, of pieces 1 to n whose lengths are known (Piece_Lengths); at least one.
  static std::vector<Piece_Fault> Faults_Of(const std::vector<std::int64_t>& lengths);
  // The lengths of pieces 1 to `count` of `piece`'s set, in number order; 0 for a piece that is
  // absent or no file.
  std::vector<std::int64_t> Piece_Lengths(const std::string& piece, std::int64_t count) const;
  // The check Merge_Files makes before it writes a byte, for callers that must know before they
  // delete anything: false, after the merge's own failure report, when the set has a fault or
  // `merged` is one of its pieces.
  bool Check_Set(const std::string& piece, const std::string& merged, int count);
  // Deletes an old merged file that has content, unless another operation holds it.
  void Delete_Merged(const std::string& merged);
  // What Clear_Merged found at the merged file; Set_Refused after Check_Set's failure report.
  enum class Merged_Check { Clear, Set_Refused, Is_A_Folder, Kept };
  // Makes way for merging pieces 1 to `count` of `piece`'s set onto `merged`: when something is
  // there, the set is checked first as Check_Set checks it; then an old merged file with content
  // is deleted as Delete_Merged deletes it when `replace` is set, and kept otherwise. Failures of
  // the delete reach the caller.
  Merged_Check Clear_Merged(const std::string& piece, const std::string& merged, int count,
                            bool replace);
  // Appends pieces 1 to `count` of `piece`'s set to `merged` ("" for the base path); delete = 1
  // deletes the pieces once the whole merged file is on disk. A failed merge leaves the merged
  // file as it found it: removed when it created it, cut back to its old length otherwise.
  void Merge_Files(const std::string& piece, const std::string& merged, int count,
                   int deletePieces);

  // Outcome of the last split or merge; not cleared when one starts.
  bool blnSuccess = false;
  // Whole-number progress increment of the running operation.
  std::int32_t lngStep = 0;
  // A split also writes the set's checksum sidecar, NAME.sha256, beside the pieces.
  bool blnWriteSidecar = false;
  // A merge first checks the set against its sidecar when there is one, and refuses a set that
  // does not match it.
  bool blnCheckSidecar = true;

 private:
  struct Split;
  // What a successful split read and wrote, for deleting its source afterwards.
  struct Split_Done {
    std::string source;
    FileIdentity read;
    std::vector<std::string> pieces;
  };

  void Open_Source(Split& split);
  void Refuse_Count();
  void Remove_Stale_Pieces(const Split& split);
  void Write_Pieces(Split& split);
  void Write_Piece(Split& split);
  void Write_Batch_Script(const Split& split);
  void Check_Script_Name(const std::string& path, const std::string& source);
  void Discard(const std::string& path);
  void Write_Sidecar(Split& split);
  void Drop_Old_Sidecar(const Split& split);
  bool Ask_To_Create_Target();
  void Refuse_Faults(const std::string& base, const std::string& merged, int count) const;
  RunTimeError Fault_Failure(const std::string& base, std::int64_t count,
                             const Piece_Fault& fault) const;
  void Check_Sidecar(const std::string& base, int count);
  void Append_Pieces(const std::string& base, int count, const std::string& merged, OpenFile& out,
                     bool created);
  // Copies the piece to `merged` at `position` and gives the position after it.
  std::int64_t Append_Piece(const std::string& piece, OpenFile& merged, std::int64_t position);
  void Flush_File(const std::string& path);

  void Report(std::string_view lead, const std::string& title, const RunTimeError& failure);
  void Start_Progress(std::int64_t count);
  void Advance_Progress();
  void Fill_Progress();
  // `seen`, when given, is handed every byte copied.
  void Copy_Bytes(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
                  std::int64_t count, ByteSink* seen = nullptr);

  Files& files_;
  MessageBoxes& boxes_;
  ProgressBar& bar_;
  const Path_Rules& rules_;
  std::int64_t bytesCopied_ = 0;  // by the running operation, for the bar's byte count
  std::optional<Split_Done> splitDone_;
  // The last piece of the set whose sidecar Check_Set found whole, so that the merge that
  // follows it does not hash the set again; cleared by every merge.
  std::string sidecarPassed_;
};

}  // namespace tovik
