// The same files on both hosts: kvx here and kvx.exe of the Windows build under Wine cut a source
// into pieces, scripts and sidecars that are equal byte for byte, and each joins the other's set.
// The Windows build's scripts run under Wine's cmd.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "KvxFixture.h"
#include "modSplit_Merge.h"
#include "posix/Wine.h"

namespace tovik::test {
namespace {

Wine* windows = nullptr;

using Contents = std::map<std::string, std::vector<char>>;

struct HostCase {
  const char* label;
  const char* name;
  std::size_t length;
};

std::ostream& operator<<(std::ostream& out, const HostCase& c) { return out << c.label; }

class KvxAcrossHosts : public KvxTest, public ::testing::WithParamInterface<HostCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(windows != nullptr && windows->Ready());
    source = RandomBytes(GetParam().length, 3);
    Write(GetParam().name, source);
    std::filesystem::create_directories(At("here"));
    std::filesystem::create_directories(At("windows"));
  }

  Outcome WindowsKvx(const std::vector<std::string>& arguments) const {
    std::vector<std::string> command{KVX_WINDOWS_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return windows->Program(folder.Path(), command);
  }

  // Every file below `relative` and its bytes.
  Contents ContentsOf(const std::string& relative) const {
    Contents contents;
    for (const auto& name : NamesIn(relative))
      contents[name] = Read(std::string(relative).append("/").append(name));
    return contents;
  }

  // Both programs' split of the source with `options`, each into its folder; by default with a
  // script and a sidecar.
  void SplitOnBoth(const std::vector<std::string>& options = {"--batch", "--checksum"}) const {
    std::vector<std::string> split = {"split", "-q", "-b", "1000"};
    split.insert(split.end(), options.begin(), options.end());
    auto here = split;
    here.insert(here.end(), {"-o", "here", GetParam().name});
    auto there = split;
    there.insert(there.end(), {"-o", "windows", GetParam().name});
    const auto linux = Kvx(here);
    ASSERT_EQ(linux.code, 0) << linux.err;
    const auto windowsSplit = WindowsKvx(there);
    ASSERT_EQ(windowsSplit.code, 0) << windowsSplit.err;
  }

  std::vector<char> source;
};

TEST_P(KvxAcrossHosts, BothHostsWriteTheSamePiecesScriptAndSidecar) {
  SplitOnBoth();
  const auto here = ContentsOf("here");
  const auto pieces = (GetParam().length + 999) / 1000;
  EXPECT_EQ(here.size(), pieces + 2) << "the pieces, a script and a sidecar";
  EXPECT_EQ(ContentsOf("windows"), here);
}

TEST_P(KvxAcrossHosts, EachHostJoinsTheOthersSetCheckingItsSidecar) {
  SplitOnBoth();
  const std::string first = std::string(GetParam().name) + "001.kVx";

  const auto windowsVerifies = WindowsKvx({"verify", "here/" + first});
  EXPECT_EQ(windowsVerifies.code, 0) << windowsVerifies.err;
  const auto windowsMerge = WindowsKvx({"merge", "-q", "-o", "from-here", "here/" + first});
  ASSERT_EQ(windowsMerge.code, 0) << windowsMerge.err;
  EXPECT_TRUE(Read("from-here") == source);

  const auto merge = Kvx({"merge", "-q", "-o", "from-windows", "windows/" + first});
  ASSERT_EQ(merge.code, 0) << merge.err;
  EXPECT_TRUE(Read("from-windows") == source);
}

// The recovery files too are the same bytes, their description and every block.
TEST_P(KvxAcrossHosts, BothHostsWriteTheSameRecoveryFiles) {
  SplitOnBoth({"--recovery", "40"});
  const auto written = ContentsOf("here");
  EXPECT_TRUE(written.contains(std::string(GetParam().name) + ".par2"));
  EXPECT_EQ(ContentsOf("windows"), written);
}

// The script that the Windows build wrote rebuilds the source under cmd, as the Linux build's
// does (whose scripts the engine's tests run so).
TEST_P(KvxAcrossHosts, TheWindowsBuildsScriptRebuildsTheSource) {
  SplitOnBoth();
  const auto script = modSplit_Merge::Strip_Ext(GetParam().name) + ".bat";
  std::filesystem::rename(PathOf(At("windows/" + script)), PathOf(At("windows/rebuild.bat")));

  const auto ran = windows->Cmd(At("windows/"), At("windows/rebuild.bat"));
  EXPECT_EQ(ran.status, 0) << ran.printed;
  EXPECT_TRUE(Read(std::string("windows/") + GetParam().name) == source) << ran.printed;
}

// Wine's cmd misreads names outside ASCII (the README says so); the kvx of both hosts do not.
INSTANTIATE_TEST_SUITE_P(Sources, KvxAcrossHosts,
                         ::testing::Values(HostCase{"ThreePieces", "movie.avi", 2500},
                                           HostCase{"OnePiece", "notes.txt", 1000},
                                           HostCase{"BlanksAndPercents", "100% sure (v2).dat",
                                                    4321}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(KvxTest, BothHostsWriteTheSameSetForANameOutsideAscii) {
  ASSERT_TRUE(windows != nullptr && windows->Ready());
  const std::string name = "ünï café.txt";
  const auto source = RandomBytes(2100, 4);
  Write(name, source);
  std::filesystem::create_directories(PathOf(At("here")));
  std::filesystem::create_directories(PathOf(At("windows")));

  ASSERT_EQ(Kvx({"split", "-q", "--checksum", "--batch", "-b", "1000", "-o", "here", name}).code,
            0);
  const auto split =
      windows->Program(folder.Path(), {KVX_WINDOWS_PATH, "split", "-q", "--checksum", "--batch",
                                       "-b", "1000", "-o", "windows", name});
  ASSERT_EQ(split.code, 0) << split.err;
  EXPECT_EQ(NamesIn("windows"), NamesIn("here"));
  for (const auto& file : NamesIn("here"))
    EXPECT_TRUE(Read("windows/" + file) == Read("here/" + file)) << file;
}

// Ctrl-C stops kvx.exe as it stops kvx: a merge that is copying removes its incomplete file and
// leaves the old merged file, and the program ends as Windows ends one stopped by Ctrl-C.
TEST_F(KvxTest, CtrlCStopsAMergeOfTheWindowsBuildWithNothingLeftBehind) {
  ASSERT_TRUE(windows != nullptr && windows->Ready());
  constexpr std::int64_t kHalf = std::int64_t{512} << 20;
  for (const char* name : {"set/big.img001.kVx", "set/big.img002.kVx"}) {
    std::filesystem::create_directories(At("set"));
    TempFolder::MakeSparse(At(name), kHalf);
  }
  const auto old = RandomBytes(1000, 4);
  Write("set/big.img", old);
  StartedProgram running(folder.Path(),
                         windows->Command({KVX_WINDOWS_PATH, "merge", "-q", "--force",
                                           "--delete-pieces", "set/big.img001.kVx"}));
  std::error_code gone;  // the file may go between the two looks
  ASSERT_TRUE(WaitUntil(
      [&] { return std::filesystem::file_size(At("set/big.img.incomplete"), gone) > 0 && !gone; }));

  ASSERT_TRUE(running.Interrupt(SIGINT));
  const auto outcome = running.Wait();

  // Wine hands this host the low byte of STATUS_CONTROL_C_EXIT (0xC000013A).
  EXPECT_EQ(outcome.code, 0x3A) << outcome.err;
  EXPECT_NE(outcome.err.find("User interrupt occurred"), std::string::npos) << outcome.err;
  EXPECT_EQ(NamesIn("set"),
            (std::vector<std::string>{"big.img", "big.img001.kVx", "big.img002.kVx"}));
  EXPECT_EQ(Read("set/big.img"), old);
}

}  // namespace
}  // namespace tovik::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tovik::test::windows = new tovik::test::Wine;  // owned by GoogleTest from here on
  ::testing::AddGlobalTestEnvironment(tovik::test::windows);
  return RUN_ALL_TESTS();
}
