#pragma once
// The split and merge engine. A piece set is the source's bytes cut into files named after the
// source's full name, a three-digit number and ".kVx" (movie.avi001.kVx, ...), every piece but
// the last exactly the piece size long, with no header: the count is read back from which numbers
// exist, and joining the pieces in number order gives the source back byte for byte.
//
// The engine reports its own failures in message boxes and leaves its outcome in blnSuccess; a
// failure it does not report reaches the caller as RunTimeError. It touches files, boxes and the
// progress bar only through the platform interfaces it is given, and keeps nothing from one call
// to the next but blnSuccess and lngStep.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Checksums.h"
#include "Companions.h"
#include "CrcFile.h"
#include "Files.h"
#include "SetListing.h"

namespace tovik {

class MessageBoxes;
class Temporary_Files;
class RunTimeError;
class ProgressBar;
struct Path_Rules;

// The address shown at the end of the batch script's notice and of the About text; its 32
// characters make the script's framed notice exactly as wide as its frame.
inline constexpr std::string_view kWebAddress = "http://www.tovik.example.org/kvx";

inline constexpr std::int64_t kMaxPieces = 999;
inline constexpr float kFullWidth = 430.0F;

// Work that follows a split as it goes, such as its recovery files. Its own failures are its own
// to keep: the split goes on.
class Split_Follower {
 public:
  virtual ~Split_Follower() = default;
  // The source is open and locked, and nothing is written yet.
  virtual void Opened(OpenFile& source) = 0;
  // Piece `number` is written whole, and is `identity`; the disk may still be writing it.
  virtual void Piece_Written(std::int64_t number, const FileIdentity& identity) = 0;
  // Every one of the `count` pieces is written; the split waits for the disk after this.
  virtual void All_Written(std::int64_t count) = 0;
};

class modSplit_Merge {
 public:
  modSplit_Merge(Files& files, MessageBoxes& boxes, ProgressBar& bar, const Path_Rules& rules);

  // Path helpers: a path is taken apart at the host's separators ("\" and "/" on Windows, "/"
  // alone elsewhere, where "\" is a character of a name).
  std::string Folder_Of(std::string_view path) const;
  std::string Name_Of(std::string_view path) const;
  // The host's rules the engine takes paths apart and compares names by.
  const Path_Rules& Rules() const { return rules_; }
  static std::string Strip_Ext(std::string_view name);
  static std::int64_t Piece_Count(std::int64_t length, std::int64_t size);
  // The file exists and is not empty; never fails.
  bool File_Present(const std::string& path) const;

  // Reading a piece path back; each throws failure 5 when the path is too short to be a piece.
  static std::string Base_Path(std::string_view piece);    // D:\Out\movie.avi
  std::string Source_Name(std::string_view piece) const;   // movie.avi
  std::string Piece_Folder(std::string_view piece) const;  // D:\Out\ (host separator)

  // The piece rule, the one place that names pieces and reads their numbers back. A piece is
  // written stem + three-digit number + ".kVx"; it is found with its extension in any case
  // (".KVX", ".kvx"), as copies through FAT or Windows give it. A set's pieces are found in one
  // listing of their folder (Set_Listing).
  static std::string Piece_Digits(std::int64_t number);  // 7 gives "007"
  static std::string Piece_Name(std::string_view stem, std::int64_t number);
  // The number (1 to 999) of the piece that `name` names in the set whose stem is `stem`, or 0
  // when it names none; the stem compared as the host's `rules` compare names.
  static std::int64_t Piece_Number(std::string_view name, std::string_view stem,
                                   const Path_Rules& rules);
  // The listing of the folder that holds the set whose base path is `base`.
  Set_Listing List_Set(const std::string& base) const;
  // The listing of the set of the chosen piece `piece`, under the rule its name follows (a kVx
  // piece, or a numbered one such as a.7z.001); fails with 5 for a name that is no piece's.
  Set_Listing List_Piece_Set(const std::string& piece) const;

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
    std::int64_t size = 0;    // bytes a piece, as asked or as Plan_Split_Into chose
  };
  // Looks at `source` and `target` (as Split_File takes it) before anything is written: the
  // source must be a file with bytes whose pieces' names the host can hold (on Windows, none of
  // con.txt001.kVx, which names a device) and that makes at most 999 pieces of `size` bytes, the
  // target a folder or nothing yet (Split_File asks to make it). Fails only for a size below 1.
  Split_Plan Plan_Split(const std::string& source, const std::string& target,
                        std::int64_t size) const;
  // Plan_Split of `source` into `count` pieces, each but the last of one size: the source's length
  // divided by `count`, rounded up, so that no piece is empty and the last is no longer than the
  // others (10 bytes in 4 pieces: 3, 3, 3 and 1). Where no size makes exactly `count` such pieces
  // it makes the most it can below (10 bytes in 6: pieces of 2 make 5, of 1 would make 10), and
  // the plan's count says how many. Fails only for a count below 1.
  Split_Plan Plan_Split_Into(const std::string& source, const std::string& target,
                             std::int64_t count) const;

