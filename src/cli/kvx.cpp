// kvx: the split and merge engine from a terminal. Parses the command line, asks the engine what
// would fail or destroy data and refuses it before anything is written, then hands the work to
// the operations with console UI services, and prints what they say. Exit 0 on success,
// 1 on a failure or refusal, 2 on a usage fault.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Checksums.h"
#include "Console.h"
#include "CrcFile.h"
#include "Files.h"
#include "HostProcess.h"
#include "JsonLines.h"
#include "KvxHelp.h"
#include "Operations.h"
#include "Path_Rules.h"
#include "PieceRule.h"
#include "Recovery.h"
#include "RunTimeError.h"
#include "SizeArgument.h"
#include "VersionNotice.h"
#include "modSplit_Merge.h"

namespace fs = std::filesystem;
using tovik::modSplit_Merge;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr const char* kDefaultSize = "1420K";

// A reason not to start, found before anything is written, or not to go on; main prints it as
// one line.
class Refusal : public std::runtime_error {
 public:
  Refusal(int exitCode, const std::string& reason) : std::runtime_error(reason), code(exitCode) {}
  int code;
};

struct SplitOptions {
  std::string size = kDefaultSize;
  std::string target = ".";
  std::string source;
  bool batch = false;
  bool deleteSource = false;
  bool makeFolder = false;
  bool checksum = false;
  bool quiet = false;
  std::int64_t recoveryPercent = 0;
  std::int64_t recoveryPieces = 0;
  std::string recoveryBlock;
  std::int64_t count = 0;  // -n: pieces in place of a size
  std::string name;        // of the pieces of standard input
  bool json = false;
};

struct MergeOptions {
  std::string output;
  std::vector<std::string> pieces;
  bool deletePieces = false;
  bool force = false;
  bool noChecksum = false;
  bool quiet = false;
  bool json = false;
};

// verify and repair: a piece of the set.
struct SetOptions {
  std::string piece;
  bool json = false;
};

// What a command says: its lines for stdout, and with --json, everything kept for the result
// object that ends the output.
struct Said {
  bool json = false;
  std::vector<std::string> lines;
  std::vector<std::string> written;
  std::vector<std::string> messages;

  void Line(const std::string& text) {
    if (json)
      lines.push_back(text);
    else
      std::cout << text << '\n';
  }
  // A line for stderr, as a message box's text goes there.
  void Message(const std::string& text) {
    if (json)
      messages.push_back(text);
    else
      tovik::cli::Say(text);
  }
};

std::int64_t ReadSize(const std::string& text) {
  const auto size = tovik::cli::ParseSize(text);
  if (!size)
    throw Refusal(kUsage, "invalid size '" + text +
                              "': a whole number of bytes, optionally with a unit such as K, KiB, "
                              "KB, M or G, as split -b reads it");
  if (*size < 1)
    throw Refusal(kUsage, "invalid size '" + text + "': a piece holds at least 1 byte");
  return *size;
}

// The engine takes paths apart on their separators, so it is given absolute ones: a bare name
// would have no folder to write beside. Nothing is dropped: on POSIX hosts "link/.." is where the
// link leads, which only the file system knows, and on Windows a name stays as typed, where the
// system's own completion would read "con.txt" as the console. Windows' "/" is written "\".
// Paths stay UTF-8 both ways, whatever code page the host would narrow them to.
std::string Absolute(const std::string& path) {
  fs::path absolute(std::u8string(path.begin(), path.end()));
  // A root longer than a drive's ("\\server\share\", "\\?\C:\") is whole, though MinGW's
  // standard library does not call every such path absolute.
  const bool rooted = absolute.is_absolute() || tovik::Path_Rules::Host().RootLength(path) > 3;
  if (!rooted) absolute = fs::current_path() / absolute;
  const auto text = absolute.make_preferred().u8string();
  return {text.begin(), text.end()};
}

Refusal TooManyPieces(const modSplit_Merge::Split_Plan& plan, std::int64_t size) {
  const auto smallest = modSplit_Merge::Piece_Count(plan.length, tovik::kMaxPieces);
  return {kFailed, "-b " + std::to_string(size) + " would make " + std::to_string(plan.count) +
                       " pieces, more than " + std::to_string(tovik::kMaxPieces) +
                       "; the smallest size that fits is -b " + std::to_string(smallest)};
}

