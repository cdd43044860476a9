#include "Operations.h"

#include <utility>

#include "Companions.h"
#include "Crc32.h"
#include "CrcFile.h"
#include "Files.h"
#include "MessageBoxes.h"
#include "PageBuffer.h"
#include "RunTimeError.h"
#include "SetListing.h"

namespace tovik {

namespace {

// The buffer the .crc file's check reads the pieces through.
constexpr std::size_t kCrcBuffer = std::size_t{256} << 10;

std::string Pieces_Found(std::int64_t count) {
  return std::to_string(count) + (count == 1 ? " piece found" : " pieces found");
}

// Why a set whose last piece is as long as the others, with nothing beside it to say how many it
// has, may have lost pieces after it.
std::string Unsure_Tail_Text(const std::string& last, std::int64_t count) {
  return last + ", the last of the " + Pieces_Found(count) +
         ", is as long as every piece before it, and nothing beside the set tells how many pieces "
         "it has: pieces after it may be lost.";
}

// Why the recovery files planned cannot be written.
std::string Plan_Fault_Text(const Recovery_Plan& plan) {
  switch (plan.fault) {
    case Recovery_Fault::None: break;
    case Recovery_Fault::Block_Too_Large: return "a recovery block holds at most one piece";
    case Recovery_Fault::Block_Above_Limit:
      return "a recovery block holds at most " + std::to_string(kLongestSlice) + " bytes";
    case Recovery_Fault::Too_Many_Slices:
      return "the blocks would cut the set into " + std::to_string(plan.slices) +
             " slices, more than " + std::to_string(kMaxSlices);
  }
  return {};
}

void Refuse_Plan_Fault(const Recovery_Plan& plan) {
  if (plan.fault != Recovery_Fault::None)
    throw RunTimeError(failure::kInvalidCall, Plan_Fault_Text(plan));
}

// The checksum companion beside a set: the sidecar of a kVx set, the .crc file of a numbered one.
std::string Checksum_Name(const Set_Listing& listing) {
  return listing.Style() == Piece_Style::Kvx ? Sidecar_Path(listing.Source())
                                             : Crc_Path(listing.Source());
}

// A last piece as long as the others: the set may be whole, or have lost pieces after it. One
// piece alone tells nothing either way.
bool Tail_Unsure(const std::vector<std::int64_t>& lengths) {
  return lengths.size() > 1 && lengths.back() == lengths.front();
}

// Why the set of `listing`, whose pieces are of `lengths` and which nothing beside it describes,
// may have lost pieces after its last; empty when it may not.
std::string Unsure_Tail_Of(const Set_Listing& listing, const std::vector<std::int64_t>& lengths) {
  if (!Tail_Unsure(lengths)) return {};
  const auto count = std::ssize(lengths);
  return Unsure_Tail_Text(listing.Piece_Path(count), count);
}

// Makes a split's recovery files while its pieces are written, each piece added in as soon as it
// is whole and the files flushed while the disk writes the pieces; they take their names once the
// pieces are on disk. What fails is kept for the end: the pieces are a set without them.
class Recovery_Follower : public Split_Follower {
 public:
  Recovery_Follower(Recovery& recovery, std::string base, std::int64_t size,
                    const Recovery_Plan& plan)
      : recovery_(recovery), base_(std::move(base)), size_(size), plan_(plan) {}

  void Opened(OpenFile& source) override {
    Keep_Failure([&] {
      Refuse_Plan_Fault(plan_);
      const auto length = source.Length();
      std::vector<std::int64_t> lengths;
      for (std::int64_t start = 0; start < length; start += size_)
        lengths.push_back(std::min(size_, length - start));
      builder_.emplace(
          recovery_.Start_Recovery(base_, lengths, Recovery::Piece_Heads(source, size_), plan_));
    });
  }

  void Piece_Written(std::int64_t number, const FileIdentity& identity) override {
    if (builder_) Keep_Failure([&] { builder_->Piece_Whole(number, identity); });
  }

  void All_Written(std::int64_t /*count*/) override {
    if (builder_) Keep_Failure([&] { pending_.emplace(builder_->Finish(true)); });
    builder_.reset();
  }

