// kvx split -n N: N pieces, each but the last of one size (the length divided by N, rounded up),
// fewer where no one size makes N; and kvx merge -o OUT FILE FILE ...: the files joined as cat
// joins them, with the merge's care.

#include <string>
#include <vector>

#include "KvxFixture.h"

namespace tovik::test {
namespace {

// Runs split -n and merge with a list of files, and checks the bytes on disk against ones worked
// out in the test. The count cases split a source, then read the pieces back in the order of their
// names, comparing both their lengths and their joined content. The join tests share four small
// inputs and compare the merged file with a plain concatenation made in memory. Refusals are
// checked by exit code and by a listing of the folder taken before and after the command.
struct CountCase {
  const char* label;
  std::size_t length;
  const char* count;
  std::vector<std::size_t> pieces;  // the lengths written
  bool notice;                      // fewer pieces than asked, and kvx says so
};

std::ostream& operator<<(std::ostream& out, const CountCase& c) { return out << c.label; }

class KvxCount : public KvxTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(KvxCount, SplitMakesPiecesOfTheRoundedUpShare) {
  const auto source = RandomBytes(GetParam().length, 12);
  Write("src.bin", source);
  // The split is not given --make-folder, so its target has to exist beforehand.
  std::filesystem::create_directories(At("out"));
  const auto split = Kvx({"split", "-n", GetParam().count, "-o", "out", "src.bin"});
  ASSERT_EQ(split.code, 0) << split.err;
  // Checked both ways: the notice must appear where fewer pieces come out than asked, and must be
  // absent where the count is met.
  EXPECT_EQ(split.err.find("no one size makes") != std::string::npos, GetParam().notice)
      << split.err;
  std::vector<std::size_t> lengths;
  std::vector<char> joined;
  // NamesIn sorts, which puts the numbered pieces in their order, so appending them one after
  // another has to give the source back.
  for (const auto& name : NamesIn("out")) {
    const auto bytes = Read("out/" + name);
    lengths.push_back(bytes.size());
    joined.insert(joined.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(lengths, GetParam().pieces);
  EXPECT_EQ(joined, source);
}

// For 10 bytes in 4 pieces the share is 2.5, rounded up to 3, which gives 3, 3, 3 and 1. For 6
// pieces it is 2, which uses up the bytes after five; a size of 1 would make ten, so six cannot be
// had. With 3 bytes in 5 pieces the size is 1 and three pieces come out.
INSTANTIATE_TEST_SUITE_P(
    Lengths, KvxCount,
    ::testing::Values(
        CountCase{"Exact", 12, "4", {3, 3, 3, 3}, false},
        CountCase{"RemainderOfOne", 10, "4", {3, 3, 3, 1}, false},
        CountCase{"RemainderOfTwo", 10, "3", {4, 4, 2}, false},
        CountCase{"LastShorterByAlmostAPiece", 100, "7", {15, 15, 15, 15, 15, 15, 10}, false},
        CountCase{"NoSizeMakesSix", 10, "6", {2, 2, 2, 2, 2}, true},
        CountCase{"MorePiecesThanBytes", 3, "5", {1, 1, 1}, true},
        CountCase{"One", 5, "1", {5}, false}),
    [](const auto& test) { return std::string(test.param.label); });

TEST_F(KvxTest, SplitRefusesACountBelowOneAboveTheLimitOrWithASize) {
  Write("src.bin", RandomBytes(5000, 13));
  // The first element spells out its type because the loop's list takes its element type from it;
  // the bare braces after it could not supply one.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-n", "0"},
                                                    {"-n", "1000"},
                                                    {"-n", "-3"},
                                                    {"-n", "4", "-b", "1K"},
                                                    {"-n", "x"}}) {
    auto command = std::vector<std::string>{"split"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    command.emplace_back("src.bin");
    // The listing holds paths and lengths, so an equal one afterwards means that no file was
    // added, removed or resized.
    const auto before = Everything();
    const auto outcome = Kvx(command);
    // Code 2 is the answer to arguments that are wrong in themselves, whatever files exist.
    EXPECT_EQ(outcome.code, 2) << arguments[1] << outcome.err;
    EXPECT_EQ(Everything(), before) << arguments[1];
  }
}

class KvxJoin : public KvxTest {
 protected:
  void SetUp() override {
    Write("a.part", RandomBytes(3000, 14));
    Write("b.part", RandomBytes(10, 15));
    Write("empty", {});
    Write("c.part", RandomBytes(7000, 16));
  }
  // The expected result of a join, built without kvx; a name given twice contributes its bytes
  // twice.
  std::vector<char> Catted(const std::vector<std::string>& names) const {
    std::vector<char> bytes;
    for (const auto& name : names) {
      const auto part = Read(name);
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
  }
};

TEST_F(KvxJoin, MergeJoinsTheFilesNamedInTheOrderGiven) {
  // Neither sorted nor free of repeats: a merge that ordered the names, dropped the second a.part
  // or stopped at the empty file would not give these 13010 bytes.
  const std::vector<std::string> files = {"c.part", "empty", "a.part", "b.part", "a.part"};
  auto command = std::vector<std::string>{"merge", "-q", "-o", "joined"};
  command.insert(command.end(), files.begin(), files.end());
  const auto outcome = Kvx(command);
  ASSERT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(Read("joined"), Catted(files));
  EXPECT_FALSE(Exists("joined.incomplete"));
}

TEST_F(KvxJoin, MergeRefusesWhatWouldLoseOrFakeData) {
  struct Case {
    const char* label;
    std::vector<std::string> arguments;
    int code;
    const char* named;  // in the refusal
  };
  Write("old", RandomBytes(100, 17));
  std::filesystem::create_directories(At("folder"));
  // Code 1 goes with refusals that depend on what lies in the folder, code 2 with arguments that
  // cannot go together or lack the output. An output that is also an input is refused even with
  // --force, since replacing it would destroy a source of the join.
  const Case cases[] = {
      {"OutputIsAnInput", {"-o", "b.part", "a.part", "b.part"}, 1, "b.part"},
      {"OutputIsAnInputEvenWithForce",
       {"--force", "-o", "a.part", "a.part", "b.part"},
       1,
       "a.part"},
      {"MissingInput", {"-o", "joined", "a.part", "gone.part"}, 1, "gone.part"},
      {"FolderAsInput", {"-o", "joined", "a.part", "folder"}, 1, "folder"},
      {"ExistingOutput", {"-o", "old", "a.part", "b.part"}, 1, "old"},
      {"NoOutput", {"a.part", "b.part"}, 2, "-o FILE"},
      {"DeletePieces",
       {"--delete-pieces", "-o", "joined", "a.part", "b.part"},
       2,
       "--delete-pieces"},
  };
  for (const auto& c : cases) {
    // Taken afresh for each case. As a refusal must leave the folder as it was, the cases do not
    // depend on their order.
    const auto before = Everything();
    auto command = std::vector<std::string>{"merge", "-q"};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    const auto outcome = Kvx(command);
    EXPECT_EQ(outcome.code, c.code) << c.label << outcome.err;
    EXPECT_NE(outcome.err.find(c.named), std::string::npos) << c.label << outcome.err;
    EXPECT_EQ(Everything(), before) << c.label;
  }
}

TEST_F(KvxJoin, ForceReplacesAnOldOutputOnceTheNewOneIsWhole) {
  // 100 old bytes against 10000 new ones: an output left alone, or appended to, would fail the
  // comparison below.
  Write("old", RandomBytes(100, 18));
  const auto outcome = Kvx({"merge", "-q", "--force", "-o", "old", "a.part", "c.part"});
  ASSERT_EQ(outcome.code, 0) << outcome.err;
  EXPECT_EQ(Read("old"), Catted({"a.part", "c.part"}));
}

}  // namespace
}  // namespace tovik::test