// What the engine found in the way of the split, in the words of the command line: `source` as
// the engine reads it, `target` as typed.
void RefuseSplit(const modSplit_Merge::Split_Plan& plan, const std::string& source,
                 const std::string& target, std::int64_t size) {
  using Fault = modSplit_Merge::Split_Fault;
  const auto cannot = "cannot split '" + source + "': ";
  switch (plan.fault) {
    case Fault::None: return;
    case Fault::No_Source: throw Refusal(kFailed, cannot + "no such file");
    case Fault::Not_A_File: throw Refusal(kFailed, cannot + "not a regular file");
    case Fault::Empty_Source: throw Refusal(kFailed, cannot + "the file is empty");
    case Fault::Unholdable_Name:
      throw Refusal(kFailed,
                    cannot + "this system cannot hold the name of its pieces, '" +
                        modSplit_Merge::Piece_Name(tovik::Path_Rules::Host().LastName(source), 1) +
                        "'");
    case Fault::Too_Many_Pieces: throw TooManyPieces(plan, size);
    case Fault::Not_A_Folder:
      throw Refusal(kFailed, "cannot split into '" + target + "': not a folder");
  }
}

// The progress for a person on a terminal, or the JSON events for a program; -q keeps both off.
std::unique_ptr<tovik::ProgressBar> MakeProgress(bool quiet, const Said& said) {
  if (said.json && !quiet) return std::make_unique<tovik::cli::JsonProgress>(std::cout);
  return std::make_unique<tovik::cli::ConsoleProgress>(!quiet && !said.json &&
                                                       tovik::cli::IsTerminal(2));
}

std::unique_ptr<tovik::MessageBoxes> MakeBoxes(tovik::ProgressBar& progress, bool makeFolder,
                                               bool quiet, Said& said) {
  if (said.json) return std::make_unique<tovik::cli::JsonBoxes>(said.messages, makeFolder);
  return std::make_unique<tovik::cli::ConsoleBoxes>(
      static_cast<tovik::cli::ConsoleProgress&>(progress), makeFolder, quiet);
}

// What every command works with: the system's files and the operations on console services.
struct Session {
  Session(bool quiet, bool makeFolder, Said& said)
      : progress(MakeProgress(quiet, said)),
        boxes(MakeBoxes(*progress, makeFolder, quiet, said)),
        operations(*files, *boxes, *progress, tovik::Path_Rules::Host()) {}

  modSplit_Merge& Engine() { return operations.Engine(); }

  std::unique_ptr<tovik::Files> files = tovik::MakeSystemFiles();
  std::unique_ptr<tovik::ProgressBar> progress;
  std::unique_ptr<tovik::MessageBoxes> boxes;
  tovik::Operations operations;
};

bool WantsRecovery(const SplitOptions& options) {
  return options.recoveryPercent > 0 || options.recoveryPieces > 0;
}

// The recovery files asked for, as the split plans them.
tovik::Recovery_Request RecoveryRequest(const SplitOptions& options) {
  tovik::Recovery_Request request{options.recoveryPercent, options.recoveryPieces, 0};
  if (!options.recoveryBlock.empty()) request.block = ReadSize(options.recoveryBlock);
  return request;
}

// The recovery files the split will write, refused before a piece is written when they cannot be.
tovik::Recovery_Plan PlanRecovery(const SplitOptions& options,
                                  const modSplit_Merge::Split_Plan& plan, std::int64_t size,
                                  const std::string& source) {
  const auto request = RecoveryRequest(options);
  const auto recovery =
      tovik::Plan_Recovery(tovik::Path_Rules::Host().LastName(source), plan.length, size, request);
  switch (recovery.fault) {
    case tovik::Recovery_Fault::None: return recovery;
    case tovik::Recovery_Fault::Block_Too_Large:
      throw Refusal(kUsage, "invalid recovery block '" + options.recoveryBlock +
                                "': a block holds at most one piece, " +
                                std::to_string(std::min(size, plan.length)) + " bytes");
    case tovik::Recovery_Fault::Block_Above_Limit:
      throw Refusal(kUsage, "invalid recovery block '" + options.recoveryBlock +
                                "': a block holds at most " + std::to_string(tovik::kLongestSlice) +
                                " bytes");
    case tovik::Recovery_Fault::Too_Many_Slices:
      throw Refusal(kFailed, "--recovery-block " + options.recoveryBlock +
                                 " would cut the set into " + std::to_string(recovery.slices) +
                                 " blocks, more than " + std::to_string(tovik::kMaxSlices) +
                                 "; choose a larger block");
  }
  return recovery;
}

