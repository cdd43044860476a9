// Checksum sidecars: the text of GNU sha256sum, and the check of a set.

#include "Checksums.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "PageBuffer.h"
#include "Path_Rules.h"
#include "Pipeline.h"
#include "RunTimeError.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

constexpr std::string_view kSidecarExtension = ".sha256";
// A SHA-256 digest is 256 bits, at four bits a hex digit 64 digits.
constexpr std::size_t kDigestDigits = 64;
// Read buffer of the check, small enough to stay in the processor's cache until the hashes' queue
// has its copy.
constexpr std::size_t kReadBuffer = std::size_t{256} << 10;

// Takes lower-case letters only, so a digest has to go through Lower before it is tested here.
bool Is_Hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// sha256sum's escapes of a name: "\\" for "\", "\n" for a line feed, "\r" for a carriage return.
std::string Escaped(std::string_view name) {
  // Each escape makes the name longer, so a result equal to the input means that nothing was
  // escaped; Sidecar_Text relies on this.
  std::string out;
  for (const char c : name) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

// Undoes Escaped. Gives nothing for a backslash followed by any other character or by the end of
// the name, so that a damaged line is refused rather than read as some other name.
std::optional<std::string> Unescaped(std::string_view name) {
  std::string out;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] != '\\') {
      out += name[at];
      continue;
    }
    // Steps past the backslash to the character it escapes; a name that ends in a lone backslash
    // has none.
    if (++at == name.size()) return std::nullopt;
    if (name[at] == '\\')
      out += '\\';
    else if (name[at] == 'n')
      out += '\n';
    else if (name[at] == 'r')
      out += '\r';
    else
      return std::nullopt;
  }
  return out;
}

std::optional<Sidecar_Line> Parse_Line(std::string_view line) {
  // The marker comes off first, so the digest starts at index 0 and the offsets below hold for
  // both kinds of line.
  const bool escaped = line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  // The shortest line is 67 characters: 64 digits, a blank, the mode character and a name of one
  // character. This test also makes the read of the mode at index 65 valid.
  if (line.size() < kDigestDigits + 3 || line[kDigestDigits] != ' ') return std::nullopt;
  const char mode = line[kDigestDigits + 1];
  if (mode != ' ' && mode != '*') return std::nullopt;
  Sidecar_Line parsed;
  // Upper-case digits are accepted but stored in lower case, because digests are later compared as
  // plain strings.
  for (const char c : line.substr(0, kDigestDigits)) parsed.digest += Lower(c);
  if (!std::all_of(parsed.digest.begin(), parsed.digest.end(), Is_Hex)) return std::nullopt;
  const auto name = line.substr(kDigestDigits + 2);
  if (!escaped) {
    // Without the marker a backslash is an ordinary character: the name a\nb stays four characters
    // long and gets no line feed.
    parsed.name = name;
    return parsed;
  }
  auto plain = Unescaped(name);
  if (!plain) return std::nullopt;
  parsed.name = *plain;
  return parsed;
}

// Calls `use` with each line of `text` that is not empty and its number (from 1), without its
// line feed or a carriage return before it (a sidecar saved on Windows), until `use` gives true.
template <typename Use>
bool Any_Line(std::string_view text, Use use) {
  for (std::int64_t number = 1; !text.empty(); ++number) {
    // When no line feed is left, find gives npos and the minimum makes the rest of the text the
    // last line. The same clamp below keeps remove_prefix within the text.
    const auto end = std::min(text.find('\n'), text.size());
    auto line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Empty lines are skipped but still counted, so in "a\n\nb" the line b has number 3, as an
    // editor would show it.
    if (!line.empty() && use(line, number)) return true;
  }
  return false;
}

std::string Read_Text(Files& files, const std::string& path) {
  File file = files.OpenRegular(path);
  const auto length = file->Length();
  if (length > kLongestSidecar)
    throw RunTimeError(failure::kPathFileAccess, path + " is too long for a checksum file");
  std::string text(static_cast<std::size_t>(length), '\0');
  file->ReadAt(1, std::as_writable_bytes(std::span(text)));
  file->Close();
  return text;
}

}  // namespace

std::string Sidecar_Path(std::string_view base) {
  return std::string(base) + std::string(kSidecarExtension);
}

bool Sidecar_Present(Files& files, const std::string& path) {
  return files.Exists(path) || files.IsLink(path);
}

