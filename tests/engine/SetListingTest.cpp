// A set and its companions are found in one listing of their folder: what finding them costs
// grows with the files of the set, not with the numbers and spellings a piece might have, nor
// with the other files beside them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "EngineFixture.h"

namespace tovik::test {
namespace {

using Op = FailingFiles::Op;

class SetListingTest : public EngineTest {
 protected:
  // Folder reads and looks at paths that `operation` made.
  std::pair<int, int> Cost(const std::function<void()>& operation) {
    const auto lists = files.Calls(Op::List);
    const auto looks = files.Calls(Op::Look);
    operation();
    return {files.Calls(Op::List) - lists, files.Calls(Op::Look) - looks};
  }
};

TEST_F(SetListingTest, ASetAmongTenThousandOtherFilesIsFoundInOneReadOfItsFolder) {
  for (int other = 0; other < 10'000; ++other) {
    const auto name = "other" + std::to_string(other) + (other % 2 == 0 ? ".kVx" : ".txt");
    TempFolder::Write(folder / name, {});
  }
  const auto source = MakeSource("movie.avi", 5000);
  const auto piece = folder / "movie.avi003.kVx";
  constexpr int kPieces = 5;

  const auto split =
      Cost([&] { operations.Split({.source = source, .target = folder.Path(), .size = 1000}); });
  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(split.first, 1);
  EXPECT_LE(split.second, 4) << "the source and its folder, no piece looked up";

  const auto last = Cost([&] { EXPECT_EQ(engine.Find_Last_Piece(piece), "5"); });
  EXPECT_EQ(last.first, 1);
  EXPECT_EQ(last.second, 1) << "the highest number listed is looked at, and is there";

  std::filesystem::remove(PathOf(source));
  const auto merge = Cost([&] { operations.Merge({.piece = piece}); });
  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(merge.first, 1);
  EXPECT_LE(merge.second, 8) << "the merged file, its folder and temporary name; each piece is "
                                "opened once";
  EXPECT_EQ(Bytes("movie.avi"), RandomBytes(5000, 7));

  // Split again over its own pieces and merged file: each old piece is looked at to be replaced.
  const auto again = Cost([&] {
    operations.Split({.source = folder / "movie.avi", .target = folder.Path(), .size = 1000});
  });
  ASSERT_TRUE(engine.blnSuccess);
  EXPECT_EQ(again.first, 1);
  EXPECT_LE(again.second, 4 + kPieces);
}

}  // namespace
}  // namespace tovik::test
