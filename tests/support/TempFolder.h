#pragma once
// A fresh temporary folder per test, removed with everything in it when the test ends, and the
// looks at files and descriptors that tests of every layer take.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::test {

std::vector<char> RandomBytes(std::size_t count, std::uint32_t seed = 1);

// An advisory lock on an existing file, held as another program holds it while it works.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

// File names in `folder`, sorted.
std::vector<std::string> SortedNames(const std::string& folder);

// Descriptors this process has open, to show that a failure leaves no file open.
std::size_t OpenDescriptors();

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, ending in "/".
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

  static void Write(const std::string& path, const std::vector<char>& bytes);
  static std::vector<char> Read(const std::string& path);
  // A file of `length` bytes that takes no space (a hole), for sources past 2 GiB.
  static void MakeSparse(const std::string& path, std::int64_t length);
  // Writes `bytes` over the file from byte `offset` (0-based), keeping its length and the rest.
  static void Poke(const std::string& path, std::int64_t offset, std::string_view bytes);
  // Poke as another program's change: the modification time moves on by a second as well, so
  // that a change is never hidden in one tick of the clock that stamps it.
  static void Rewrite(const std::string& path, std::int64_t offset, std::string_view bytes);
  // Another file of `bytes` put under the name of `path`, as a program that saves by renaming
  // does, with the modification time `path` had.
  static void Replace(const std::string& path, const std::vector<char>& bytes);
  // File names in the folder, sorted.
  std::vector<std::string> Names() const { return SortedNames(path_); }

 private:
  std::string path_;
};

}  // namespace tovik::test