// The pipeline's two stages: every piece's digest in turn, and the whole file's.
struct Set_Hashes::Stages {
  // Nothing here resets the digest between pieces, so this stage relies on Hex to leave it ready
  // for the next one.
  struct Pieces : Pipeline_Stage {
    void Take(std::span<const std::byte> bytes) override { digest.Take(bytes); }
    void Mark() override { hexes.push_back(digest.Hex()); }
    Digest digest{DigestKind::Sha256};
    std::vector<std::string> hexes;
  };
  struct Whole : Pipeline_Stage {
    void Take(std::span<const std::byte> bytes) override { digest.Take(bytes); }
    // The end of a piece means nothing to the whole file's hash, which runs on across it.
    void Mark() override {}
    Digest digest{DigestKind::Sha256};
  };

  Pieces pieces;
  Whole whole;
  Pipeline pipeline{{&pieces, &whole}};  // last: its workers stop before the stages go
};

Set_Hashes::Set_Hashes() : stages_(std::make_unique<Stages>()) {}

// Defined here, where Workers is a complete type, because the unique_ptr needs that to delete it.
Set_Hashes::~Set_Hashes() = default;

void Set_Hashes::Take(std::span<const std::byte> bytes) { stages_->pipeline.Take(bytes); }

void Set_Hashes::End_Piece() { stages_->pipeline.Mark(); }

Set_Digests Set_Hashes::Finish() {
  stages_->pipeline.Drain();
  return {std::exchange(stages_->pieces.hexes, {}), stages_->whole.digest.Hex()};
}

std::string Sidecar_Text(const std::vector<Sidecar_Line>& lines) {
  std::string text;
  for (const auto& line : lines) {
    const auto name = Escaped(line.name);
    // The marker tells a reader to undo the escapes; Parse_Line takes a name without it literally.
    if (name != line.name) text += '\\';
    text += line.digest + "  " + name + '\n';
  }
  return text;
}

std::vector<Sidecar_Line> Parse_Sidecar(std::string_view text, const std::string& path) {
  std::vector<Sidecar_Line> lines;
  Any_Line(text, [&](std::string_view line, std::int64_t number) {
    auto parsed = Parse_Line(line);
    if (!parsed)
      throw RunTimeError(failure::kTypeMismatch,
                         path + " line " + std::to_string(number) + " is no checksum line");
    lines.push_back(std::move(*parsed));
    // False keeps Any_Line going to the end; a bad line stops it by throwing.
    return false;
  });
  return lines;
}

bool Is_Own_Sidecar(std::string_view text, const std::string& source, const Path_Rules& rules) {
  if (std::ssize(text) > kLongestSidecar) return false;
  // Cuts off an unfinished last line. With no line feed at all, rfind gives npos, which plus 1 is
  // 0: the text becomes empty and the answer is false.
  text = text.substr(0, text.rfind('\n') + 1);
  bool piece = false;
  const bool foreign = Any_Line(text, [&](std::string_view line, std::int64_t) {
    const auto parsed = Parse_Line(line);
    if (!parsed) return true;
    const bool listsPiece = modSplit_Merge::Piece_Number(parsed->name, source, rules) > 0;
    piece = piece || listsPiece;
    // A line for the source is allowed but doesn't set `piece`, so a sidecar of the source alone
    // isn't taken for one that a split wrote.
    return !listsPiece && !rules.SameName(parsed->name, source);
  });
  return piece && !foreign;
}

Sidecar_Fault Missing_Piece(const std::string& path) {
  return {failure::kFileNotFound, path, "is missing"};
}

Sidecar_Check::Sidecar_Check(Files& files, std::string path, std::string source,
                             const Path_Rules& rules)
    : path_(std::move(path)), source_(std::move(source)) {
  // The parameters have been moved from by now, so the body uses the members.
  const auto lines = Parse_Sidecar(Read_Text(files, path_), path_);
  if (lines.empty()) throw RunTimeError(failure::kTypeMismatch, path_ + " holds no checksum line");
  // Lines for other files are left to sha256sum: a user may list more beside the set.
  for (const auto& line : lines) {
    const auto number = modSplit_Merge::Piece_Number(line.name, source_, rules);
    if (number == 0 && !rules.SameName(line.name, source_)) continue;
    // Both branches detect a second line: emplace refuses a number already in the map, and
    // exchange hands back the digest stored earlier, if there was one.
    const bool again = number > 0 ? !pieces_.emplace(number, line.digest).second
                                  : std::exchange(whole_, line.digest).has_value();
    if (again)
      throw RunTimeError(failure::kTypeMismatch, path_ + " has two lines for " + line.name);
  }
}

