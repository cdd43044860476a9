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
constexpr std::size_t kDigestDigits = 64;
// Read buffer of the check, small enough to stay in the processor's cache until the hashes' queue
// has its copy; a sidecar longer than the limit is no sidecar of 999 pieces.
constexpr std::size_t kReadBuffer = std::size_t{256} << 10;
constexpr std::int64_t kLongestSidecar = std::int64_t{1} << 20;

bool Is_Hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// sha256sum's escapes of a name: "\\" for "\" and "\n" for a line break.
std::string Escaped(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::optional<std::string> Unescaped(std::string_view name) {
  std::string out;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] != '\\') {
      out += name[at];
      continue;
    }
    if (++at == name.size()) return std::nullopt;
    if (name[at] == '\\')
      out += '\\';
    else if (name[at] == 'n')
      out += '\n';
    else
      return std::nullopt;
  }
  return out;
}

std::optional<Sidecar_Line> Parse_Line(std::string_view line) {
  const bool escaped = line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  if (line.size() < kDigestDigits + 3 || line[kDigestDigits] != ' ') return std::nullopt;
  const char mode = line[kDigestDigits + 1];
  if (mode != ' ' && mode != '*') return std::nullopt;
  Sidecar_Line parsed;
  for (const char c : line.substr(0, kDigestDigits)) parsed.digest += Lower(c);
  if (!std::all_of(parsed.digest.begin(), parsed.digest.end(), Is_Hex)) return std::nullopt;
  const auto name = line.substr(kDigestDigits + 2);
  if (!escaped) {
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
    const auto end = std::min(text.find('\n'), text.size());
    auto line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty() && use(line, number)) return true;
  }
  return false;
}

std::string Read_Text(Files& files, const std::string& path) {
  File file = files.OpenRead(path);
  const auto length = file->Length();
  if (length > kLongestSidecar)
    throw RunTimeError(failure::kPathFileAccess, path + " is too long for a checksum file");
  std::string text(static_cast<std::size_t>(length), '\0');
  file->ReadAt(1, std::as_writable_bytes(std::span(text)));
  file->Close();
  return text;
}

// What the sidecar says of one set: the digests of its pieces by number, and of the whole file.
struct Listed {
  std::map<std::int64_t, std::string> pieces;
  std::optional<std::string> whole;
};

// The number of the piece that `name` names in the set of `source`, or 0 when it names none; on
// a host whose names ignore case, whatever the case of either.
std::int64_t Piece_Number(std::string_view name, std::string_view source, const Path_Rules& rules) {
  const auto digits = name.substr(std::min(name.size(), source.size()), 3);
  if (name.size() != source.size() + 7 || !rules.SameName(name.substr(0, source.size()), source) ||
      !rules.NameEndsWith(name, ".kVx") ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoll(std::string(digits));
}

// Lines for other files are left to sha256sum: a user may list more beside the set.
Listed Listed_Set(const std::vector<Sidecar_Line>& lines, const std::string& source,
                  const Path_Rules& rules) {
  Listed listed;
  for (const auto& line : lines) {
    if (rules.SameName(line.name, source)) listed.whole = line.digest;
    if (const auto number = Piece_Number(line.name, source, rules); number > 0)
      listed.pieces[number] = line.digest;
  }
  return listed;
}

void Hash_File(Files& files, const std::string& path, ByteSink& hashes, const PageBuffer& buffer) {
  File file = files.OpenRead(path);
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

}  // namespace

std::string Sidecar_Path(std::string_view base) {
  return std::string(base) + std::string(kSidecarExtension);
}

// The pipeline's two stages: every piece's digest in turn, and the whole file's.
struct Set_Hashes::Workers {
  struct Pieces : Pipeline_Stage {
    void Take(std::span<const std::byte> bytes) override { digest.Take(bytes); }
    void Mark() override { hexes.push_back(digest.Hex()); }
    Digest digest{DigestKind::Sha256};
    std::vector<std::string> hexes;
  };
  struct Whole : Pipeline_Stage {
    void Take(std::span<const std::byte> bytes) override { digest.Take(bytes); }
    void Mark() override {}
    Digest digest{DigestKind::Sha256};
  };

  Pieces pieces;
  Whole whole;
  Pipeline pipeline{{&pieces, &whole}};  // last: its workers stop before the stages go
};

Set_Hashes::Set_Hashes() : workers_(std::make_unique<Workers>()) {}

Set_Hashes::~Set_Hashes() = default;

void Set_Hashes::Take(std::span<const std::byte> bytes) { workers_->pipeline.Take(bytes); }

void Set_Hashes::End_Piece() { workers_->pipeline.Mark(); }

Set_Digests Set_Hashes::Finish() {
  workers_->pipeline.Drain();
  return {std::exchange(workers_->pieces.hexes, {}), workers_->whole.digest.Hex()};
}

std::string Sidecar_Text(const std::vector<Sidecar_Line>& lines) {
  std::string text;
  for (const auto& line : lines) {
    const auto name = Escaped(line.name);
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
    return false;
  });
  return lines;
}

bool Lists_Pieces(Files& files, const std::string& path, const std::string& source,
                  const Path_Rules& rules) {
  return Any_Line(Read_Text(files, path), [&](std::string_view text, std::int64_t) {
    const auto line = Parse_Line(text);
    return line && Piece_Number(line->name, source, rules) > 0;
  });
}

std::vector<Sidecar_Fault> Sidecar_Faults(Files& files, const std::string& base,
                                          const std::string& source, std::int64_t count,
                                          const Path_Rules& rules) {
  const auto sidecar = Sidecar_Path(base);
  const auto listed = Listed_Set(Parse_Sidecar(Read_Text(files, sidecar), sidecar), source, rules);
  const auto named = Sidecar_Path(source);
  const auto last = std::max(count, listed.pieces.empty() ? 0 : listed.pieces.rbegin()->first);
  // Every piece is hashed before any digest is looked at, so that the hashes never wait.
  Set_Hashes hashes;
  const PageBuffer buffer(kReadBuffer);
  std::vector<bool> present;
  for (std::int64_t number = 1; number <= last; ++number) {
    const auto path = modSplit_Merge::Piece_Name(base, number);
    present.push_back(files.HasBytes(path));
    if (!present.back()) continue;
    Hash_File(files, path, hashes, buffer);
    hashes.End_Piece();
  }
  const auto digests = hashes.Finish();
  std::vector<Sidecar_Fault> faults;
  auto digest = digests.pieces.begin();
  for (std::int64_t number = 1; number <= last; ++number) {
    const auto path = modSplit_Merge::Piece_Name(base, number);
    if (!present[static_cast<std::size_t>(number - 1)]) {
      faults.push_back({failure::kFileNotFound, path, "is missing"});
      continue;
    }
    const auto& hex = *digest++;
    const auto line = listed.pieces.find(number);
    // A sidecar of the whole file alone, as sha256sum of the source gives it, lists no piece.
    if (line == listed.pieces.end() && !listed.pieces.empty())
      faults.push_back({failure::kDeviceIo, path, "has no line in " + named});
    else if (line != listed.pieces.end() && line->second != hex)
      faults.push_back({failure::kDeviceIo, path, "differs from " + named});
  }
  // The whole file's line can only be judged when every piece is there to be joined.
  if (!faults.empty()) return faults;
  if (!listed.whole)
    faults.push_back({failure::kDeviceIo, sidecar, "has no line for " + source});
  else if (*listed.whole != digests.whole)
    faults.push_back({failure::kDeviceIo, sidecar,
                      "has a line for " + source + " that differs from the pieces joined"});
  return faults;
}

}  // namespace tovik
