#pragma once
// A fresh folder per test and the built kvx run in it, as a shell would run it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "Run.h"
#include "TempFolder.h"

namespace tovik::test {

// A source of `length` bytes named `name`, cut with -b `size` (as both kvx and GNU split read it).
struct SourceCase {
  const char* label;
  const char* name;
  std::size_t length;
  const char* size;
};

inline std::ostream& operator<<(std::ostream& out, const SourceCase& c) { return out << c.label; }

class KvxTest : public ::testing::Test {
 protected:
  // kvx with `arguments`, run in the test's folder; relative paths are relative to it.
  Outcome Kvx(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command;
    command.reserve(arguments.size() + 1);
    command.emplace_back(KVX_PATH);
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(folder.Path(), command);
  }

  std::string At(const std::string& relative) const { return folder / relative; }
  // Writes the file, and the folders it lies in when they are missing.
  void Write(const std::string& relative, const std::vector<char>& bytes) const {
    std::filesystem::create_directories(PathOf(At(relative)).parent_path());
    TempFolder::Write(At(relative), bytes);
  }
  std::vector<char> Read(const std::string& relative) const {
    return TempFolder::Read(At(relative));
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(PathOf(At(relative)));
  }

  // File names in a folder below the test's folder, sorted.
  std::vector<std::string> NamesIn(const std::string& relative) const {
    return SortedNames(At(relative));
  }

  // Every file and folder below the test's folder, for "nothing was written" checks.
  std::vector<std::string> Everything() const {
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path()))
      paths.push_back(Utf8Of(entry.path()) + " " +
                      (entry.is_regular_file() ? std::to_string(entry.file_size()) : "dir"));
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  TempFolder folder;
};

}  // namespace tovik::test