std::int64_t Sidecar_Check::Last(std::int64_t count) const {
  // The map is ordered, so its last key is the highest number. With a count of 3 and a line for
  // piece 5 the result is 5, and pieces 4 and 5 are looked for too.
  return std::max(count, pieces_.empty() ? 0 : pieces_.rbegin()->first);
}

std::optional<Sidecar_Fault> Sidecar_Check::Unlisted(std::int64_t number,
                                                     const std::string& piece) const {
  if (pieces_.empty() || pieces_.contains(number)) return std::nullopt;
  return Sidecar_Fault{failure::kDeviceIo, piece, "has no line in " + Sidecar_Path(source_)};
}

std::optional<Sidecar_Fault> Sidecar_Check::No_Whole_Line() const {
  if (whole_) return std::nullopt;
  return Sidecar_Fault{failure::kDeviceIo, path_, "has no line for " + source_};
}

std::optional<Sidecar_Fault> Sidecar_Check::Piece_Fault(std::int64_t number,
                                                        const std::string& piece,
                                                        const std::string& digest) const {
  if (auto fault = Unlisted(number, piece)) return fault;
  const auto line = pieces_.find(number);
  // After Unlisted has passed, a number is absent from the map only when the sidecar lists no
  // pieces, and then there is nothing to compare.
  if (line == pieces_.end() || line->second == digest) return std::nullopt;
  return Sidecar_Fault{failure::kDeviceIo, piece, "differs from " + Sidecar_Path(source_)};
}

std::optional<Sidecar_Fault> Sidecar_Check::Whole_Fault(const std::string& digest) const {
  if (auto fault = No_Whole_Line()) return fault;
  // No_Whole_Line has returned a fault if `whole_` is empty, so it can be dereferenced here.
  if (*whole_ == digest) return std::nullopt;
  return Sidecar_Fault{failure::kDeviceIo, path_,
                       "has a line for " + source_ + " that differs from the pieces joined"};
}

void Hash_File(Files& files, const std::string& path, ByteSink& hashes, const PageBuffer& buffer) {
  File file = files.OpenRegular(path);
  const auto length = file->Length();
  for (std::int64_t done = 0; done < length;) {
    const auto chunk = std::min<std::int64_t>(length - done, std::ssize(buffer.Bytes()));
    const auto part = buffer.Bytes().first(static_cast<std::size_t>(chunk));
    file->ReadAt(done + 1, part);
    hashes.Take(part);
    done += chunk;
  }
  file->Close();
}

std::vector<Sidecar_Fault> Sidecar_Faults(Files& files, const Sidecar_Check& check,
                                          std::int64_t count, const Piece_At& pieceAt) {
  const auto last = check.Last(count);
  // Every piece is hashed before any digest is looked at, so that the hashes never wait.
  Set_Hashes hashes;
  const PageBuffer buffer(kReadBuffer);
  std::vector<std::string> paths;
  std::vector<bool> present;
  for (std::int64_t number = 1; number <= last; ++number) {
    paths.push_back(pieceAt(number));
    present.push_back(files.HasBytes(paths.back()));
    // A missing piece adds no digest, so the list of digests can be shorter than `paths` and
    // `present`, which have an entry for every number.
    if (!present.back()) continue;
    Hash_File(files, paths.back(), hashes, buffer);
    // Without this call the next file's bytes would run on into the same piece's digest.
    hashes.End_Piece();
  }
  const auto digests = hashes.Finish();
  std::vector<Sidecar_Fault> faults;
  // Moves on only for pieces that are present. If piece 2 of 3 is missing there are two digests,
  // and piece 3 takes the second.
  auto digest = digests.pieces.begin();
  for (std::int64_t number = 1; number <= last; ++number) {
    const auto at = static_cast<std::size_t>(number - 1);
    if (!present[at])
      faults.push_back(Missing_Piece(paths[at]));
    else if (auto fault = check.Piece_Fault(number, paths[at], *digest++))
      faults.push_back(std::move(*fault));
  }
  // The whole file's line can only be judged when every piece is there to be joined.
  if (!faults.empty()) return faults;
  if (auto fault = check.Whole_Fault(digests.whole)) faults.push_back(std::move(*fault));
  return faults;
}

}  // namespace tovik