// Standard input cut into pieces named after --name: the length is known only at its end, so
// the recovery files are planned then, and what can be refused before (a block longer than a
// piece) is refused now.
int SplitInput(const SplitOptions& options, Said& said) {
  const auto& rules = tovik::Path_Rules::Host();
  if (options.name.empty())
    throw Refusal(kUsage, "splitting standard input ('-') needs --name NAME for its pieces");
  if (rules.LastName(options.name) != options.name || options.name == "." || options.name == "..")
    throw Refusal(kUsage,
                  "--name '" + options.name + "' is a name, not a path: -o DIR is the folder");
  if (options.count > 0)
    throw Refusal(kUsage,
                  "-n needs the length of SOURCE, which standard input tells only at its end");
  if (options.deleteSource)
    throw Refusal(kUsage, "--delete-source: standard input is no file to delete");
  if (!rules.CanHold(modSplit_Merge::Piece_Name(options.name, 1)))
    throw Refusal(kFailed,
                  "cannot split standard input: this system cannot hold the name of its "
                  "pieces, '" +
                      modSplit_Merge::Piece_Name(options.name, 1) + "'");
  tovik::Stream_Split_Request request;
  request.name = options.name;
  request.target = rules.WithSeparator(Absolute(options.target));
  request.size = ReadSize(options.size);
  request.batch = options.batch;
  request.sidecar = options.checksum;
  if (!options.recoveryBlock.empty() && !WantsRecovery(options))
    throw Refusal(kUsage, "--recovery-block needs --recovery or --recovery-pieces");
  if (WantsRecovery(options)) {
    // As a source of one whole piece would be planned: the block against the piece size.
    PlanRecovery(options, {modSplit_Merge::Split_Fault::None, request.size, 1, request.size},
                 request.size, options.name);
    request.recovery = RecoveryRequest(options);
  }
  Session session(options.quiet, options.makeFolder, said);
  auto outcome = session.operations.Split_Stream(request);
  said.written = std::move(outcome.written);
  return outcome.complete ? 0 : kFailed;
}

int Split(const SplitOptions& options, Said& said) {
  if (options.source == "-") return SplitInput(options, said);
  if (!options.name.empty())
    throw Refusal(kUsage, "--name names the pieces of standard input ('-') only");
  tovik::Split_Request request;
  request.source = Absolute(options.source);
  request.target = tovik::Path_Rules::Host().WithSeparator(Absolute(options.target));
  Session session(options.quiet, options.makeFolder, said);
  auto& engine = session.Engine();
  const auto plan = options.count > 0
                        ? engine.Plan_Split_Into(request.source, request.target, options.count)
                        : engine.Plan_Split(request.source, request.target, ReadSize(options.size));
  RefuseSplit(plan, request.source, options.target, plan.size);
  if (options.count > plan.count)
    session.boxes->MsgBox(
        "-n " + std::to_string(options.count) + " of " + std::to_string(plan.length) +
            " bytes makes " + std::to_string(plan.count) + " pieces of " +
            std::to_string(plan.size) + " bytes: no one size makes as many pieces with none empty",
        "Splitting information", tovik::Icon::Information, tovik::Buttons::Ok);
  request.size = plan.size;
  if (!options.recoveryBlock.empty() && !WantsRecovery(options))
    throw Refusal(kUsage, "--recovery-block needs --recovery or --recovery-pieces");
  if (WantsRecovery(options))
    request.recovery = PlanRecovery(options, plan, plan.size, request.source);
  request.batch = options.batch;
  request.sidecar = options.checksum;
  request.deleteSource = options.deleteSource;
  auto outcome = session.operations.Split(request);
  said.written = std::move(outcome.written);
  return outcome.complete ? 0 : kFailed;
}

