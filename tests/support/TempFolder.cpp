// What the tests of every host share; each host's own calls are in posix/ and windows/.

#include "TempFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tovik::test {

// The same count and seed give the same bytes in every run, since the standard fixes what mt19937
// draws.
std::vector<char> RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<char> bytes(count);
  for (std::size_t i = 0; i < count; i += 4) {
    auto word = engine();  // four bytes a draw
    // The lowest byte of a draw goes first. With a count of 6, the second draw fills bytes 4 and 5
    // and the rest of it is dropped.
    for (std::size_t j = i; j < std::min(count, i + 4); ++j, word >>= 8)
      bytes[j] = static_cast<char>(word & 0xFFU);
  }
  return bytes;
}

// The order in which a directory is iterated is unspecified, hence the sort. Subfolders are listed
// by name but not entered.
std::vector<std::string> SortedNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(PathOf(folder)))
    names.push_back(Utf8Of(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

std::string TempFolder::operator/(const std::string& name) const {
  auto path = path_ + name;
  // Only the part after the folder's own path is rewritten.
  std::replace(path.begin() + static_cast<std::ptrdiff_t>(path_.size()), path.end(), '/',
               separator_);
  return path;
}

bool TempFolder::SameBytes(const std::string& a, const std::string& b) {
  std::ifstream first(PathOf(a), std::ios::binary);
  std::ifstream second(PathOf(b), std::ios::binary);
  if (!first || !second) throw std::runtime_error("cannot read " + a + " or " + b);
  std::vector<char> one(std::size_t{1} << 20);
  std::vector<char> other(one.size());
  // A read that comes up short sets eof and fail on its stream and so ends the loop, while gcount
  // still tells how many bytes of the buffer are new. Files of exactly 1 MiB take a second round
  // that reads nothing.
  while (first && second) {
    first.read(one.data(), std::ssize(one));
    second.read(other.data(), std::ssize(other));
    if (first.gcount() != second.gcount() ||
        !std::equal(one.begin(), one.begin() + first.gcount(), other.begin()))
      return false;
  }
  // Both must have stopped at their end; a stream that stopped on a read error has no eof and
  // gives false.
  return first.eof() && second.eof();
}

TempFolder::~TempFolder() {
  std::error_code ignored;  // a test that failed may leave files; remove what can be removed
  fs::remove_all(PathOf(path_), ignored);
}

void TempFolder::Write(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<char> TempFolder::Read(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void TempFolder::MakeSparse(const std::string& path, std::int64_t length) {
  { std::ofstream create(PathOf(path), std::ios::binary | std::ios::trunc); }
  // Growing the file just emptied makes all of it read as zeros.
  fs::resize_file(PathOf(path), static_cast<std::uintmax_t>(length));
}

void TempFolder::Poke(const std::string& path, std::int64_t offset, std::string_view bytes) {
  // Opening for both reading and writing keeps the contents, and fails when the file does not
  // exist; the check at the end then throws.
  std::fstream file(PathOf(path), std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write into " + path);
}

void TempFolder::Rewrite(const std::string& path, std::int64_t offset, std::string_view bytes) {
  // Taken before the write, so that the new time is the old one plus a second, whatever the clock
  // says.
  const auto written = fs::last_write_time(path);
  Poke(path, offset, bytes);
  fs::last_write_time(path, written + std::chrono::seconds(1));
}

void TempFolder::Replace(const std::string& path, const std::vector<char>& bytes) {
  const auto other = path + ".other";
  Write(other, bytes);
  // The time has to be copied before the rename, while `path` still names the old file.
  fs::last_write_time(other, fs::last_write_time(path));
  fs::rename(other, path);
}

}  // namespace tovik::test
