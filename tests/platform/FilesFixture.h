#pragma once
// What the tests of the file primitives share on every host: a fresh folder, the system's files,
// bytes as the primitives take them, and the check of a failure's number, text and path.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Files.h"
#include "RunTimeError.h"
#include "TempFolder.h"

namespace tovik::test {

inline constexpr std::int64_t kMiB = std::int64_t{1} << 20;
inline constexpr std::int64_t kGiB = std::int64_t{1} << 30;

inline std::span<const std::byte> BytesOf(const std::vector<char>& bytes) {
  return std::as_bytes(std::span(bytes));
}
inline std::span<std::byte> BytesOf(std::vector<char>& bytes) {
  return std::as_writable_bytes(std::span(bytes));
}
inline std::vector<char> Chars(std::string_view text) { return {text.begin(), text.end()}; }

// Runs `action` and tells whether it raised failure `number` of the program, with `path` in the
// description after the standard text.
inline ::testing::AssertionResult FailsWith(const std::function<void()>& action, int number,
                                            const std::string& path) {
  try {
    action();
  } catch (const RunTimeError& error) {
    if (error.Number() != number)
      return ::testing::AssertionFailure()
             << "failed with " << error.Number() << " \"" << error.Description() << '"';
    if (!error.Description().starts_with(StandardText(number)) ||
        error.Description().find(path) == std::string::npos)
      return ::testing::AssertionFailure()
             << "description \"" << error.Description() << "\" lacks the text or " << path;
    if (error.Source() != kProgramSource)
      return ::testing::AssertionFailure() << "source " << error.Source();
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "did not fail";
}

// A fresh folder and the host's file primitives.
class FilesTest : public ::testing::Test {
 protected:
  std::string Make(const std::string& name, const std::vector<char>& bytes) {
    TempFolder::Write(folder / name, bytes);
    return folder / name;
  }
  std::vector<char> Bytes(const std::string& name) const { return TempFolder::Read(folder / name); }

  TempFolder folder;
  std::unique_ptr<Files> files = MakeSystemFiles();
};

// A folder holding "file.txt" (64 bytes), "empty", the folder "sub", "dir/x" and "y" (the same
// 32 bytes) and "hard", a second name of dir/x; then what MakeHostEntries adds.
class PathsTest : public FilesTest {
 protected:
  void SetUp() override;
};
// Entries of kinds that only some hosts make: on POSIX hosts "soft" (a link to dir/x), "dangling"
// (a link to nothing) and "pipe" (a named pipe); nothing on Windows.
void MakeHostEntries(const TempFolder& folder);
// Changes what the system keeps of the file at `path` and not its bytes (its mode on POSIX hosts,
// its attributes on Windows) until the change time it is stamped with has moved.
void ChangeAttributes(const std::string& path);

struct SameCase {
  const char* a;
  const char* b;
  bool same;
};
void PrintTo(const SameCase& c, std::ostream* out);
class SameFileTest : public PathsTest, public ::testing::WithParamInterface<SameCase> {};

struct WhatIsCase {
  const char* name;  // below the folder; "" and names beginning with "/" as they stand
  PathEntry entry;
  bool link = false;  // the name itself is a symbolic link
};
void PrintTo(const WhatIsCase& c, std::ostream* out);
class WhatIsTest : public PathsTest, public ::testing::WithParamInterface<WhatIsCase> {};

// The sources a copy is tested from: a file beside the target, which the kernel copies or clones
// where it can, and on POSIX hosts a file in memory (opened through /proc), which copy_file_range
// refuses, so that its bytes go through the bounded buffer. Windows has only the first, which it
// copies through the buffer wherever the volume does not clone (as everywhere under Wine).
enum class Source { OnDisk, InMemory };
void PrintTo(Source source, std::ostream* out);
std::vector<Source> HostSources();
// A file in memory holding `bytes`, open until destroyed; POSIX hosts only.
class MemoryFile {
 public:
  explicit MemoryFile(const std::vector<char>& bytes);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string Path() const;

 private:
  struct Open;  // the host's open file
  std::unique_ptr<Open> open_;
};

}  // namespace tovik::test
