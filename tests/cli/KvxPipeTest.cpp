// kvx at either end of a pipe: split - cuts what a pipe brings into the pieces a split of the file
// writes, merge -o - writes the joined bytes into one; and --json, whose lines a strict parser
// (Python's json) reads.

#include <csignal>
#include <string>
#include <vector>

#include "KvxFixture.h"
#include "SidecarSet.h"

namespace tovik::test {
namespace {

class KvxPipe : public KvxTest {
 protected:
  void SetUp() override {
    if (!HasPeerTools()) GTEST_SKIP() << "no sh, bash and par2 on this host";
    source = RandomBytes(100'000, 21);
    Write("src.bin", source);
  }
  // `command` run by `shell`, with $KVX the kvx under test.
  Outcome Shell(const std::string& command, const std::string& shell = "sh") const {
    return RunProgram(folder.Path(), {shell, "-c", "KVX='" KVX_PATH "'; " + command});
  }
  std::vector<char> Joined(const std::string& relative) const {
    std::vector<char> bytes;
    for (const auto& name : NamesIn(relative)) {
      if (!name.ends_with(".kVx")) continue;
      const auto part = Read(std::string(relative).append("/").append(name));
      bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
  }
  std::vector<char> source;
};

TEST_F(KvxPipe, SplitOfAPipeWritesWhatASplitOfTheFileWrites) {
  std::filesystem::create_directories(At("file"));
  std::filesystem::create_directories(At("pipe"));
  ASSERT_EQ(
      Kvx({"split", "-q", "-b", "30000", "--checksum", "--batch", "-o", "file", "src.bin"}).code,
      0);
  const auto piped =
      Shell("cat src.bin | \"$KVX\" split -q - --name src.bin -b 30000 --checksum --batch -o pipe");
  ASSERT_EQ(piped.code, 0) << piped.err;
  ASSERT_EQ(NamesIn("pipe"), NamesIn("file"));
  for (const auto& name : NamesIn("file")) EXPECT_EQ(Read("pipe/" + name), Read("file/" + name));
  const auto checked = Shell("cd pipe && sha256sum -c --quiet --ignore-missing src.bin.sha256");
  EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
}

TEST_F(KvxPipe, SplitOfAPipeReadsItsPiecesBackForTheRecoveryFiles) {
  const auto piped =
      Shell("cat src.bin | \"$KVX\" split -q - --name src.bin -b 30000 --recovery 50 -o .");
  ASSERT_EQ(piped.code, 0) << piped.err;
  EXPECT_TRUE(Exists("src.bin.par2"));
  const auto verified = Shell("par2 verify -q -q src.bin.par2");
  EXPECT_EQ(verified.code, 0) << verified.out << verified.err;
  EXPECT_EQ(Joined("."), source);
}

TEST_F(KvxPipe, APipeThatEndsIsTheWholeSourceWhateverItsWriterSays) {
  struct Case {
    const char* label;
    const char* shell;
    const char* prefix;
    int code;  // of the pipeline
  };
  // The writer fails after 60000 bytes: kvx sees the pipe end there, cannot tell a failure from
  // an end, and splits what arrived; only the shell knows the writer's status (pipefail).
  for (const auto& c :
       {Case{"Plain", "sh", "", 0}, Case{"Pipefail", "bash", "set -o pipefail; ", 3}}) {
    std::filesystem::remove_all(At("out"));
    std::filesystem::create_directories(At("out"));
    const auto piped = Shell(
        std::string(c.prefix) +
            "{ head -c 60000 src.bin; exit 3; } | \"$KVX\" split -q - --name x -b 25000 -o out",
        c.shell);
    EXPECT_EQ(piped.code, c.code) << c.label << piped.err;
    EXPECT_EQ(NamesIn("out"), (std::vector<std::string>{"x001.kVx", "x002.kVx", "x003.kVx"}))
        << c.label;
    EXPECT_EQ(Joined("out"), std::vector<char>(source.begin(), source.begin() + 60000)) << c.label;
  }
}

TEST_F(KvxPipe, SplitStoppedWhileItWaitsForThePipeLeavesNoPiece) {
  if (!MakePipe(At("fifo"))) GTEST_SKIP() << "no named pipes on this host";
  std::filesystem::create_directories(At("out"));
  // The writer stops after 100000 bytes and keeps the pipe open: kvx has written three pieces and
  // waits for the rest of the fourth.
  StartedProgram running(
      folder.Path(),
      {"sh", "-c",
       "{ head -c 100000 src.bin; exec sleep 30; } > fifo 2>/dev/null & exec '" KVX_PATH
       "' split -q - --name x -b 30000 -o out < fifo"});
  ASSERT_TRUE(WaitUntil([&] {
    return Exists("out/x003.kVx") &&
           std::filesystem::file_size(PathOf(At("out/x003.kVx"))) == 30000;
  }));
  ASSERT_TRUE(running.Interrupt(SIGINT));
  const auto stopped = running.Wait();
  EXPECT_EQ(stopped.code, InterruptedStatus(SIGINT)) << stopped.err;
  EXPECT_TRUE(NamesIn("out").empty());
}

TEST_F(KvxPipe, SplitOfAPipeRefusesWhatItCannotSplitAndLeavesNoPiece) {
  struct Case {
    const char* label;
    const char* command;
    int code;
    const char* said;
  };
  const Case cases[] = {
      {"Empty", ": | \"$KVX\" split - --name x -o .", 1, "held no byte"},
      {"MoreThan999Pieces", "head -c 1000 src.bin | \"$KVX\" split -q - --name x -b 1 -o .", 1,
       "more than 999 pieces"},
      {"NoName", "cat src.bin | \"$KVX\" split -", 2, "--name"},
      {"NameIsAPath", "cat src.bin | \"$KVX\" split - --name sub/x", 2, "not a path"},
      {"Count", "cat src.bin | \"$KVX\" split - --name x -n 3", 2, "-n"},
      {"DeleteSource", "cat src.bin | \"$KVX\" split - --name x --delete-source", 2,
       "--delete-source"},
      {"BlockLargerThanAPiece",
       "cat src.bin | \"$KVX\" split - --name x -b 1000 --recovery 10 --recovery-block 2000", 2,
       "recovery block"},
  };
  for (const auto& c : cases) {
    const auto before = Everything();
    const auto piped = Shell(c.command);
    EXPECT_EQ(piped.code, c.code) << c.label << piped.err;
    EXPECT_NE(piped.err.find(c.said), std::string::npos) << c.label << piped.err;
    EXPECT_EQ(Everything(), before) << c.label;
  }
}

TEST_F(KvxPipe, MergeWritesTheJoinedBytesIntoAPipe) {
  ASSERT_EQ(Kvx({"split", "-q", "-b", "30000", "src.bin"}).code, 0);
  std::filesystem::remove(At("src.bin"));
  const auto merged = Shell("\"$KVX\" merge -q -o - src.bin002.kVx | cat > joined");
  ASSERT_EQ(merged.code, 0) << merged.err;
  EXPECT_EQ(Read("joined"), source);
  EXPECT_FALSE(Exists("src.bin"));
  EXPECT_FALSE(Exists("src.bin.incomplete"));
}

TEST_F(KvxPipe, MergeOntoAPipeChecksTheSetBeforeAByteGoesOut) {
  ASSERT_EQ(Kvx({"split", "-q", "-b", "30000", "src.bin"}).code, 0);
  std::filesystem::remove(At("src.bin002.kVx"));
  const auto merged =
      Shell("set -o pipefail; \"$KVX\" merge -q -o - src.bin001.kVx | cat > joined", "bash");
  EXPECT_EQ(merged.code, 1);
  EXPECT_NE(merged.err.find(At("src.bin002.kVx")), std::string::npos) << merged.err;
  EXPECT_TRUE(Read("joined").empty());
}

TEST_F(KvxPipe, MergeOntoAPipeEndsInAFailureWhenAPieceDiffersOnTheWay) {
  std::filesystem::create_directories(At("set"));
  const auto whole = WriteSetWithSidecar(At("set/"));
  SetDamages()[0].apply(At("set/"));  // a flipped byte in piece 002
  const auto merged =
      Shell("set -o pipefail; \"$KVX\" merge -q -o - set/movie.avi001.kVx | cat > joined", "bash");
  EXPECT_EQ(merged.code, 1);
  EXPECT_NE(merged.err.find(At("set/movie.avi002.kVx")), std::string::npos) << merged.err;
  // What went out cannot be taken back; the failure says it is not the file.
  EXPECT_NE(Read("joined"), whole);
}

TEST_F(KvxPipe, MergeOntoAPipeRefusesWhatItCannotDoThere) {
  ASSERT_EQ(Kvx({"split", "-q", "-b", "30000", "src.bin"}).code, 0);
  for (const auto* option : {"--delete-pieces", "--json"}) {
    const auto before = Everything();
    const auto merged = Kvx({"merge", "-o", "-", option, "src.bin001.kVx"});
    EXPECT_EQ(merged.code, 2) << option;
    EXPECT_EQ(merged.out, "") << option;
    EXPECT_EQ(Everything(), before) << option;
  }
}

// kvx's stdout read by Python's json, line by line: each line an object with an event; progress
// lines of whole numbers, the result the last line. Prints the result's ok, code, the count of
// files written and the message, one a line.
constexpr const char* kJsonCheck = R"(
import json, sys
lines = open(sys.argv[1], encoding='utf-8').read().split('\n')
assert lines.pop() == '', 'the output ends in a line feed'
events = [json.loads(line) for line in lines]
for event in events[:-1]:
    assert event['event'] == 'progress', event
    assert all(type(event[key]) is int for key in ('bytes', 'piece')), event
    assert event['total'] is None or event['bytes'] <= event['total'], event
result = events[-1]
assert result['event'] == 'result', result
assert set(result) == {'event', 'ok', 'code', 'written', 'lines', 'messages', 'message'}, result
assert result['ok'] == (result['code'] == 0), result
print(result['ok'], result['code'], len(result['written']), result['message'], sep='\n')
print('\n'.join(result['written'] + result['lines']))
)";

class KvxJson : public KvxPipe {
 protected:
  // The result of kvx with `arguments`, as kJsonCheck prints it from its stdout.
  std::string Checked(const std::vector<std::string>& arguments) const {
    const auto ran = Kvx(arguments);
    EXPECT_EQ(ran.err, "") << arguments[0];
    Write("json.out", std::vector<char>(ran.out.begin(), ran.out.end()));
    const auto check = RunProgram(folder.Path(), {"python3", "-c", kJsonCheck, "json.out"});
    EXPECT_EQ(check.code, 0) << arguments[0] << "\n" << check.err << ran.out;
    return check.out;
  }
};

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

TEST_F(KvxJson, EveryCommandPrintsJsonLinesEndingInItsResult) {
  // A name that needs every escape: quotes, a backslash, control characters, UTF-8 and a byte
  // that is no UTF-8, which the result gives as U+FFFD.
  const std::string name = "we\"ird\\ \x01\t\xc3\xbc\xff.bin";
  Write(name, RandomBytes(5'000'000, 22));
  const auto split = Checked({"split", "--json", "--checksum", "-b", "1M", name});
  EXPECT_TRUE(StartsWith(split, "True\n0\n6\n\n")) << split;
  EXPECT_NE(split.find("we\"ird\\ \x01\t\xc3\xbc\xef\xbf\xbd.bin005.kVx"), std::string::npos)
      << split;
  const auto piece = name + "001.kVx";
  EXPECT_TRUE(StartsWith(Checked({"verify", "--json", piece}), "True\n0\n0\n\nwhole: "));
  EXPECT_TRUE(StartsWith(Checked({"merge", "--json", "--force", piece}), "True\n0\n1\n\n/"));
  EXPECT_TRUE(StartsWith(Checked({"repair", "--json", piece}), "False\n1\n0\nno recovery file"));
  EXPECT_EQ(Checked({"merge", "--json", "missing001.kVx"}),
            "False\n1\n0\nno such piece: 'missing001.kVx'\n\n");
}

TEST_F(KvxJson, AFailedMergeSaysWhyInItsResult) {
  std::filesystem::create_directories(At("set"));
  WriteSetWithSidecar(At("set/"));
  SetDamages()[0].apply(At("set/"));
  const auto result = Checked({"merge", "--json", "set/movie.avi001.kVx"});
  EXPECT_TRUE(StartsWith(result, "False\n1\n0\nMerging progress error encounter at: ")) << result;
  EXPECT_NE(result.find(At("set/movie.avi002.kVx")), std::string::npos) << result;
}

}  // namespace
}  // namespace tovik::test