// The chosen piece, absolute, once it is known to name a set.
std::string ReadPiece(const std::string& chosen, const modSplit_Merge& engine) {
  auto piece = Absolute(chosen);
  const auto check = engine.Check_Piece(piece);
  if (check == modSplit_Merge::Piece_Check::Not_A_Piece_Name)
    throw Refusal(kFailed, "'" + chosen + "' is no piece name (NAME001.kVx or NAME.001 expected)");
  if (check == modSplit_Merge::Piece_Check::No_Such_Piece)
    throw Refusal(kFailed, "no such piece: '" + chosen + "'");
  return piece;
}

// What the recovery files can do for a damaged set, as one line naming the command that repairs
// it; nothing when they find every piece whole.
std::optional<std::string> HintFor(const tovik::Recovery_Check& check, const std::string& piece) {
  auto hint = tovik::What_Recovery_Can_Do(check);
  if (hint && check.Repairable()) *hint += ": kvx repair '" + piece + "'";
  return hint;
}

// The same for what the recovery files beside a set at fault said, when it has any.
std::optional<std::string> RepairHint(const tovik::Recovery_Look& look, const std::string& piece) {
  if (look.check) return HintFor(*look.check, piece);
  if (look.files.empty()) return std::nullopt;
  // Said after the set's own fault, which it often repeats (a piece under two spellings).
  return "the recovery files cannot tell what to rebuild: " + look.failure;
}

// What a merge ended with, as kvx says it.
int MergeResult(const tovik::Merge_Outcome& outcome, const std::string& chosen, Said& said) {
  using Result = tovik::Merge_Outcome::Result;
  switch (outcome.result) {
    case Result::Merged:
      if (!outcome.merged.empty()) said.written.push_back(outcome.merged);
      return 0;
    case Result::Onto_A_Folder:
      throw Refusal(kFailed, "cannot merge onto '" + outcome.merged + "': it is a folder");
    case Result::Kept:
      throw Refusal(kFailed, "'" + outcome.merged + "' exists; --force replaces it");
    case Result::Refused:
    case Result::Declined: break;
  }
  if (const auto hint = RepairHint(outcome.recovery, chosen)) said.Message(*hint);
  return kFailed;
}

// Several files named: joined in the order given, as cat joins them.
int Join(const MergeOptions& options, Said& said) {
  if (options.output.empty() || options.output == "-")
    throw Refusal(kUsage, "joining several files needs -o FILE");
  if (options.deletePieces)
    throw Refusal(kUsage,
                  "--delete-pieces deletes the pieces of a set, not files named one by one");
  Session session(options.quiet, false, said);
  tovik::Join_Request request;
  for (const auto& file : options.pieces) request.files.push_back(Absolute(file));
  request.merged = Absolute(options.output);
  request.replace = options.force;
  return MergeResult(session.operations.Join(request), options.pieces.front(), said);
}

int Merge(const MergeOptions& options, Said& said) {
  if (options.pieces.size() > 1) return Join(options, said);
  const bool out = options.output == "-";
  if (out && options.deletePieces)
    throw Refusal(kUsage,
                  "--delete-pieces with -o -: the pieces go only once the merged file is "
                  "on disk, which standard output never is");
  if (out && options.json)
    throw Refusal(kUsage, "--json with -o -: standard output carries the joined bytes");
  Session session(options.quiet, false, said);
  tovik::Merge_Request request;
  const auto& chosen = options.pieces.front();
  request.piece = ReadPiece(chosen, session.Engine());
  if (!options.output.empty() && !out) request.merged = Absolute(options.output);
  request.standardOutput = out;
  request.deletePieces = options.deletePieces;
  request.replace = options.force;
  request.checkSidecar = !options.noChecksum;
  request.trustTail = options.force;
  return MergeResult(session.operations.Merge(request), chosen, said);
}

