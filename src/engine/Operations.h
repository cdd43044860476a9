#pragma once
// What a user does with a set, one call each, for both faces of the program: the window reads its
// controls and kvx its arguments, each calls one of these with its options as one value, and
// shows what the outcome says. Every step of an operation is here. What an operation needs to ask
// or show on the way goes through the message boxes and the progress bar it was given, as the
// engine's own reports do; a failure that the operation does not report itself reaches the caller
// as RunTimeError.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Checksums.h"
#include "Recovery.h"
#include "modSplit_Merge.h"

namespace tovik {

class Files;
class MessageBoxes;
class ProgressBar;
struct Path_Rules;

struct Split_Request {
  std::string source{};   // the file to cut, a full path
  std::string target{};   // the folder for the pieces, ending in a separator
  std::int64_t size = 0;  // bytes a piece
  bool batch = false;     // also the self-merging batch script
  bool sidecar = false;   // also the checksum sidecar NAME.sha256
  // Also the recovery files, as Plan_Recovery planned them for this source and size.
  std::optional<Recovery_Plan> recovery{};
  bool deleteSource = false;  // once everything asked for is written
};

// A split of standard input: what Split_Request asks, but for the source, its length unknown until
// the input ends.
struct Stream_Split_Request {
  std::string name{};     // the pieces' stem, as a source's name would be: movie.avi
  std::string target{};   // the folder for the pieces, ending in a separator
  std::int64_t size = 0;  // bytes a piece
  bool batch = false;
  bool sidecar = false;
  // Also the recovery files, planned once the input's length is known.
  std::optional<Recovery_Request> recovery{};
};

struct Split_Outcome {
  bool pieces = false;    // the pieces are a whole set (blnSuccess)
  bool complete = false;  // and everything asked for is done
  // What the split wrote that is there now: the pieces, then the sidecar, the script and the
  // recovery files.
  std::vector<std::string> written{};
};

// What a merge does with a set that nothing beside it describes and whose last piece is as long
// as the others, which may have lost pieces after it: ask whether to join it, or join it with a
// warning, keeping the pieces unless told to trust it.
enum class Unsure_Tail { Ask, Warn };

struct Merge_Request {
  std::string piece{};        // any piece of the set, a full path
  std::string merged{};       // the file to write; "" for the base path
  std::int64_t count = 0;     // the pieces to join; 0 for the highest number present, or 1
  bool deletePieces = false;  // once the merged file is whole under its name
  bool replace = false;       // an existing merged file with content is replaced, not kept
  bool checkSidecar = true;   // the pieces are checked against the set's sidecar
  // A set at fault that its recovery files can repair: the user is asked whether to rebuild the
  // pieces first, and a refusal says what the recovery files could do.
  bool offerRepair = false;
  Unsure_Tail unsureTail = Unsure_Tail::Warn;
  bool trustTail = false;  // with Warn, the pieces of such a set are deleted as asked
  // The set joined onto standard output in place of `merged`, once checked; nothing is deleted.
  bool standardOutput = false;
};

// Files joined in the order given into `merged`, as cat joins them, with a merge's care: each a
// regular file, checked before and after its copy, none of them `merged`, which takes its name
// only when whole.
struct Join_Request {
  std::vector<std::string> files{};
  std::string merged{};
  bool replace = false;  // an existing merged file with content is replaced, not kept
};

// What the recovery files beside a set say of it.
struct Recovery_Look {
  std::vector<std::string> files;       // none when the set has no recovery files
  std::optional<Recovery_Check> check;  // when they could be read
  std::string failure;                  // why they could not
};

struct Merge_Outcome {
  enum class Result {
    Merged,
    Refused,        // the set or its merge failed, and the merge's report said why
    Kept,           // an existing merged file with content, not to be replaced
    Onto_A_Folder,  // a folder has the merged file's name
    Declined,       // the user chose not to join a set that may have lost pieces
  };
  Result result = Result::Refused;
  std::string merged;  // the merged file's path
  // For a set refused: what the recovery files beside it can do, when it has any.
  Recovery_Look recovery;
};

// The set's pieces as a merge would take them, none read.
struct List_Outcome {
  // Of pieces 1 to the highest number present or described, 0 for one missing.
  std::vector<std::int64_t> lengths;
  std::vector<modSplit_Merge::Piece_Fault> faults;
  std::int64_t bytes = 0;
  // The companion that describes the set, and the pieces present after those it describes.
  std::string described;
  std::vector<std::int64_t> foreign;
  // Why the set may have lost pieces after its last, when nothing describes it.
  std::string unsure;
};

struct Verify_Outcome {
  // The sidecar judged against, when the set has one; its faults, none for a whole set.
  std::optional<std::string> sidecar;
  std::vector<Sidecar_Fault> faults;
  // Without a sidecar, the check against the recovery files; with one that found faults, what the
  // recovery files can do for them.
  Recovery_Look recovery;
  // With nothing to judge the set against: why it may have lost pieces after its last.
  std::string unsure;
};

struct Repair_Outcome {
  Recovery_Look recovery;            // the set as its recovery files found it
  std::vector<std::string> rebuilt;  // the pieces rebuilt, in number order
};

class Operations {
 public:
  Operations(Files& files, MessageBoxes& boxes, ProgressBar& bar, const Path_Rules& rules);