  // Gives the files their names, and gives those, or fails with why they were not made.
  std::vector<std::string> Commit() {
    if (failure_) throw *failure_;
    return pending_ ? pending_->Commit() : std::vector<std::string>{};
  }

 private:
  template <typename Step>
  void Keep_Failure(const Step& step) {
    try {
      step();
    } catch (const RunTimeError& failure) {
      failure_ = failure;
      builder_.reset();
    }
  }

  Recovery& recovery_;
  std::string base_;
  std::int64_t size_;
  const Recovery_Plan& plan_;
  std::optional<Recovery::Builder> builder_;
  std::optional<Recovery::Pending> pending_;
  std::optional<RunTimeError> failure_;
};

}  // namespace

Operations::Operations(Files& files, MessageBoxes& boxes, ProgressBar& bar, const Path_Rules& rules)
    : files_(files), boxes_(boxes), engine_(files, boxes, bar, rules) {}

Split_Outcome Operations::Split(const Split_Request& request) {
  // One listing of the target serves the split and what it replaces beside the pieces.
  const auto listing = engine_.List_Set(request.target + engine_.Name_Of(request.source));
  // Judged before a piece is written: recovery files of another's stand in the way of new ones.
  Recovery recovery(files_, engine_);
  const auto old = recovery.Old_Recovery(listing, request.recovery.has_value());
  recovery.Drop_Leftovers(listing);
  std::optional<Recovery_Follower> protecting;
  modSplit_Merge::Split_Job job{request.source, request.target, request.size, request.batch ? 1 : 0,
                                request.sidecar};
  if (request.recovery)
    job.follower = &protecting.emplace(recovery, listing.Base(), request.size, *request.recovery);
  const auto done = engine_.Split_Set(job, listing);
  if (!done) return {};
  auto outcome = Finish_Split(recovery, *done, old, protecting.has_value(),
                              [&] { return protecting->Commit(); });
  if (outcome.complete && request.deleteSource) engine_.Delete_Source(*done);
  return outcome;
}

Split_Outcome Operations::Split_Stream(const Stream_Split_Request& request) {
  const auto listing = engine_.List_Set(request.target + request.name);
  Recovery recovery(files_, engine_);
  const auto old = recovery.Old_Recovery(listing, request.recovery.has_value());
  recovery.Drop_Leftovers(listing);
  const auto done = engine_.Split_Stream(
      {"", request.target, request.size, request.batch ? 1 : 0, request.sidecar}, listing);
  if (!done) return {};
  // Only now is the length known that the recovery files are planned for.
  return Finish_Split(recovery, *done, old, request.recovery.has_value(), [&] {
    const auto plan =
        Plan_Recovery(request.name, done->read.length, request.size, *request.recovery);
    Refuse_Plan_Fault(plan);
    return recovery.Write_Recovery(listing.Base(), std::ssize(done->pieces), plan, true);
  });
}

Split_Outcome Operations::Finish_Split(Recovery& recovery, const modSplit_Merge::Split_Done& done,
                                       const std::vector<std::string>& old, bool protecting,
                                       const std::function<std::vector<std::string>()>& protect) {
  // Recovery files of an earlier split of this name describe pieces that are gone.
  recovery.Drop_Old_Recovery(old);
  Split_Outcome outcome{true, true, done.pieces};
  outcome.written.insert(outcome.written.end(), done.companions.begin(), done.companions.end());
  if (!protecting) return outcome;
  try {
    const auto written = protect();
    outcome.written.insert(outcome.written.end(), written.begin(), written.end());
  } catch (const RunTimeError& failure) {
    // The pieces are a whole set, merged as any other; nothing says so but this report.
    boxes_.MsgBox(
        "the pieces are whole, but their recovery files were not written: " + failure.Description(),
        "Splitting file ERROR!", Icon::Warning, Buttons::Ok);
    outcome.complete = false;
    return outcome;
  }
  return outcome;
}

Merge_Outcome Operations::Merge(const Merge_Request& request) {
  std::optional<RunTimeError> failure;
  auto outcome = Merge_Once(request, failure);
  // Rebuilt, the set is merged as any other, and what fails then is reported as it is.
  if (failure && request.offerRepair && Rebuild_First(request.piece, outcome.recovery)) {
    failure.reset();
    outcome = Merge_Once(request, failure);
  }
  if (!failure) return outcome;
  const auto can =
      outcome.recovery.check ? What_Recovery_Can_Do(*outcome.recovery.check) : std::nullopt;
  engine_.Report_Merge_Failure(*failure, request.offerRepair && can ? "; " + *can : "");
  return outcome;
}

// The merge itself; a failure of the set or of the merge is left in `failure`, unreported, with
// what the recovery files beside the set can do for it.
Merge_Outcome Operations::Merge_Once(const Merge_Request& request,
                                     std::optional<RunTimeError>& failure) {
  Merge_Outcome outcome;
  const auto listing = engine_.List_Piece_Set(request.piece);
  if (!request.standardOutput)
    outcome.merged = request.merged.empty() ? listing.Base() : request.merged;
  const auto found = request.standardOutput ? PathEntry{} : files_.WhatIs(outcome.merged);
  std::optional<modSplit_Merge::Checked_Set> set;
  try {
    const auto described = Describe_Set(listing, request.checkSidecar);
    set = engine_.Check_Set(listing, outcome.merged, found, Count_To_Join(listing, request.count),
                            request.checkSidecar, described ? &*described : nullptr);
  } catch (const RunTimeError& refused) {
    failure = refused;
    outcome.recovery = Look_At_Recovery(listing);
    return outcome;
  }
  // The set is looked at first: a set that cannot be merged is the reason to give.
  if (!request.standardOutput) {
    if (const auto refused = Refuse_Merged(found, request.replace)) {
      outcome.result = *refused;
      return outcome;
    }
  }
  auto deletePieces = request.deletePieces && !request.standardOutput;
  if (!Accept_Tail(*set, request, deletePieces)) {
    outcome.result = Merge_Outcome::Result::Declined;
    return outcome;
  }
  // Held from here until the new file is about to take its name; a merged file that another
  // operation holds is the caller's failure.
  auto old = request.standardOutput ? nullptr : engine_.Hold_Merged(outcome.merged, found);
  try {
    if (request.standardOutput)
      engine_.Write_Stream(std::move(*set), *files_.StandardOutput());
    else
      engine_.Write_Merged(std::move(*set), outcome.merged, std::move(old), deletePieces ? 1 : 0);
  } catch (const RunTimeError& failed) {
    failure = failed;
    outcome.recovery = Look_At_Recovery(listing);
    return outcome;
  }
  engine_.blnSuccess = true;
  outcome.result = Merge_Outcome::Result::Merged;
  return outcome;
}

std::optional<Merge_Outcome::Result> Operations::Refuse_Merged(const PathEntry& found,
                                                               bool replace) {
  if (found.kind == PathEntry::Kind::Folder) return Merge_Outcome::Result::Onto_A_Folder;
  if (found.length > 0 && !replace) return Merge_Outcome::Result::Kept;
  return std::nullopt;
}

Merge_Outcome Operations::Join(const Join_Request& request) {
  Merge_Outcome outcome;
  outcome.merged = request.merged;
  try {
    auto set = engine_.Check_Files(request.files, request.merged);
    const auto found = files_.WhatIs(request.merged);
    if (const auto refused = Refuse_Merged(found, request.replace)) {
      outcome.result = *refused;
      return outcome;
    }
    engine_.Write_Merged(std::move(set), request.merged, engine_.Hold_Merged(request.merged, found),
                         0);
  } catch (const RunTimeError& failure) {
    engine_.Report_Merge_Failure(failure);
    return outcome;
  }
  engine_.blnSuccess = true;
  outcome.result = Merge_Outcome::Result::Merged;
  return outcome;
}

// Asks whether to rebuild the pieces the recovery files can rebuild, and rebuilds them on Yes,
// the bar showing the work; false when they cannot, or the user said no.
bool Operations::Rebuild_First(const std::string& piece, const Recovery_Look& look) {
  if (!look.check || look.check->damaged.empty() || !look.check->Repairable()) return false;
  std::string named;
  for (const auto& damaged : look.check->damaged)
    named += (named.empty() ? "" : ", ") + engine_.Name_Of(damaged.path);
  const auto asked =
      boxes_.MsgBox("The recovery files beside the set can rebuild the " +
                        Count_Of(look.check->damaged.size(), "piece") +
                        " missing or damaged: " + named + ". Rebuild them, then merge?",
                    "Rebuild pieces?", Icon::Question, Buttons::YesNoDefaultNo);
  if (asked != Answer::Yes) return false;
  const auto repaired = Repair(
      piece, [this](std::int64_t done, std::int64_t total) { engine_.Show_Share(done, total); });
  engine_.Show_Share(0, 1);
  return !repaired.rebuilt.empty();
}

List_Outcome Operations::List(const std::string& piece) {
  const auto listing = engine_.List_Piece_Set(piece);
  List_Outcome outcome;
  const auto described = Describe_Set(listing, true);
  auto count = Count_To_Join(listing, 0);
  if (described) {
    outcome.described = described->companion;
    const auto whole = std::ssize(described->lengths);
    for (auto number = whole + 1; number <= count; ++number) outcome.foreign.push_back(number);
    count = std::max(count, whole);
  }
  outcome.lengths = modSplit_Merge::Lengths_Of(engine_.Piece_Identities(listing, count, false));
  outcome.faults = modSplit_Merge::Faults_Of(outcome.lengths);
  for (const auto length : outcome.lengths) outcome.bytes += length;
  if (!described && !listing.Find(Checksum_Name(listing)))
    outcome.unsure = Unsure_Tail_Of(listing, outcome.lengths);
  return outcome;
}

Verify_Outcome Operations::Verify(const std::string& piece) {
  const auto listing = engine_.List_Piece_Set(piece);
  if (listing.Style() == Piece_Style::Numbered) return Verify_Crc(listing);
  Verify_Outcome outcome;
  const auto sidecar = listing.Find(Sidecar_Path(listing.Source()));
  if (!sidecar) {
    Recovery recovery(files_, engine_);
    outcome.recovery.files = recovery.Recovery_Files(listing);
    if (!outcome.recovery.files.empty())
      outcome.recovery.check = recovery.Check_Set(listing, false);
    else if (!Describe_Set(listing, false))
      outcome.unsure = Unsure_Tail_Of(listing, modSplit_Merge::Lengths_Of(engine_.Piece_Identities(
                                                   listing, Count_To_Join(listing, 0), false)));
    return outcome;
  }
  outcome.sidecar = listing.Path_Of(sidecar->name);
  const Sidecar_Check check(files_, *outcome.sidecar, listing.Source(), engine_.Rules());
  outcome.faults = Sidecar_Faults(files_, check, Count_To_Join(listing, 0),
                                  [&](std::int64_t number) { return listing.Piece_Path(number); });
  if (!outcome.faults.empty()) outcome.recovery = Look_At_Recovery(listing);
  return outcome;
}

// The numbered set against its .crc file: the faults of its pieces' lengths, else of its name and
// size, else of the CRC-32 of the pieces read in order.
Verify_Outcome Operations::Verify_Crc(const Set_Listing& listing) {
  Verify_Outcome outcome;
  const auto listed = listing.Find(Crc_Path(listing.Source()));
  if (!listed) return outcome;
  outcome.sidecar = listing.Path_Of(listed->name);
  const auto crc = Read_Crc_File(files_, *outcome.sidecar);
  const auto pieces = engine_.Piece_Identities(listing, Count_To_Join(listing, 0), false);
  for (const auto& fault : modSplit_Merge::Faults_Of(modSplit_Merge::Lengths_Of(pieces)))
    outcome.faults.push_back(modSplit_Merge::Fault_Of(pieces, fault));
  if (!outcome.faults.empty()) return outcome;
  std::int64_t bytes = 0;
  for (const auto& piece : pieces) bytes += piece.identity.length;
  if (auto fault = Crc_Set_Fault(crc, listing.Source(), bytes, engine_.Rules())) {
    outcome.faults.push_back(std::move(*fault));
    return outcome;
  }
  Crc32 value;
  const PageBuffer buffer(kCrcBuffer);
  for (const auto& piece : pieces) {
    engine_.Check_Interrupt();
    Hash_File(files_, piece.path, value, buffer);
  }
  if (auto fault = Crc_Value_Fault(crc, value.Finish()))
    outcome.faults.push_back(std::move(*fault));
  return outcome;
}

Repair_Outcome Operations::Repair(const std::string& piece, const Recovery::Progress& progress) {
  const auto listing = engine_.List_Set(modSplit_Merge::Base_Path(piece));
  Recovery recovery(files_, engine_);
  Repair_Outcome outcome;
  outcome.recovery.files = recovery.Recovery_Files(listing);
  if (outcome.recovery.files.empty()) return outcome;
  const auto& check = outcome.recovery.check.emplace(recovery.Check_Set(listing, true));
  if (!check.Whole() && check.Repairable()) outcome.rebuilt = recovery.Repair_Set(check, progress);
  return outcome;
}

std::optional<Described_Set> Operations::Describe_Set(const Set_Listing& listing, bool sidecar) {
  // This program's companions name kVx pieces; a numbered set has its .crc file, which tells the
  // whole file's size, not the pieces'.
  if (listing.Style() == Piece_Style::Numbered) return std::nullopt;
  // Recovery files that cannot be trusted tell nothing of the set, which is checked against its
  // other companions; a repair would refuse them as the reader does.
  try {
    if (auto index = Recovery(files_, engine_).Describe(listing)) return index;
  } catch (const RunTimeError& failure) {
    if (failure.Number() == failure::kUserInterrupt) throw;
    boxes_.MsgBox("the set is not checked against its recovery files, which cannot be read: " +
                      failure.Description(),
                  "Merging information", Icon::Information, Buttons::Ok);
  }
  if (auto script = Script_Description(files_, listing, engine_.Rules())) return script;
  if (!sidecar) return std::nullopt;
  return Sidecar_Description(files_, listing, engine_.Rules());
}

bool Operations::Accept_Tail(const modSplit_Merge::Checked_Set& set, const Merge_Request& request,
                             bool& deletePieces) {
  const auto& pieces = set.pieces;
  if (!set.extent.empty() || !Tail_Unsure(modSplit_Merge::Lengths_Of(pieces))) return true;
  const auto text = Unsure_Tail_Text(pieces.back().path, std::ssize(pieces));
  if (request.unsureTail == Unsure_Tail::Ask)
    return boxes_.MsgBox(text + " Merge the " + Pieces_Found(std::ssize(pieces)) + "?",
                         "Pieces may be missing", Icon::Question,
                         Buttons::YesNoDefaultNo) == Answer::Yes;
  const bool keep = deletePieces && !request.trustTail;
  boxes_.MsgBox(
      "warning: " + text +
          (keep ? " The pieces are kept; --force deletes them once they are merged." : ""),
      "Pieces may be missing", Icon::Warning, Buttons::Ok);
  deletePieces = deletePieces && !keep;
  return true;
}

// What the recovery files can do for a set found at fault; a failure to read them is said, not
// thrown, after the set's own fault, which it often repeats.
Recovery_Look Operations::Look_At_Recovery(const Set_Listing& listing) {
  Recovery recovery(files_, engine_);
  Recovery_Look look;
  // Recovery files describe kVx pieces: NAME.par2 beside a numbered set is a user's, of NAME.
  if (listing.Style() == Piece_Style::Numbered) return look;
  look.files = recovery.Recovery_Files(listing);
  if (look.files.empty()) return look;
  try {
    look.check = recovery.Check_Set(listing, false);
  } catch (const RunTimeError& failure) {
    if (failure.Number() == failure::kUserInterrupt) throw;
    look.failure = failure.Description();
  }
  return look;
}

// The count asked for, or the highest number present; a set of the single piece 001 is a set.
std::int64_t Operations::Count_To_Join(const Set_Listing& listing, std::int64_t asked) const {
  if (asked > 0) return asked;
  const auto last = engine_.Last_Piece(listing);
  return last == 0 ? 1 : last;
}

}  // namespace tovik
