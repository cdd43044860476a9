#pragma once
// The split and merge engine. A piece set is the source's bytes cut into files named after the
// source's full name, a three-digit number and ".kVx" (movie.avi001.kVx, ...), every piece but
// the last exactly the piece size long, with no header: the count is read back from which numbers
// exist, and joining the pieces in number order gives the source back byte for byte.
//
// The engine reports its own failures in message boxes and leaves its outcome in blnSuccess; a
// failure it does not report reaches the caller as RunTimeError. It touches files, boxes and the
// progress bar only through the platform interfaces it is given, and keeps no other state.

#include <cstdint>
#include <string>
#include <string_view>

namespace tovik {

class Files;
class MessageBoxes;
class OpenFile;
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

  // Path helpers: "\" and "/" both separate folders when a path is taken apart.
  static std::string Folder_Of(std::string_view path);
  static std::string Name_Of(std::string_view path);
  static std::string Strip_Ext(std::string_view name);
  static std::int64_t Piece_Count(std::int64_t length, std::int64_t size);
  // The file exists and is not empty; never fails.
  bool File_Present(const std::string& path) const;

  // Reading a piece path back; each throws failure 5 when the path is too short to be a piece.
  static std::string Base_Path(std::string_view piece);    // D:\Out\movie.avi
  static std::string Source_Name(std::string_view piece);  // movie.avi
  std::string Piece_Folder(std::string_view piece) const;  // D:\Out\ (host separator)
  // stem + three-digit number + ".kVx"
  static std::string Piece_Name(std::string_view stem, std::int64_t number);

  // Cuts `source` into its piece set in `target` (ending in a separator), `size` bytes a piece;
  // batch = 1 also writes the self-merging script.
  void Split_File(const std::string& source, const std::string& target, std::int64_t size,
                  int batch);
  // The highest piece number from 999 down to 2 present beside `piece`, or "" when none is.
  std::string Find_Last_Piece(const std::string& piece) const;
  // Appends pieces 1 to `count` of `piece`'s set to `merged` ("" for the base path); delete = 1
  // deletes each piece once it is in.
  void Merge_Files(const std::string& piece, const std::string& merged, int count,
                   int deletePieces);

  // Outcome of the last split or merge; not cleared when one starts.
  bool blnSuccess = false;
  // Whole-number progress increment of the running operation.
  std::int32_t lngStep = 0;

 private:
  struct Split;

  void Open_Source(Split& split);
  void Write_Pieces(Split& split);
  void Write_Piece(Split& split);
  void Write_Batch_Script(const Split& split);
  void Check_Script_Name(const std::string& path, const std::string& source);
  void Discard(const std::string& path);
  bool Ask_To_Create_Target();
  void Check_Set(const std::string& base, const std::string& merged, int count);
  // Copies the piece to `merged` at `position` and gives the position after it.
  std::int64_t Append_Piece(const std::string& piece, OpenFile& merged, std::int64_t position);

  void Report(std::string_view lead, const std::string& title, const RunTimeError& failure);
  void Start_Progress(std::int64_t count);
  void Advance_Progress();
  void Fill_Progress();
  void Copy_Bytes(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
                  std::int64_t count);

  Files& files_;
  MessageBoxes& boxes_;
  ProgressBar& bar_;
  const Path_Rules& rules_;
  std::int64_t bytesCopied_ = 0;  // by the running operation, for the bar's byte count
};

}  // namespace tovik
