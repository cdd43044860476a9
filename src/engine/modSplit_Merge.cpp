// Path helpers and what the split and the merge share: the progress arithmetic and the copy.

#include "modSplit_Merge.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "Files.h"
#include "Path_Rules.h"
#include "PieceRule.h"
#include "ProgressBar.h"
#include "RunTimeError.h"

namespace tovik {

namespace {

constexpr std::string_view kPieceExtension = ".kVx";
constexpr std::size_t kPieceDigits = 3;
// One chunk of a long copy: a whole number of blocks, so that a file system that clones extents
// keeps cloning from one chunk to the next, and small enough for the byte count to move often.
constexpr std::int64_t kCopyChunk = std::int64_t{64} << 20;

// The piece path read back without its extension; three more characters are the number.
std::string Drop_Number(std::string stem) {
  if (stem.size() < kPieceDigits)
    throw RunTimeError(failure::kInvalidCall, "no piece name: " + stem);
  stem.resize(stem.size() - kPieceDigits);
  return stem;
}

// A piece size or count below 1 fails as the division it feeds would, instead of crashing or
// giving a count that no set has.
void Check_Divisor(std::int64_t divisor) {
  if (divisor == 0) throw RunTimeError(failure::kDivisionByZero);
  if (divisor < 0) throw RunTimeError(failure::kInvalidCall, std::to_string(divisor));
}

}  // namespace

modSplit_Merge::modSplit_Merge(Files& files, MessageBoxes& boxes, ProgressBar& bar,
                               const Path_Rules& rules)
    : files_(files), boxes_(boxes), bar_(bar), rules_(rules) {}

std::string modSplit_Merge::Folder_Of(std::string_view path) const {
  const auto last = path.find_last_of(rules_.separators);
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last));
}

std::string modSplit_Merge::Name_Of(std::string_view path) const {
  const auto last = path.find_last_of(rules_.separators);
  return last == std::string_view::npos ? std::string() : std::string(path.substr(last + 1));
}

// Everything before the last full stop, wherever it stands; a name without one has no stem.
// "data.z" gives "data" and "name." gives "name", so that every source name gives its script a
// sensible name.
std::string modSplit_Merge::Strip_Ext(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(0, dot));
}

std::int64_t modSplit_Merge::Piece_Count(std::int64_t length, std::int64_t size) {
  Check_Divisor(size);
  return length / size + (length % size != 0 ? 1 : 0);
}

bool modSplit_Merge::File_Present(const std::string& path) const { return files_.HasBytes(path); }

std::string modSplit_Merge::Base_Path(std::string_view piece) {
  return Drop_Number(Strip_Ext(piece));
}

std::string modSplit_Merge::Source_Name(std::string_view piece) const {
  return Drop_Number(Strip_Ext(Name_Of(piece)));
}

std::string modSplit_Merge::Piece_Folder(std::string_view piece) const {
  return rules_.WithSeparator(Folder_Of(piece));
}

std::string modSplit_Merge::Piece_Digits(std::int64_t number) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03lld", static_cast<long long>(number));
  return digits;
}

std::string modSplit_Merge::Piece_Name(std::string_view stem, std::int64_t number) {
  return std::string(stem) + Piece_Digits(number) + std::string(kPieceExtension);
}

std::int64_t modSplit_Merge::Piece_Number(std::string_view name, std::string_view stem,
                                          const Path_Rules& rules) {
  if (name.size() != stem.size() + kPieceDigits + kPieceExtension.size() ||
      !rules.NameStartsWith(name, stem) || !Has_Kvx_Extension(name))
    return 0;
  const auto digits = name.substr(stem.size(), kPieceDigits);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoll(std::string(digits));
}

Set_Listing modSplit_Merge::List_Set(const std::string& base) const {
  return {files_, rules_, base};
}

Set_Listing modSplit_Merge::List_Piece_Set(const std::string& piece) const {
  const auto style = Style_Of(Name_Of(piece));
  if (!style) throw RunTimeError(failure::kInvalidCall, "no piece name: " + piece);
  return {files_, rules_, Base_Of(piece, *style), *style};
}

modSplit_Merge::Piece_Check modSplit_Merge::Check_Piece(const std::string& piece) const {
  if (!Style_Of(Name_Of(piece))) return Piece_Check::Not_A_Piece_Name;
  if (files_.WhatIs(piece).kind == PathEntry::Kind::Absent) return Piece_Check::No_Such_Piece;
  return Piece_Check::Found;
}

std::string modSplit_Merge::Find_Last_Piece(const std::string& piece) const {
  const auto last = Last_Piece(List_Set(Piece_Folder(piece) + Source_Name(piece)));
  return last == 0 ? std::string() : std::to_string(last);
}

// Only the numbers listed are looked at, from the highest down: an empty file under a piece's name
// is no piece.
std::int64_t modSplit_Merge::Last_Piece(const Set_Listing& listing) const {
  const auto numbers = listing.Numbers();
  for (auto number = numbers.rbegin(); number != numbers.rend() && *number >= 2; ++number)
    if (File_Present(listing.Piece_Path(*number))) return *number;
  return 0;
}

std::string modSplit_Merge::Folder_With_Separator(const std::string& path) const {
  return rules_.WithSeparator(Folder_Of(path));
}

void modSplit_Merge::Start_Progress(std::int64_t count) {
  Check_Divisor(count);
  // 435 / count rounded half to even, in whole numbers so that no fraction is lost.
  const auto quotient = 435 / count;
  const auto twiceRest = 2 * (435 % count);
  const bool up = twiceRest > count || (twiceRest == count && quotient % 2 == 1);
  lngStep = static_cast<std::int32_t>(quotient + (up ? 1 : 0));
  bytesCopied_ = 0;
}

void modSplit_Merge::Advance_Progress() {
  bar_.SetWidth(static_cast<float>(static_cast<double>(bar_.Width()) + lngStep - 1.8));
}

void modSplit_Merge::Show_Share(std::int64_t done, std::int64_t total) {
  const auto share = total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
  bar_.SetWidth(static_cast<float>(1.0 + (kFullWidth - 1.0) * share));
}

void modSplit_Merge::Fill_Progress() {
  if (bar_.Width() != kFullWidth) bar_.SetWidth(kFullWidth);
}

void modSplit_Merge::Check_Interrupt() const {
  if (bar_.Interrupted()) throw RunTimeError(failure::kUserInterrupt);
}

void modSplit_Merge::Copy_Bytes(OpenFile& from, std::int64_t fromPosition, OpenFile& to,
                                std::int64_t toPosition, std::int64_t count, ByteSink* seen,
                                Then then) {
  for (std::int64_t done = 0; done < count;) {
    const auto chunk = std::min(kCopyChunk, count - done);
    if (seen != nullptr)
      files_.CopySeen(from, fromPosition + done, to, toPosition + done, chunk, *seen);
    else
      files_.Copy(from, fromPosition + done, to, toPosition + done, chunk);
    if (then == Then::Flushed) to.StartFlush(toPosition + done, chunk);
    done += chunk;
    bytesCopied_ += chunk;
    bar_.BytesCopied(bytesCopied_);
    Check_Interrupt();
  }
}

}  // namespace tovik