// The numbers of `faults` whose absence is (or is not) the fault, as "missing: 002 005".
std::string Numbers(const std::vector<modSplit_Merge::Piece_Fault>& faults, bool absent) {
  std::string numbers;
  for (const auto& fault : faults)
    if ((fault.length == 0) == absent) numbers += ' ' + modSplit_Merge::Piece_Digits(fault.number);
  return numbers;
}

int List(const std::string& chosen) {
  Said said;
  Session session(true, false, said);
  const auto set = session.operations.List(ReadPiece(chosen, session.Engine()));
  std::int64_t present = 0;
  for (std::size_t at = 0; at < set.lengths.size(); ++at) {
    if (set.lengths[at] == 0) continue;
    std::cout << modSplit_Merge::Piece_Digits(static_cast<std::int64_t>(at) + 1) << "  "
              << set.lengths[at] << '\n';
    ++present;
  }
  // The merge's own check, so that what the listing calls complete merges.
  if (const auto missing = Numbers(set.faults, true); !missing.empty())
    std::cout << "missing:" << missing << '\n';
  if (const auto wrong = Numbers(set.faults, false); !wrong.empty())
    std::cout << "wrong length:" << wrong << '\n';
  if (!set.foreign.empty()) {
    std::cout << "not of the set that '" << set.described << "' describes:";
    for (const auto number : set.foreign) std::cout << ' ' << modSplit_Merge::Piece_Digits(number);
    std::cout << '\n';
  }
  if (!set.unsure.empty()) std::cout << "warning: " << set.unsure << '\n';
  std::cout << "total: " << present << (present == 1 ? " piece, " : " pieces, ") << set.bytes
            << " bytes\n";
  return set.faults.empty() && set.foreign.empty() ? 0 : kFailed;
}

// The set against its recovery files alone: one line per piece that is missing or differs.
int VerifyAgainstRecovery(const tovik::Recovery_Check& check, const std::string& chosen,
                          Said& said) {
  const auto index = tovik::Path_Rules::Host().LastName(check.index);
  for (const auto& piece : check.damaged)
    said.Line(piece.path + (piece.missing ? " is missing" : " differs from " + std::string(index)));
  for (const auto& piece : check.undescribed)
    said.Line(piece + " is a piece that " + std::string(index) + " does not describe");
  if (const auto hint = HintFor(check, chosen)) {
    said.Line(*hint);
    return kFailed;
  }
  said.Line("whole: every piece matches '" + check.index + "'");
  return 0;
}

// The set against its sidecar, or its recovery files when it has no sidecar: one line per piece
// that is missing or differs, nothing written.
int Verify(const std::string& chosen, Said& said) {
  Session session(true, false, said);
  const auto piece = ReadPiece(chosen, session.Engine());
  const auto outcome = session.operations.Verify(piece);
  const auto style = *tovik::Style_Of(tovik::Path_Rules::Host().LastName(piece));
  const auto stem = tovik::Base_Of(piece, style);
  if (!outcome.sidecar) {
    if (style == tovik::Piece_Style::Numbered)
      throw Refusal(kFailed, "no checksum file '" + tovik::Crc_Path(stem) + "' beside the pieces");
    if (!outcome.unsure.empty()) said.Message("warning: " + outcome.unsure);
    if (!outcome.recovery.check)
      throw Refusal(kFailed, "no checksum file '" + tovik::Sidecar_Path(stem) +
                                 "' or recovery file '" + stem + ".par2' beside the pieces");
    return VerifyAgainstRecovery(*outcome.recovery.check, chosen, said);
  }
  for (const auto& fault : outcome.faults) said.Line(fault.Text());
  if (!outcome.faults.empty()) {
    if (const auto hint = RepairHint(outcome.recovery, chosen)) said.Line(*hint);
    return kFailed;
  }
  said.Line("whole: every piece and the joined file match '" + *outcome.sidecar + "'");
  return 0;
}