  // A split as its caller asks for it: `source` cut into pieces of `size` bytes in `target`
  // (ending in a separator); batch = 1 also writes the self-merging script, `sidecar` the
  // checksum sidecar NAME.sha256.
  struct Split_Job {
    std::string source;
    std::string target;
    std::int64_t size = 0;
    int batch = 0;
    bool sidecar = false;
    Split_Follower* follower = nullptr;
  };
  // What a successful split read and wrote, for what follows it: its recovery files, and the
  // deletion of its source, which must still be the file read.
  struct Split_Done {
    std::string source;
    std::string target;
    FileIdentity read;  // the source, as the split read it; of standard input, its length alone
    std::int64_t size = 0;
    std::vector<std::string> pieces;
    std::vector<std::string> companions;  // the sidecar and the batch script, when written
  };
  // Cuts `source` into its piece set in `target` (ending in a separator), `size` bytes a piece;
  // batch = 1 also writes the self-merging script. A symbolic link under a piece's name is
  // refused before anything is written. Once the set is complete, pieces of the same name
  // numbered above the count are removed, so that one set is left. A failure while the pieces are
  // written removes every piece of that name, the split's own and those of an older set it has
  // begun to replace, so that no set is left that merges into a part of the source. The pieces
  // and their folder are flushed to disk before the split is done.
  void Split_File(const std::string& source, const std::string& target, std::int64_t size,
                  int batch);
  // Split_File for `job`, with `listing` the target folder's, read before: gives what it wrote
  // when blnSuccess.
  std::optional<Split_Done> Split_Set(const Split_Job& job, const Set_Listing& listing);
  // Split_Set of standard input in place of a source (`job`.source is ""): the pieces of
  // `listing`'s name, each `job`.size bytes but the last, as long as the input lasts, with the
  // sidecar and the script once it has ended and its length is known. A missing target is asked
  // for before anything is read. An input that holds no byte is refused and one that holds more
  // than 999 pieces fails, both reported; a failure of reading or writing, or a request to stop,
  // removes every piece of that name, as a failed split of a file does. An input that ends, for
  // whatever reason its writer had, is the whole source: what arrived is split.
  std::optional<Split_Done> Split_Stream(const Split_Job& job, const Set_Listing& listing);
  // After the split `done`, whose pieces and their folder are on disk: deletes its source, unless
  // another file has its name now, it changed since the split read it or another operation holds
  // it. Failures reach the caller.
  void Delete_Source(const Split_Done& done);

