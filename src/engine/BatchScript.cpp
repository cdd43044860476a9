#include "BatchScript.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Path_Rules.h"
#include "RunTimeError.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

// The interpreter reads at most this many characters of a line and runs the rest as a line of
// its own. Lines are measured in bytes, which are never fewer than the characters they decode to.
constexpr std::size_t kMaxScriptLine = 8191;
// The interpreter reads a script in the console's code page; from this line on it reads UTF-8.
constexpr std::string_view kUtf8Line = "chcp 65001 > nul";
// With delayed expansion on (cmd /v:on, or the registry), "!" in a name or in the script's own
// folder would start a variable even between quotes; this turns it off for the script alone, and
// keeps the script's variable from outliving it.
constexpr std::string_view kLocalLine = "SetLocal DisableDelayedExpansion";
// How the scripts of earlier versions began, before the line that deleted the rebuilt file.
constexpr std::array kEarlierOpenings{std::string_view("@chcp 65001 > nul"),
                                      std::string_view("@SetLocal DisableDelayedExpansion")};
constexpr std::string_view kCopy = "Copy /b ";
// The lines that check the pieces' lengths: the opening, the pieces, then the length.
constexpr std::string_view kCheckOpening = "For %%k In (";
constexpr std::string_view kCheckLength = R"() Do (If Not "%%~zk"==")";
// A check line whose length cannot be read as one: the script is not to be believed.
constexpr std::int64_t kNoLength = -2;

// Piece numbers start at 1: the rebuilt file is joined under number 0, a name of the set's own.
constexpr std::int64_t kJoinNumber = 0;