std::string RepairRefusal(const tovik::Recovery_Check& check) {
  if (!check.undescribed.empty())
    return "cannot repair: '" + check.undescribed.front() + "' is a piece that '" + check.index +
           "' does not describe, so it describes another set";
  if (!check.disagreeing.empty())
    return "cannot repair: '" + check.disagreeing.front() + "' matches '" + check.index +
           "' but not its checksum file, so the two describe different sets";
  // The listing's faults: length 0 for a piece that is missing.
  std::vector<modSplit_Merge::Piece_Fault> faults;
  for (const auto& piece : check.damaged) faults.push_back({piece.number, piece.missing ? 0 : 1});
  std::string named;
  if (const auto missing = Numbers(faults, true); !missing.empty()) named += "missing:" + missing;
  if (const auto damaged = Numbers(faults, false); !damaged.empty())
    named += (named.empty() ? "" : "; ") + std::string("damaged:") + damaged;
  return "cannot repair: " + tovik::Count_Of(check.damaged.size(), "piece") + " (" + named +
         ") need " + tovik::Count_Of(static_cast<std::size_t>(check.needed), "recovery block") +
         "; the recovery files hold " + std::to_string(check.available);
}

// Rebuilds the missing and damaged pieces of the set from its recovery files: one line per piece
// rebuilt, or one line when every piece is whole.
int Repair(const std::string& chosen, Said& said) {
  Session session(true, false, said);
  const auto piece = Absolute(chosen);
  // Recovery files describe this program's pieces alone.
  if (tovik::Style_Of(tovik::Path_Rules::Host().LastName(piece)) != tovik::Piece_Style::Kvx)
    throw Refusal(kFailed, "'" + chosen + "' is no piece name (NAME001.kVx expected)");
  const auto outcome = session.operations.Repair(piece);
  if (!outcome.recovery.check)
    throw Refusal(kFailed, "no recovery file '" + modSplit_Merge::Base_Path(piece) +
                               ".par2' beside the pieces");
  const auto& check = *outcome.recovery.check;
  if (check.Whole()) {
    said.Line("whole: every piece matches '" + check.index + "'");
    return 0;
  }
  if (!check.Repairable()) throw Refusal(kFailed, RepairRefusal(check));
  for (const auto& rebuilt : outcome.rebuilt) said.Line("rebuilt: " + rebuilt);
  said.written = outcome.rebuilt;
  return 0;
}

void DefineSplit(CLI::App& app, SplitOptions& options) {
  auto* split =
      app.add_subcommand("split", "Cut SOURCE into pieces SOURCE001.kVx, SOURCE002.kVx, ...");
  auto* bytes = split->add_option("-b,--bytes", options.size, "Bytes per piece; default 1420K")
                    ->type_name("SIZE");
  split
      ->add_option("-n,--number", options.count,
                   "N pieces, all but the last of one size: the length divided by N, rounded up")
      ->type_name("N")
      ->check(CLI::Range(1, 999).description(""))
      ->excludes(bytes);
  split->add_option("--name", options.name, "With SOURCE -, the pieces' name: NAME001.kVx, ...")
      ->type_name("NAME");
  split->add_option("-o,--output", options.target, "Folder for the pieces; default the current one")
      ->type_name("DIR");
  split->add_flag("--batch", options.batch, "Also write a batch script that joins the pieces");
  split->add_flag("--delete-source", options.deleteSource, "Delete SOURCE after a complete split");
  split->add_flag("--make-folder", options.makeFolder,
                  "Create a missing DIR, and the folders above it, without asking");
  split->add_flag("--checksum", options.checksum,
                  "Also write SOURCE.sha256, checked by sha256sum -c and by every merge");
  split->add_flag("-q,--quiet", options.quiet, "No progress line, no notices");
  split->add_flag("--json", options.json, "JSON lines on stdout: progress, then the result");
  auto* percent = split
                      ->add_option("--recovery", options.recoveryPercent,
                                   "Also write SOURCE.par2 and volumes that rebuild any PERCENT "
                                   "of the pieces")
                      ->type_name("PERCENT")
                      ->check(CLI::Range(1, 100).description(""));
  split
      ->add_option("--recovery-pieces", options.recoveryPieces,
                   "The same for any COUNT of the pieces")
      ->type_name("COUNT")
      ->check(CLI::Range(1, 999).description(""))
      ->excludes(percent);
  split
      ->add_option("--recovery-block", options.recoveryBlock,
                   "Bytes per recovery block, at most a piece; default a piece")
      ->type_name("SIZE");
  split->add_option("SOURCE", options.source, "The file to cut; - for standard input")
      ->type_name("")
      ->required();
}