  // Whether `piece` can name a set: a name such as movie.avi002.kVx, and something by that name.
  enum class Piece_Check { Found, Not_A_Piece_Name, No_Such_Piece };
  Piece_Check Check_Piece(const std::string& piece) const;
  // The highest piece number from 999 down to 2 present beside `piece`, or "" when none is.
  std::string Find_Last_Piece(const std::string& piece) const;
  // The highest number from 999 down to 2 of a piece present in `listing`, or 0 when none is.
  std::int64_t Last_Piece(const Set_Listing& listing) const;
  // A piece of a set that cannot be merged: absent (length 0), or of a length that no complete
  // set has.
  struct Piece_Fault {
    std::int64_t number;
    std::int64_t length;
  };
  // The pieces of a set of n pieces whose lengths are known (at least one) that are absent, and
  // those but the last whose length is not that of piece 001 (the last may be shorter, never
  // longer).
  static std::vector<Piece_Fault> Faults_Of(const std::vector<std::int64_t>& lengths);
  // A piece as the merge's check saw it; the piece copied and deleted must still be that file.
  struct Checked_Piece {
    std::string path;
    FileIdentity identity;  // all zero for a piece that is absent or no file
    // Open from the check to the piece's copy, as many as the host lets an operation keep open,
    // so that each is looked up once: on a network share every lookup is a round trip.
    File open = nullptr;
  };
  // Pieces 1 to `count` of the set `listing` holds, in number order, each as it is now, `keep`
  // open where the host allows; and their lengths, as Faults_Of takes them (0 for a piece that
  // is absent or no file).
  std::vector<Checked_Piece> Piece_Identities(const Set_Listing& listing, std::int64_t count,
                                              bool keep) const;
  static std::vector<std::int64_t> Lengths_Of(const std::vector<Checked_Piece>& pieces);
  // The fault `fault` of `pieces` as a check names it: the piece missing, or its length and the
  // set's rule.
  static Sidecar_Fault Fault_Of(const std::vector<Checked_Piece>& pieces, const Piece_Fault& fault);
  // A set that may be merged, as its check saw it: every piece from 1 to the count, of the
  // lengths a set has, none of them the merged file, and the sidecar's lines that tell without
  // reading a piece (the .crc file's name and size, for a numbered set), when it is to be checked
  // and is there.
  struct Checked_Set {
    std::string base;
    std::vector<Checked_Piece> pieces;
    std::optional<Sidecar_Check> sidecar;
    std::optional<Crc_File> crc;
    std::int64_t bytes = 0;  // of all pieces
    // The companion that told how many pieces the set has; "" when none did, and a set whose
    // last piece is as long as the others may have lost pieces after it.
    std::string extent;
  };
  // The checks a merge of pieces 1 to `count` of `listing`'s set onto `merged` makes before it
  // writes a byte; fails with the fault found, naming the file. `sidecar` asks for the set's
  // sidecar (a numbered set's .crc file) to be checked when there is one. `described`, what a
  // companion says of the set, is believed unless it describes another split of the source (its
  // piece 001 is of another length than the set's pieces 001 and 002, which agree), which is said
  // in a notice: the set must then have every piece it describes, of the lengths it gives, and none
  // after them. `found` is what stands at `merged` now (WhatIs).
  Checked_Set Check_Set(const Set_Listing& listing, const std::string& merged,
                        const PathEntry& found, std::int64_t count, bool sidecar,
                        const Described_Set* described = nullptr) const;
  // The files `paths`, in the order given and whatever their lengths, as a set that Write_Merged
  // joins into `merged`, as cat would: each must be a regular file, none of them `merged`. Fails
  // with the fault found, naming the file.
  Checked_Set Check_Files(const std::vector<std::string>& paths, const std::string& merged) const;
  // What is under the merged file's name, held until the merge replaces it, so that no other
  // split or merge works on it meanwhile; nothing when nothing is there. Fails with 75 for a
  // folder or a device, with 70 when another operation holds it.
  File Hold_Merged(const std::string& merged, const PathEntry& found);
  // Joins the checked set into `merged`, each piece copied from the file the check saw,
  // unchanged, and with a sidecar hashed as it is copied; the result is written under a temporary
  // name beside `merged` and flushed, and takes the name, replacing `old` (Hold_Merged's), only
  // when every piece matched. delete = 1 then deletes each piece that is still the file copied.
  // Fails with what went wrong, leaving `merged` and every piece as they were.
  void Write_Merged(Checked_Set set, const std::string& merged, File old, int deletePieces);
  // Joins the checked set onto `out`, a stream that cannot be taken back (standard output): the
  // bytes go out as they are copied, and a piece that fails or differs from the sidecar or the
  // .crc file fails only once what came before it is out. Fails with 75 when `out` is one of the
  // pieces.
  void Write_Stream(Checked_Set set, OpenFile& out);
  // Joins pieces 1 to `count` of `piece`'s set into `merged` ("" for the base path): the set
  // checked, then written as Write_Merged writes it; a failure is reported and leaves `merged`
  // and every piece as they were.
  void Merge_Files(const std::string& piece, const std::string& merged, int count,
                   int deletePieces);
  // The merge's failure report, for a failure of the merge that its caller met, `more` after the
  // failure's description.
  void Report_Merge_Failure(const RunTimeError& failure, const std::string& more = "");
  // The bar drawn at the share `done` of `total` of work that copies nothing (a repair's
  // arithmetic), from its reset width to full; 0 of anything puts it back to its reset width.
  void Show_Share(std::int64_t done, std::int64_t total);
  // The refusal of a piece that is no longer the file a check saw.
  static RunTimeError Changed(const std::string& piece);
  // Fails with 18 once the user asked the running operation to stop: the engine asks between the
  // steps of its long work, so that the failure's own path removes what the work wrote.
  void Check_Interrupt() const;

  // Outcome of the last split or merge; not cleared when one starts.
  bool blnSuccess = false;
  // Whole-number progress increment of the running operation.
  std::int32_t lngStep = 0;

