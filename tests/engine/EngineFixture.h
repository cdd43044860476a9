#pragma once
// The operations and their engine over real files in a fresh temporary folder, with scripted
// boxes, a bar that records every width it is given, and a failing double in front of the file
// primitives.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FailingFiles.h"
#include "Files.h"
#include "Operations.h"
#include "Path_Rules.h"
#include "ProgressBar.h"
#include "ScriptedBoxes.h"
#include "TempFolder.h"
#include "modSplit_Merge.h"

namespace tovik::test {

class RecordingBar : public ProgressBar {
 public:
  float Width() const override { return width; }
  void SetWidth(float value) override {
    width = value;
    widths.push_back(value);
  }
  void BytesCopied(std::int64_t total) override {
    bytes = total;
    ++chunks;
  }
  // The user asks the operation to stop once this many chunks are copied.
  bool Interrupted() const override { return stopAfter > 0 && chunks >= stopAfter; }

  float width = 1.0F;  // the bar's reset width
  std::vector<float> widths;
  std::int64_t bytes = 0;
  int chunks = 0;
  int stopAfter = 0;  // 0: never
};

class EngineTest : public ::testing::Test {
 protected:
  // A source of `length` random bytes named `name` in the temporary folder.
  std::string MakeSource(const std::string& name, std::size_t length, std::uint32_t seed = 7) {
    auto path = folder / name;
    TempFolder::Write(path, RandomBytes(length, seed));
    return path;
  }
  std::vector<char> Bytes(const std::string& name) const { return TempFolder::Read(folder / name); }
  bool Exists(const std::string& name) const { return std::filesystem::exists(folder / name); }

  TempFolder folder;
  std::unique_ptr<Files> system = MakeSystemFiles();
  FailingFiles files{*system};
  ScriptedBoxes boxes;
  RecordingBar bar;
  Operations operations{files, boxes, bar, Path_Rules::Host()};
  modSplit_Merge& engine = operations.Engine();
};

}  // namespace tovik::test