bool Outside_Ascii(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// In a batch file "%" starts a variable; "%%" is a plain "%".
std::string Escape_Percent(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

std::string Quoted(std::string_view name) { return '"' + Escape_Percent(name) + '"'; }

std::string Piece(std::string_view name, std::int64_t number) {
  return Quoted(modSplit_Merge::Piece_Name(name, number));
}

// `items` in order on as few lines as the line limit allows: each line is `first` (or, after the
// first line, `next`), the items on it joined by `joint`, and `end`.
std::vector<std::string> Packed_Lines(const std::string& first, const std::string& next, char joint,
                                      const std::vector<std::string>& items,
                                      const std::string& end) {
  std::vector<std::string> lines;
  auto line = first;
  bool empty = true;  // no item on `line` yet
  for (const auto& item : items) {
    if (!empty && line.size() + 1 + item.size() + end.size() > kMaxScriptLine) {
      lines.push_back(line + end);
      line = next;
      empty = true;
    }
    if (!empty) line += joint;
    line += item;
    empty = false;
  }
  lines.push_back(line + end);
  return lines;
}

// Pieces `from` to `to` of `name` must each be `length` bytes long; "%~z" gives a file's length,
// or nothing for a file that is absent. Each fault is reported and noted in Faults.
std::vector<std::string> Check_Lines(std::string_view name, std::int64_t from, std::int64_t to,
                                     std::int64_t length) {
  std::vector<std::string> pieces;
  for (auto number = from; number <= to; ++number) pieces.push_back(Piece(name, number));
  const auto bytes = std::to_string(length);
  const std::string open(kCheckOpening);
  // The IF stands between parentheses of its own: Wine's cmd runs "& Set" unconditionally in a
  // FOR body otherwise.
  return Packed_Lines(open, open, ' ', pieces,
                      std::string(kCheckLength) + bytes + R"(" (Echo %%k is missing or not )" +
                          bytes + " bytes long& Set Faults=1))");
}

// "Copy /b" lines joining the pieces in order into `joined`, each line after the first
// appending to it, and each followed by a check of its outcome.
std::vector<std::string> Copy_Lines(std::string_view name, std::int64_t count,
                                    const std::string& joined) {
  std::vector<std::string> pieces;
  for (std::int64_t number = 1; number <= count; ++number) pieces.push_back(Piece(name, number));
  std::vector<std::string> lines;
  for (auto& copy : Packed_Lines(std::string(kCopy), std::string(kCopy) + joined + '+', '+', pieces,
                                 ' ' + joined)) {
    lines.push_back(std::move(copy));
    lines.emplace_back("If ErrorLevel 1 Goto Failed");
  }
  return lines;
}

// The lines before the checks, which tell whose script it is.
std::vector<std::string> Script_Head(std::string_view name) {
  std::vector<std::string> lines{"@Echo Off"};
  if (Outside_Ascii(name)) lines.emplace_back(kUtf8Line);
  lines.emplace_back(kLocalLine);
  lines.push_back("Echo Rebuilding " + Quoted(name) + " from its pieces");
  return lines;
}

std::string Text_Of(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string_view> Lines_Of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = std::min(text.find('\n'), text.size());
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// The length a check line holds its pieces to, or kNoLength.
std::int64_t Checked_Length(std::string_view line) {
  const auto at = line.find(kCheckLength);
  if (at == std::string_view::npos) return kNoLength;
  const auto digits = line.substr(at + kCheckLength.size());
  const auto end = digits.find('"');
  // More digits than a length past 999 pieces of 2 GiB has are no length of a piece.
  constexpr std::size_t kMostDigits = 12;
  if (end == 0 || end > kMostDigits ||
      !std::all_of(digits.begin(), digits.begin() + static_cast<std::ptrdiff_t>(end),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return kNoLength;
  return std::stoll(std::string(digits.substr(0, end)));
}

// The names that stand between double quotes on `line`, with "%%" read as "%".
std::vector<std::string> Quoted_Names(std::string_view line) {
  std::vector<std::string> names;
  for (auto open = line.find('"'); open != std::string_view::npos; open = line.find('"')) {
    const auto close = line.find('"', open + 1);
    if (close == std::string_view::npos) break;
    std::string name;
    const auto quoted = line.substr(open + 1, close - open - 1);
    for (std::size_t at = 0; at < quoted.size(); ++at) {
      name += quoted[at];
      if (quoted[at] == '%' && at + 1 < quoted.size() && quoted[at + 1] == '%') ++at;
    }
    names.push_back(std::move(name));
    line.remove_prefix(close + 1);
  }
  return names;
}

// The script of earlier versions: the openings it needed, then "If Exist "N" DEL "N"".
bool Is_Earlier_Script(std::string_view head, std::string_view name) {
  for (const auto opening : kEarlierOpenings) {
    if (head.starts_with(opening) && head.substr(opening.size()).starts_with("\r\n"))
      head.remove_prefix(opening.size() + 2);
  }
  const auto quoted = Quoted(name);
  return head.starts_with("If Exist " + quoted + " DEL " + quoted + "\r\n");
}

}  // namespace

std::vector<std::string> Batch_Script_Lines(std::string_view name, std::int64_t length,
                                            std::int64_t size) {
  if (!Path_Rules::WindowsCanHold(name))
    throw RunTimeError(failure::kBadFileName,
                       "no batch script for a name that Windows cannot hold: " + std::string(name));
  const auto count = modSplit_Merge::Piece_Count(length, size);
  const auto rebuilt = Quoted(name);
  const auto joined = Piece(name, kJoinNumber);
  auto lines = Script_Head(name);
  const auto add = [&lines](const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
  };
  // Every name below is the script's own folder's, wherever the script was started from.
  add({"PushD \"%~dp0\"", "If ErrorLevel 1 Exit /b 1", "Set Faults="});
  if (count > 1) add(Check_Lines(name, 1, count - 1, size));
  add(Check_Lines(name, count, count, length - (count - 1) * size));
  lines.emplace_back("If Defined Faults Goto Kept");
  add(Copy_Lines(name, count, joined));
  // Wine's Move sets no error level when it fails; the joined file still there tells.
  add({"Move /y " + joined + " " + rebuilt + " > nul", "If Exist " + joined + " Goto Failed",
       "PopD"});
  const auto indent = "@Echo" + std::string(19, ' ');
  const auto frame = indent + std::string(50, '*');
  const auto spaces = std::string(5, ' ');
  add({frame, indent + "*" + spaces + "visit " + std::string(kWebAddress) + spaces + "*", frame});
  add({"Exit /b 0", ":Failed", "If Exist " + joined + " Del " + joined, ":Kept",
       "Echo " + rebuilt + " was not rebuilt; every file is left as it was", "PopD", "Exit /b 1"});
  return lines;
}

bool Is_Batch_Script(std::string_view head, std::string_view name) {
  return head.starts_with(Text_Of(Script_Head(name))) || Is_Earlier_Script(head, name);
}

std::optional<std::vector<std::int64_t>> Script_Pieces(std::string_view text, std::string_view name,
                                                       const Path_Rules& rules) {
  if (!Is_Batch_Script(text, name)) return std::nullopt;
  std::map<std::int64_t, std::int64_t> checked;  // by the checks' lines
  std::map<std::int64_t, std::int64_t> copied;   // by the copy lines, which earlier versions had
  bool whole = true;
  for (auto line : Lines_Of(text)) {
    const bool check = line.starts_with(kCheckOpening);
    if (!check && !line.starts_with(kCopy)) continue;
    line.remove_prefix(check ? kCheckOpening.size() : kCopy.size());
    const auto length = check ? Checked_Length(line) : -1;
    whole = whole && length != kNoLength;
    for (const auto& quoted : Quoted_Names(line)) {
      const auto number = modSplit_Merge::Piece_Number(quoted, name, rules);
      // A script of this program lists no piece twice in its checks, nor twice in its copies.
      if (number > 0) whole = (check ? checked : copied).emplace(number, length).second && whole;
    }
  }
  const auto& pieces = checked.empty() ? copied : checked;
  if (!whole || pieces.empty() || pieces.rbegin()->first != std::ssize(pieces)) return std::nullopt;
  std::vector<std::int64_t> lengths;
  lengths.reserve(pieces.size());
  for (const auto& piece : pieces) lengths.push_back(piece.second);
  return lengths;
}

}  // namespace tovik