 private:
  struct Split;
  // What decides whether an existing file may be replaced by one of this program's.
  struct Own_Test {
    std::int64_t head;                             // bytes of the file that tell
    std::function<bool(std::string_view)> is_own;  // given that head
    std::string refusal;  // what the refusal says of another file: "is not a batch script ..."
  };

  void Open_Source(Split& split);
  void Refuse_Count();
  void Refuse_Links(const Split& split);
  void Write_Pieces(Split& split);
  void Write_Piece(Split& split);
  // Piece split.next at `path`, opened new for writing, once any other file of its number is gone.
  File Open_Piece(Split& split, const std::string& path);
  void Write_Stream_Pieces(Split& split);
  // What the split wrote, once its set is whole.
  static Split_Done Done_Of(Split& split);
  void Report_Split_Failure(const RunTimeError& failure);
  // The pieces as `write` writes them, flushed behind it, then they and their folder on disk: a
  // failure removes every piece of the name. Then the steps after the last piece is whole: pieces
  // of an older set above the count removed, the sidecar and the script written (or an old one of
  // this program's dropped).
  void Write_Set(Split& split, const std::function<void()>& write);
  void Remove_Pieces(const Split& split, std::int64_t from, bool afterFailure);
  void Write_Batch_Script(Split& split);
  void Write_Sidecar(Split& split);
  void Drop_Old(const Split& split, const std::string& name, const Own_Test& own);
  Own_Test Sidecar_Test(const std::string& source) const;
  static Own_Test Script_Test(const std::string& source);
  void Write_Own_File(const std::string& path, const std::string& source, const Own_Test& own,
                      const std::function<void(OpenFile&)>& write);
  void Check_Own(const std::string& path, const std::string& source, const Own_Test& own);
  bool Is_Own(const std::string& path, const Own_Test& own);
  void Discard(const std::string& path);
  bool Ask_To_Create_Target();
  void Make_Folders(const std::string& target);

  static RunTimeError Fault_Failure(const std::vector<Checked_Piece>& pieces,
                                    const Piece_Fault& fault);
  // Whether `described` is another split's than the set of `pieces`, and says so when it is.
  bool Of_Another_Split(const Described_Set& described,
                        const std::vector<Checked_Piece>& pieces) const;
  void Check_Described(const Set_Listing& listing, const Described_Set& described,
                       const std::vector<Checked_Piece>& pieces) const;
  std::optional<Sidecar_Check> Checked_Sidecar(const Set_Listing& listing,
                                               const std::vector<Checked_Piece>& pieces) const;
  std::optional<Crc_File> Checked_Crc(const Set_Listing& listing, std::int64_t bytes) const;
  // Fails with 75 when the file that is `merged` is one of `pieces`.
  static void Refuse_Piece_As_Merged(const std::vector<Checked_Piece>& pieces,
                                     const FileIdentity& merged, const std::string& name);
  void Append_Pieces(Checked_Set& set, OpenFile& out);
  OpenFile& Create_Merged(Temporary_Files& written, const std::string& merged);
  void Delete_Pieces(const std::vector<Checked_Piece>& pieces);
  FileIdentity Identity_Of(const std::string& path) const;
  // Opens piece `number` as listed to take its identity, or looks at it when it is not to be kept
  // open; nothing for what is not there.
  Checked_Piece Look_At_Piece(const Set_Listing& listing, std::int64_t number, bool keep) const;
  // The folder that holds `path`, as the host writes it ending in a separator.
  std::string Folder_With_Separator(const std::string& path) const;

  void Report(std::string_view lead, const std::string& title, const RunTimeError& failure,
              const std::string& more = "");
  void Start_Progress(std::int64_t count);
  void Advance_Progress();
  void Fill_Progress();
  // What a copy's target becomes once the copy is done: kept in memory for the system to write
  // when it will, or flushed, when the disk may as well start on each chunk as it is copied.
  enum class Then { Kept, Flushed };
  // `seen`, when given, is handed every byte copied.
  void Copy_Bytes(OpenFile& from, std::int64_t fromPosition, OpenFile& to, std::int64_t toPosition,
                  std::int64_t count, ByteSink* seen, Then then);

  Files& files_;
  MessageBoxes& boxes_;
  ProgressBar& bar_;
  const Path_Rules& rules_;
  std::int64_t bytesCopied_ = 0;  // by the running operation, for the bar's byte count
};

}  // namespace tovik