void DefineMerge(CLI::App& app, MergeOptions& options) {
  auto* merge = app.add_subcommand("merge", "Join the set of PIECE back into its source");
  merge
      ->add_option("-o,--output", options.output,
                   "File to write, - for standard output; default SOURCE beside the pieces")
      ->type_name("FILE");
  merge->add_flag("--delete-pieces", options.deletePieces, "Delete the pieces once all are joined");
  merge->add_flag("--force", options.force, "Replace an existing non-empty FILE");
  merge->add_flag("--no-checksum", options.noChecksum,
                  "Do not check the pieces against SOURCE.sha256 beside them");
  merge->add_flag("-q,--quiet", options.quiet, "No progress line");
  merge->add_flag("--json", options.json, "JSON lines on stdout: progress, then the result");
  merge
      ->add_option("PIECE", options.pieces,
                   "Any piece of the set, such as movie.avi002.kVx or movie.avi.002; several "
                   "files are joined in the order given, into -o FILE")
      ->type_name("")
      ->required();
}

// CLI11 reads a first word that names no command as a missing command; a user needs to see
// which word was not understood.
void RefuseUnknownCommand(const CLI::App& app, int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') return;
  const std::string word = argv[1];
  if (app.get_subcommands([&word](const CLI::App* command) { return command->get_name() == word; })
          .empty())
    throw CLI::ValidationError("unknown command '" + word + "'");
}

// What the command line asked of each command.
struct Commands {
  const SplitOptions& split;
  const MergeOptions& merge;
  const std::string& listed;
  const SetOptions& verified;
  const SetOptions& repaired;
};

int RunCommand(const CLI::App& app, const Commands& commands, Said& said) {
  if (app.got_subcommand("split")) return Split(commands.split, said);
  if (app.got_subcommand("merge")) return Merge(commands.merge, said);
  if (app.got_subcommand("verify")) return Verify(commands.verified.piece, said);
  if (app.got_subcommand("repair")) return Repair(commands.repaired.piece, said);
  return List(commands.listed);
}

// Runs the command; a refusal or a failure it left is one more line on stderr, or, with --json,
// the result object's message.
int Run(const CLI::App& app, const Commands& commands, Said& said) {
  tovik::cli::Json_Result result;
  try {
    result.code = RunCommand(app, commands, said);
  } catch (const Refusal& refusal) {
    result.code = refusal.code;
    result.message = refusal.what();
  } catch (const tovik::RunTimeError& error) {
    // A failure that the engine left to its caller, as the windows' general report shows it.
    result.code = kFailed;
    result.message = "Error occur at: " + error.Description();
  } catch (const std::exception& error) {
    result.code = kFailed;
    result.message = error.what();
  }
  if (!said.json) {
    if (!result.message.empty()) tovik::cli::Say(result.message);
    return result.code;
  }
  if (!result.message.empty()) said.messages.push_back(result.message);
  if (result.code != 0 && result.message.empty() && !said.messages.empty())
    result.message = said.messages.back();
  result.written = said.written;
  result.lines = said.lines;
  result.messages = said.messages;
  std::cout << tovik::cli::Result_Line(result) << '\n' << std::flush;
  return result.code;
}

}  // namespace

