// kvx.exe as Windows users run it: paths with drive letters and either separator, names in any
// case, names outside ASCII on the command line and in what it prints, and names that Windows
// reads as devices.

#include <filesystem>
#include <string>
#include <vector>

#include "KvxFixture.h"

namespace tovik::test {
namespace {

// A source of three pieces split into set\ with its sidecar.
class KvxOnWindows : public KvxTest {
 protected:
  void SetUp() override {
    Write("movie.avi", source);
    std::filesystem::create_directories(At("set"));
    ASSERT_EQ(Kvx({"split", "-q", "--checksum", "-b", "4K", "-o", "set", "movie.avi"}).code, 0);
  }

  const std::vector<char> source = RandomBytes(2 * 4096 + 100);
};

TEST_F(KvxOnWindows, ASetIsFoundWhateverTheCaseOfItsNames) {
  const auto listed = Kvx({"list", "SET\\MOVIE.AVI002.KVX"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("total: 3 pieces, 8292 bytes\n"), std::string::npos) << listed.out;

  const auto verified = Kvx({"verify", "set\\Movie.Avi003.kvx"});
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;

  const auto merged = Kvx({"merge", "-q", "-o", "back", "Set\\movie.AVI001.KVX"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(Read("back"), source);
}

// Every file of a set in capitals, as an old FAT copy gives them: the pieces, the sidecar and the
// recovery files are found, and a lost piece is rebuilt from them.
TEST_F(KvxTest, ASetWhoseNamesAllChangedCaseIsVerifiedAndRepaired) {
  const auto source = RandomBytes(std::size_t{5} * 4096, 9);
  Write("movie.avi", source);
  std::filesystem::create_directories(At("set"));
  ASSERT_EQ(Kvx({"split", "-q", "--checksum", "--recovery-pieces", "1", "-b", "4K", "-o", "set",
                 "movie.avi"})
                .code,
            0);
  for (const auto& name : NamesIn("set")) {
    auto upper = name;
    for (auto& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    std::filesystem::rename(PathOf(At("set/" + name)), PathOf(At("set/" + upper) + ".x"));
    std::filesystem::rename(PathOf(At("set/" + upper) + ".x"), PathOf(At("set/" + upper)));
  }
  std::filesystem::remove(PathOf(At("set/MOVIE.AVI003.KVX")));

  const auto repaired = Kvx({"repair", "set\\movie.avi001.kVx"});
  ASSERT_EQ(repaired.code, 0) << repaired.out << repaired.err;
  const auto verified = Kvx({"verify", "set\\MOVIE.AVI001.KVX"});
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
  const auto merged = Kvx({"merge", "-q", "-o", "back", "set\\movie.avi002.kvx"});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(Read("back"), source);
}

TEST_F(KvxOnWindows, DriveLettersAndBothSeparatorsNameTheSameFiles) {
  auto forward = At("set/movie.avi002.kVx");
  std::replace(forward.begin(), forward.end(), '\\', '/');
  ASSERT_EQ(forward[1], ':') << "a path with a drive letter";

  const auto merged = Kvx({"merge", "-q", "-o", At("out.avi"), forward});
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(Read("out.avi"), source);
  const auto split = Kvx({"split", "-q", "-b", "4K", "-o", folder.Path() + "again/", "out.avi"});
  EXPECT_EQ(split.code, 1) << "a missing folder is not made without asking";
  ASSERT_EQ(Kvx({"split", "-q", "--make-folder", "-b", "4K", "-o", folder.Path() + "again/",
                 At("out.avi")})
                .code,
            0);
  EXPECT_EQ(NamesIn("again"),
            (std::vector<std::string>{"out.avi001.kVx", "out.avi002.kVx", "out.avi003.kVx"}));
}

// The arguments arrive as Windows holds them, in UTF-16, and what kvx prints is UTF-8.
TEST_F(KvxTest, NamesOutsideAsciiPassTheCommandLineAndTheConsoleWhole) {
  const std::string name = "ünï café ☃.txt";
  Write(name, RandomBytes(5000));

  const auto split = Kvx({"split", "-q", "-b", "4K", name});
  ASSERT_EQ(split.code, 0) << split.err;
  EXPECT_EQ(NamesIn(""), (std::vector<std::string>{name, name + "001.kVx", name + "002.kVx"}));
  const auto missing = Kvx({"split", "ñö.bin"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "kvx: cannot split '" + At("ñö.bin") + "': no such file\n");
}

// The folder's names come from its listing in UTF-16 and reach the set's rules in UTF-8: in a
// folder named outside ASCII the recovery files are found to verify and repair with, and an
// earlier split's are found to be removed.
TEST_F(KvxTest, RecoveryFilesAreFoundInAFolderNamedOutsideAscii) {
  const std::string set = "ünï café ☃";
  const auto source = RandomBytes(std::size_t{3} * 4096 + 10, 6);
  Write(set + "/movie.avi", source);
  const auto split =
      Kvx({"split", "-q", "--recovery-pieces", "1", "-b", "4K", "-o", set, set + "/movie.avi"});
  ASSERT_EQ(split.code, 0) << split.err;
  ASSERT_TRUE(Exists(set + "/movie.avi.par2"));
  std::filesystem::remove(PathOf(At(set + "/movie.avi002.kVx")));

  const auto damaged = Kvx({"verify", set + "/movie.avi001.kVx"});
  EXPECT_EQ(damaged.code, 1);
  EXPECT_NE(damaged.out.find(At(set + "/movie.avi002.kVx") + " is missing"), std::string::npos)
      << damaged.out;
  const auto repaired = Kvx({"repair", set + "/movie.avi003.kVx"});
  EXPECT_EQ(repaired.code, 0) << repaired.out << repaired.err;
  EXPECT_EQ(Read(set + "/movie.avi002.kVx"),
            std::vector<char>(source.begin() + 4096, source.begin() + 8192));

  const auto again = Kvx({"split", "-q", "-b", "8K", "-o", set, set + "/movie.avi"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(NamesIn(set),
            (std::vector<std::string>{"movie.avi", "movie.avi001.kVx", "movie.avi002.kVx"}));
}

TEST_F(KvxOnWindows, AMergedFileNamedAsADeviceIsRefusedAndNothingIsWritten) {
  const auto before = Everything();
  const auto merged = Kvx({"merge", "-q", "-o", "nul.txt", "set\\movie.avi001.kVx"});
  EXPECT_EQ(merged.code, 1);
  EXPECT_NE(merged.err.find("Bad file name or number: " + At("nul.txt")), std::string::npos)
      << merged.err;
  EXPECT_EQ(Everything(), before);
}

// A file that only the extended form can create: Windows reads con.txt as the console.
TEST_F(KvxTest, ASourceWhosePiecesWouldNameADeviceIsRefusedBeforeAnythingIsWritten) {
  const auto extended = R"(\\?\)" + At("con.txt");
  TempFolder::Write(extended, RandomBytes(5000));
  if (!std::filesystem::is_regular_file(PathOf(extended)))
    GTEST_SKIP() << "this system made no file named con.txt";
  const auto before = Everything();

  const auto split = Kvx({"split", "-b", "4K", extended});
  EXPECT_EQ(split.code, 1);
  EXPECT_NE(split.err.find("cannot hold the name of its pieces, 'con.txt001.kVx'"),
            std::string::npos)
      << split.err;
  EXPECT_EQ(Everything(), before);
  std::filesystem::remove(PathOf(extended));
}

}  // namespace
}  // namespace tovik::test
