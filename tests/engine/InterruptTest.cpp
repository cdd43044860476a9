// An operation that the user stops between two chunks of a copy ends as a failure 18, and the
// failure's own path removes what it wrote: no piece of a split, no incomplete merged file, and
// what was there before stays.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "RunTimeError.h"

namespace tovik::test {
namespace {

TEST_F(EngineTest, AStoppedSplitLeavesNoPieceAndAStoppedMergeNoMergedFile) {
  const auto source = MakeSource("movie.avi", 30);
  const auto bytes = Bytes("movie.avi");
  std::filesystem::create_directory(folder / "set");
  engine.Split_File(source, folder / "set/", 10, 0);
  ASSERT_TRUE(engine.blnSuccess);
  const std::vector<char> old(5, 'o');
  TempFolder::Write(folder / "set/movie.avi", old);
  const std::vector<std::string> set = {"movie.avi", "movie.avi001.kVx", "movie.avi002.kVx",
                                        "movie.avi003.kVx"};
  ASSERT_EQ(SortedNames(folder / "set"), set);

  const struct {
    const char* what;
    std::function<void(modSplit_Merge&)> run;
    std::string lead;
  } cases[] = {
      {"a split", [&](modSplit_Merge& e) { e.Split_File(source, folder / "out/", 10, 1); },
       "Splitting progress error encounter at: "},
      {"a merge",
       [&](modSplit_Merge& e) { e.Merge_Files(folder / "set/movie.avi001.kVx", "", 3, 1); },
       "Merging progress error encounter at: "},
  };
  for (const auto& c : cases) {
    std::filesystem::create_directory(folder / "out");
    RecordingBar stopping;
    stopping.stopAfter = 2;
    ScriptedBoxes reported;
    modSplit_Merge stopped(files, reported, stopping, Path_Rules::Host());

    c.run(stopped);

    EXPECT_FALSE(stopped.blnSuccess) << c.what;
    ASSERT_EQ(reported.shown.size(), 1U) << c.what;
    EXPECT_EQ(reported.shown[0].text,
              c.lead + "Tovik_Splitter " + StandardText(failure::kUserInterrupt))
        << c.what;
    EXPECT_EQ(stopping.chunks, 2) << c.what << ": stopped at once";
    EXPECT_TRUE(SortedNames(folder / "out").empty()) << c.what;
    EXPECT_EQ(SortedNames(folder / "set"), set) << c.what;
    EXPECT_EQ(TempFolder::Read(folder / "set/movie.avi"), old) << c.what;
    EXPECT_EQ(Bytes("movie.avi"), bytes) << c.what;
  }
}

}  // namespace
}  // namespace tovik::test