int main(int argc, char** argv) {
  tovik::UseUtf8Console();
  auto arguments = tovik::Utf8Arguments(argc, argv);
  std::vector<char*> words;
  words.reserve(arguments.size());
  for (auto& argument : arguments) words.push_back(argument.data());
  argv = words.data();
  CLI::App app(
      "Cut a file into numbered pieces NAME001.kVx ... of a chosen size, and join them\n"
      "back byte for byte.",
      "kvx");
  auto formatter = std::make_shared<tovik::cli::KvxFormatter>();
  formatter->column_width(24);
  app.formatter(formatter);
  app.footer(
      "SIZE is a whole number of bytes, optionally followed by a unit, as split -b reads\n"
      "it: K, M, G, T, P, E are powers of 1024 (also written KiB, MiB, ...), KB, MB, GB,\n"
      "TB, PB, EB powers of 1000, and b is 512 bytes. A missing DIR is created after a\n"
      "yes on the terminal; without a terminal, only with --make-folder.\n"
      "\n"
      "-n N makes pieces of the length divided by N, rounded up, the last holding the\n"
      "rest: 10 bytes with -n 4 give 3, 3, 3 and 1. Where no one size makes N pieces\n"
      "with none empty (10 bytes with -n 6), it makes as many as it can, and says so.\n"
      "\n"
      "merge and list read any piece of a set NAME001.kVx, ... or NAME.001, NAME.002, ...\n"
      "(7-Zip volumes, GNU split -d, from NAME.000 too), which merge joins into NAME,\n"
      "checked against NAME.crc when it lies beside them. split - reads standard input\n"
      "to its end and cuts what arrived; merge -o - writes to standard output, which\n"
      "cannot be taken back: a piece that fails on the way ends kvx with status 1\n"
      "after what came before it was written. --json prints one JSON object a line.\n"
      "\n"
      "Exit status:\n"
      " 0  if done,\n"
      " 1  if the work failed or was refused,\n"
      " 2  if the command line was wrong (an unknown command or option, a bad SIZE);\n"
      "a split, merge or repair stopped by Ctrl-C or SIGTERM removes what it wrote and\n"
      "ends by that signal (130, 143).\n");
  app.set_help_flag();
  app.set_help_all_flag("-h,--help", "Show this help and exit");
  app.set_version_flag(
      "--version", std::string("kvx (Tovik Splitter) " KVX_VERSION "\n") + tovik::kVersionNotice,
      "Show the version and exit");
  app.require_subcommand(1);

  SplitOptions split;
  MergeOptions merge;
  std::string listed;
  SetOptions verified;
  SetOptions repaired;
  DefineSplit(app, split);
  DefineMerge(app, merge);
  app.add_subcommand("list", "Show which pieces of the set of PIECE are present, and their sizes")
      ->add_option("PIECE", listed, "Any piece of the set")
      ->type_name("")
      ->required();
  auto* verify = app.add_subcommand(
      "verify",
      "Check the set of PIECE against SOURCE.sha256 beside it, or SOURCE.par2 (a set "
      "SOURCE.001 ... against SOURCE.crc)");
  verify->add_flag("--json", verified.json, "The result as one JSON line on stdout");
  verify->add_option("PIECE", verified.piece, "Any piece of the set")->type_name("")->required();
  auto* repair = app.add_subcommand(
      "repair", "Rebuild the lost and damaged pieces of PIECE's set from SOURCE.par2");
  repair->add_flag("--json", repaired.json, "JSON lines on stdout: progress, then the result");
  repair->add_option("PIECE", repaired.piece, "Any piece of the set, present or not")
      ->type_name("")
      ->required();

  try {
    RefuseUnknownCommand(app, argc, argv);
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {
    return app.exit(done);
  } catch (const CLI::ParseError& error) {
    std::cerr << "kvx: " << error.what() << "\nTry 'kvx --help' for more information.\n";
    return kUsage;
  }

  // A split, a merge or a repair stopped by Ctrl-C or SIGTERM ends as a failure, which removes
  // what it wrote; then kvx ends by that signal, as a shell expects of an interrupted program.
  const bool writes =
      app.got_subcommand("split") || app.got_subcommand("merge") || app.got_subcommand("repair");
  if (writes) tovik::CatchInterrupts();
  Said said;
  said.json = (app.got_subcommand("split") && split.json) ||
              // Standard output carries the bytes of merge -o -, which refuses --json.
              (app.got_subcommand("merge") && merge.json && merge.output != "-") ||
              (app.got_subcommand("verify") && verified.json) ||
              (app.got_subcommand("repair") && repaired.json);
  const int code = Run(app, {split, merge, listed, verified, repaired}, said);
  if (writes) tovik::EndIfInterrupted();
  return code;
}
