#include "TempFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace tovik::test {

std::vector<char> RandomBytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 engine(seed);
  std::vector<char> bytes(count);
  for (std::size_t i = 0; i < count; i += 4) {
    auto word = engine();  // four bytes a draw
    for (std::size_t j = i; j < std::min(count, i + 4); ++j, word >>= 8)
      bytes[j] = static_cast<char>(word & 0xFFU);
  }
  return bytes;
}

HeldLock::HeldLock(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0)
    throw std::runtime_error("cannot lock " + path);
}

HeldLock::~HeldLock() { ::close(fd_); }

std::vector<std::string> SortedNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::size_t OpenDescriptors() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "tovik-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern + "/";
}

TempFolder::~TempFolder() {
  std::error_code ignored;  // a test that failed may leave files; remove what can be removed
  fs::remove_all(path_, ignored);
}

void TempFolder::Write(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<char> TempFolder::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void TempFolder::MakeSparse(const std::string& path, std::int64_t length) {
  { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
  fs::resize_file(path, static_cast<std::uintmax_t>(length));
}

void TempFolder::Poke(const std::string& path, std::int64_t offset, std::string_view bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write into " + path);
}

void TempFolder::Rewrite(const std::string& path, std::int64_t offset, std::string_view bytes) {
  const auto written = fs::last_write_time(path);
  Poke(path, offset, bytes);
  fs::last_write_time(path, written + std::chrono::seconds(1));
}

void TempFolder::Replace(const std::string& path, const std::vector<char>& bytes) {
  const auto other = path + ".other";
  Write(other, bytes);
  fs::last_write_time(other, fs::last_write_time(path));
  fs::rename(other, path);
}

}  // namespace tovik::test
