/*
 * Recognises the file name of a piece, reads its number, and takes such a name apart or puts it
 * together. Style_Of picks the rule, and Base_Of needs that style to know how much to cut off.
 * Under the numbered rule Numbered_Digits alone decides what counts as an extension, and for 0 to
 * 99999 Numbered_Suffix reads back just what Numbered_Name writes.
 */
#include "PieceRule.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "Path_Rules.h"
#include "modSplit_Merge.h"

namespace tovik {

namespace {

constexpr std::size_t kLeastDigits = 3;
constexpr std::size_t kMostDigits = 5;
constexpr std::string_view kKvxExtension = ".kvx";

bool All_Digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digits after the last full stop of `name`, when they make a numbered piece's extension.
std::optional<std::string_view> Numbered_Digits(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const auto digits = name.substr(dot + 1);
  if (digits.size() < kLeastDigits || digits.size() > kMostDigits || !All_Digits(digits))
    return std::nullopt;
  return digits;
}

}  // namespace

bool Has_Kvx_Extension(std::string_view name) {
  if (name.size() < kKvxExtension.size()) return false;
  const auto extension = name.substr(name.size() - kKvxExtension.size());
  // Only the name's side is lowered, as the constant is in lower case; the cast is needed because
  // tolower is undefined for a negative char.
  return std::equal(extension.begin(), extension.end(), kKvxExtension.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

std::optional<Piece_Style> Style_Of(std::string_view name) {
  // At least one character of the source's name before the three-digit number.
  if (Has_Kvx_Extension(name) && name.size() >= 1 + kLeastDigits + kKvxExtension.size())
    return Piece_Style::Kvx;
  if (Numbered_Digits(name)) return Piece_Style::Numbered;
  return std::nullopt;
}

std::int64_t Numbered_Suffix(std::string_view name, std::string_view stem,
                             const Path_Rules& rules) {
  if (name.size() <= stem.size() || name[stem.size()] != '.' || !rules.NameStartsWith(name, stem))
    return -1;
  const auto digits = Numbered_Digits(name);
  // The digits must follow the stem directly: with the stem "a", "a.b.001" passes the test above,
  // but its 3 digits are not the 5 characters left after "a.".
  if (!digits || digits->size() != name.size() - stem.size() - 1) return -1;
  std::int64_t suffix = 0;
  std::from_chars(digits->data(), digits->data() + digits->size(), suffix);
  // Three digits for 0 to 999, more only without a leading zero, as Numbered_Name writes them.
  if (digits->size() > kLeastDigits && digits->front() == '0') return -1;
  return suffix;
}

std::string Numbered_Name(std::string_view stem, std::int64_t suffix) {
  // A long long takes at most 20 characters with its sign, so 24 also hold the full stop and the
  // ending zero.
  char digits[24];
  std::snprintf(digits, sizeof digits, ".%03lld", static_cast<long long>(suffix));
  return std::string(stem) + digits;
}

std::string Base_Of(std::string_view piece, Piece_Style style) {
  if (style == Piece_Style::Kvx) return modSplit_Merge::Base_Path(piece);
  return std::string(piece.substr(0, piece.rfind('.')));
}

}  // namespace tovik
