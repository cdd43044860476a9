/*
 * Turns progress, questions and the final outcome into JSON, one object a line. Progress goes
 * straight to the stream, while message texts gather in a vector the caller owns until they are
 * passed to Result_Line. Texts go through Json_Text, so a line break inside one cannot split the
 * line.
 */
#include "JsonLines.h"

#include <algorithm>
#include <cstdio>

#include "HostProcess.h"
#include "Path_Rules.h"

namespace tovik::cli {

namespace {

constexpr auto kPace = std::chrono::milliseconds(100);

std::string Number_Or_Null(std::int64_t value, bool known) {
  return known ? std::to_string(value) : "null";
}

std::string Json_List(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (const auto& text : texts) {
    // Anything beyond the opening bracket means an element is in, since even an empty text adds
    // two quotes.
    if (list.size() > 1) list += ',';
    list += Json_Text(text);
  }
  list += ']';
  return list;
}

}  // namespace

std::string Json_Text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      // Length 0 marks a byte that starts no valid sequence. It alone is replaced, and the max
      // below still moves on by one, without which the loop would never end.
      const auto length = Utf8_Sequence_Length(text.substr(at));
      out += length == 0 ? std::string("\\ufffd") : std::string(text.substr(at, length));
      at += std::max<std::size_t>(length, 1);
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
    ++at;
  }
  return out + "\"";
}

JsonProgress::JsonProgress(std::ostream& out, Clock clock) : out_(out), clock_(std::move(clock)) {}

void JsonProgress::Expect(std::int64_t totalBytes, std::int64_t pieceBytes, std::int64_t pieces) {
  totalBytes_ = totalBytes;
  // At least 1, because BytesCopied divides by it.
  pieceBytes_ = std::max<std::int64_t>(pieceBytes, 1);
  pieces_ = pieces;
}

void JsonProgress::BytesCopied(std::int64_t total) {
  const auto now = clock_();
  // The first call is let through whatever the clock says. A dropped event is not written later;
  // the next one carries the newer total.
  if (shown_ && now - last_ < kPace) return;
  shown_ = true;
  last_ = now;
  // The piece that the last byte copied belongs to, as the progress line counts it.
  auto piece = total == 0 ? 1 : (total - 1) / pieceBytes_ + 1;
  // With pieces of 100 bytes, total 100 is in piece 1 and 101 in piece 2. A count of 0 means
  // unknown, so it must not cap the number.
  if (pieces_ > 0) piece = std::min(piece, pieces_);
  out_ << R"({"event":"progress","bytes":)" << total << R"(,"total":)"
       << Number_Or_Null(totalBytes_, totalBytes_ > 0) << R"(,"piece":)" << piece << R"(,"pieces":)"
       << Number_Or_Null(pieces_, pieces_ > 0) << "}\n"
       << std::flush;
}

bool JsonProgress::Interrupted() const { return tovik::Interrupted(); }

JsonBoxes::JsonBoxes(std::vector<std::string>& messages, bool makeFolder)
    : messages_(messages), makeFolder_(makeFolder) {}

Answer JsonBoxes::MsgBox(const std::string& text, const std::string& /*title*/, Icon /*icon*/,
                         Buttons buttons) {
  // Only a notice's text is kept; a question leaves no trace in the messages.
  if (buttons == Buttons::Ok) {
    messages_.push_back(text);
    return Answer::Ok;
  }
  // As on a terminal without a person: only --make-folder says yes, to the one question that
  // defaults to yes.
  return makeFolder_ && buttons == Buttons::YesNo ? Answer::Yes : Answer::No;
}

std::string Result_Line(const Json_Result& result) {
  std::string line = R"({"event":"result","ok":)";
  // Derived from the code, so the two fields cannot disagree.
  line += result.code == 0 ? "true" : "false";
  line += R"(,"code":)" + std::to_string(result.code);
  line += R"(,"written":)" + Json_List(result.written);
  line += R"(,"lines":)" + Json_List(result.lines);
  line += R"(,"messages":)" + Json_List(result.messages);
  line += R"(,"message":)" + Json_Text(result.message);
  line += '}';
  return line;
}

}  // namespace tovik::cli
