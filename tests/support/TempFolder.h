#pragma once
// A fresh temporary folder per test, removed with everything in it when the test ends, and the
// looks at files and descriptors that tests of every layer take.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tovik::test {

std::vector<char> RandomBytes(std::size_t count, std::uint32_t seed = 1);

// A UTF-8 path as the standard library takes it on every host (on Windows, where a plain string
// would be read in the code page, too).
inline std::filesystem::path PathOf(std::string_view utf8) {
  return std::u8string(utf8.begin(), utf8.end());
}
// A path of the standard library in UTF-8, as the program names files.
inline std::string Utf8Of(const std::filesystem::path& path) {
  const auto text = path.u8string();
  return {text.begin(), text.end()};
}

// An advisory lock on an existing file, held as another program holds it while it works.
class HeldLock {
 public:
  explicit HeldLock(const std::string& path);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  struct Held;  // the host's lock
  std::unique_ptr<Held> held_;
};

// A symbolic link `link` to `target`, and a named pipe at `path`: true when made, false on hosts
// where the tests cannot make them (Windows: links ask for rights a test lacks, and its pipes live
// outside every folder).
bool MakeLink(const std::string& target, const std::string& link);
bool MakePipe(const std::string& path);

// File names in `folder`, sorted.
std::vector<std::string> SortedNames(const std::string& folder);

// Descriptors this process has open, to show that a failure leaves no file open.
std::size_t OpenDescriptors();

// Whether the host's desktop fonts come through fontconfig, as on the Linux desktop that drew the
// window pictures under tests/forms/looks (Windows finds its fonts otherwise).
bool HasFontconfig();

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, ending in the host's separator.
  const std::string& Path() const { return path_; }
  // `name` in the folder, its "/" written as the host's separator, as the host spells paths.
  std::string operator/(const std::string& name) const;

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
  // True when both files hold the same bytes; reads them a part at a time, whatever their size.
  static bool SameBytes(const std::string& a, const std::string& b);
  // File names in the folder, sorted.
  std::vector<std::string> Names() const { return SortedNames(path_); }

 private:
  std::string path_;
  char separator_ = '/';
};

}  // namespace tovik::test