  // The engine the operations work with, for the path helpers and the piece rule.
  modSplit_Merge& Engine() { return engine_; }

  // Cuts the source into its set, with what was asked beside the pieces: the batch script, the
  // sidecar and the recovery files, each replacing only an earlier one of this program's for
  // these pieces, and removes what described an earlier split of this name (its recovery files
  // and pieces under other spellings). Then deletes the source when asked. The engine reports a
  // failed split; recovery files that could not be written are reported after the whole pieces,
  // and the source is then kept. A file under the recovery files' names that is not this
  // program's for these pieces refuses a split that writes recovery files, before a piece is
  // written: RunTimeError 58, naming it.
  Split_Outcome Split(const Split_Request& request);
  // Joins the set of the chosen piece: checks it, then the merged file's name, then writes the
  // merged file and deletes the pieces when asked. A set that cannot be merged is reported.
  Merge_Outcome Merge(const Merge_Request& request);
  // Joins the files of `request`; a failure is reported as a merge's.
  Merge_Outcome Join(const Join_Request& request);
  // Cuts standard input into its set as Split cuts a file, with what was asked beside the pieces
  // once the input has ended; recovery files that cannot be planned for its length are reported
  // after the whole pieces, as those that cannot be written are.
  Split_Outcome Split_Stream(const Stream_Split_Request& request);
  // The pieces of the set of `piece`, from 1 to the highest number present.
  List_Outcome List(const std::string& piece);
  // The set of `piece` against its sidecar, or its recovery files when it has no sidecar.
  Verify_Outcome Verify(const std::string& piece);
  // The set of `piece` against its recovery files and its sidecar; a set that they can repair is
  // repaired, a piece rebuilt for each one missing or damaged.
  // `progress`, when given, is told how much of the arithmetic is done.
  Repair_Outcome Repair(const std::string& piece, const Recovery::Progress& progress = {});

 private:
  Recovery_Look Look_At_Recovery(const Set_Listing& listing);
  // What a split does once its pieces are whole, `done` being what it wrote: the recovery files
  // of an earlier split (`old`) removed and, when `protecting`, its own given their names by
  // `protect`, which gives those.
  Split_Outcome Finish_Split(Recovery& recovery, const modSplit_Merge::Split_Done& done,
                             const std::vector<std::string>& old, bool protecting,
                             const std::function<std::vector<std::string>()>& protect);
  // Of what is beside the set, the files a merge is to replace, hold or write onto: an outcome
  // other than Merged when it stops there.
  // `found` is what stands under the merged file's name (WhatIs).
  std::optional<Merge_Outcome::Result> Refuse_Merged(const PathEntry& found, bool replace);
  Verify_Outcome Verify_Crc(const Set_Listing& listing);
  Merge_Outcome Merge_Once(const Merge_Request& request, std::optional<RunTimeError>& failure);
  bool Rebuild_First(const std::string& piece, const Recovery_Look& look);
  // What the most exact companion beside the set says of it: the recovery index, this program's
  // batch script, or, when `sidecar`, the sidecar.
  std::optional<Described_Set> Describe_Set(const Set_Listing& listing, bool sidecar);
  // Whether a merge of `set` goes on, as `request` says for a set that may have lost its tail;
  // may keep the pieces that `deletePieces` would delete.
  bool Accept_Tail(const modSplit_Merge::Checked_Set& set, const Merge_Request& request,
                   bool& deletePieces);
  std::int64_t Count_To_Join(const Set_Listing& listing, std::int64_t asked) const;

  Files& files_;
  MessageBoxes& boxes_;
  modSplit_Merge engine_;
};

}  // namespace tovik
