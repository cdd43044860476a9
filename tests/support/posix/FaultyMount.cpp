// tovik-faultfs started as a child of the test, which it does not outlive: it is told to end
// (and so to unmount) when the test program ends, however it ends.

#include "posix/FaultyMount.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "Run.h"

namespace tovik::test {

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 30;
constexpr const char* kMarker = ".tovik-faultfs-mounted";

bool OnPath(const std::string& program) {
  std::istringstream folders(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// Starts `command`, its output going to the file `log`.
pid_t Start(std::vector<std::string> command, const std::string& log) {
  std::vector<char*> argv;
  argv.reserve(command.size() + 1);
  for (auto& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child > 0) return child;
  // SIGTERM ends the tool as fusermount3 -u does: it unmounts.
  if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(out, STDERR_FILENO);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

RequestCounts CountsIn(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("tovik-faultfs wrote no counts to " + path);
  RequestCounts counts;
  std::string name;
  std::int64_t count = 0;
  while (in >> name >> count) counts[name] = count;
  return counts;
}

FaultyMount::Availability Probe() {
  if (!fs::is_character_file("/dev/fuse")) return {false, "this machine has no /dev/fuse"};
  if (!OnPath("fusermount3")) return {false, "fusermount3 is missing (Debian's fuse3)"};
  if (std::string(FAULTFS_PATH).empty())
    return {false, "tovik-faultfs was not built: libfuse3 was not found"};
  if (!fs::exists(FAULTFS_PATH)) return {false, FAULTFS_PATH " is missing"};
  try {
    FaultyMount probe;
  } catch (const std::exception& error) {
    return {false, error.what()};
  }
  return {true, {}};
}

}  // namespace

const FaultyMount::Availability& FaultyMount::Available() {
  static const auto availability = Probe();
  return availability;
}

FaultyMount::FaultyMount(const std::vector<std::string>& options,
                         const std::map<std::string, std::vector<char>>& before)
    : backing_(folder_ / "backing/"),
      mount_(folder_ / "mount/"),
      counts_(folder_ / "counts.txt"),
      log_(folder_ / "tool.log") {
  fs::create_directory(backing_);
  fs::create_directory(mount_);
  for (const auto& [name, bytes] : before) TempFolder::Write(InBacking(name), bytes);
  TempFolder::Write(InBacking(kMarker), {});
  std::vector<std::string> command{FAULTFS_PATH, backing_, mount_, "--count", counts_};
  command.insert(command.end(), options.begin(), options.end());
  tool_ = Start(command, log_);
  if (!WaitUntil([this] { return Shows(kMarker) || Ended(); }, kSeconds) || tool_ < 0) {
    const auto said = Said();
    Stop();
    throw std::runtime_error("tovik-faultfs did not mount " + mount_ + ": " + said);
  }
  fs::remove(InBacking(kMarker));
}

FaultyMount::~FaultyMount() { Stop(); }

RequestCounts FaultyMount::Requests() const {
  if (tool_ < 0) throw std::logic_error("tovik-faultfs has ended: there are no more counts");
  fs::remove(counts_);
  ::kill(tool_, SIGUSR1);
  WaitUntil([this] { return fs::exists(counts_); }, kSeconds);
  return CountsIn(counts_);
}

RequestCounts FaultyMount::Unmount() {
  fs::remove(counts_);
  Stop();
  return CountsIn(counts_);
}

bool FaultyMount::Shows(const std::string& name) const {
  std::error_code unknown;
  return fs::exists(mount_ + name, unknown);
}

// Reaps the tool once it has ended.
bool FaultyMount::Ended() {
  if (tool_ < 0) return true;
  if (::waitpid(tool_, nullptr, WNOHANG) != tool_) return false;
  tool_ = -1;
  return true;
}

// A mount still in use (a file left open) is taken away once it is not; a tool that does not end
// when unmounted is killed, and what it left mounted taken away.
void FaultyMount::Stop() {
  if (tool_ < 0) return;
  if (RunProgram(folder_.Path(), {"fusermount3", "-u", mount_}).code != 0)
    RunProgram(folder_.Path(), {"fusermount3", "-u", "-z", mount_});
  if (WaitUntil([this] { return Ended(); }, kSeconds)) return;
  ::kill(tool_, SIGKILL);
  ::waitpid(tool_, nullptr, 0);
  tool_ = -1;
  RunProgram(folder_.Path(), {"fusermount3", "-u", "-z", mount_});
}

std::string FaultyMount::Said() const {
  std::ifstream in(log_);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace tovik::test
