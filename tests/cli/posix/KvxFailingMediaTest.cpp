// kvx on a disk that fails, mounted for the test: a bad sector in a piece or in the source, a
// write the disk refuses when it writes it back. Each operation stops naming the file that failed
// and how, removes what it wrote, and leaves every other file as it was.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "KvxFixture.h"
#include "posix/FaultyMount.h"

namespace tovik::test {
namespace {

constexpr std::size_t kPiece = 4096;

struct MediaCase {
  const char* label;
  std::vector<std::string> faults;   // of tovik-faultfs
  std::vector<std::string> command;  // kvx's, in the mount
  const char* says;                  // on stderr, after the mount's path
  std::vector<std::string> left;     // the files in the mount afterwards
};

std::ostream& operator<<(std::ostream& out, const MediaCase& c) { return out << c.label; }

// Six pieces of movie.avi, or the source itself where the case splits it.
std::map<std::string, std::vector<char>> Set() {
  std::map<std::string, std::vector<char>> files;
  const auto source = RandomBytes(6 * kPiece - 100, 5);
  for (std::size_t number = 1; number <= 6; ++number) {
    const auto from = source.begin() + static_cast<std::ptrdiff_t>((number - 1) * kPiece);
    const auto to =
        source.begin() + static_cast<std::ptrdiff_t>(std::min(number * kPiece, source.size()));
    files["movie.avi00" + std::to_string(number) + ".kVx"] = {from, to};
  }
  return files;
}

const std::vector<std::string> kPieces = {"movie.avi001.kVx", "movie.avi002.kVx",
                                          "movie.avi003.kVx", "movie.avi004.kVx",
                                          "movie.avi005.kVx", "movie.avi006.kVx"};

class KvxOnFailingMedia : public KvxTest, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(KvxOnFailingMedia, StopsNamingTheFileAndLeavesTheOthersAsTheyWere) {
  const auto& availability = FaultyMount::Available();
  if (!availability.available) GTEST_SKIP() << availability.reason;
  const auto& c = GetParam();
  auto before = Set();
  const bool splits = c.command.front() == "split";
  if (splits) before = {{"movie.avi", RandomBytes(6 * kPiece - 100, 5)}};
  FaultyMount mount(c.faults, before);

  auto command = c.command;
  if (splits) command.insert(command.end(), {"-o", mount.Path()});
  command.push_back(mount / (splits ? "movie.avi" : "movie.avi003.kVx"));
  const auto outcome = Kvx(command);

  EXPECT_EQ(outcome.code, 1) << outcome.err;
  EXPECT_NE(outcome.err.find(mount.Path() + c.says), std::string::npos) << outcome.err;
  EXPECT_EQ(SortedNames(mount.InBacking("")), c.left);
  for (const auto& [name, bytes] : before)
    EXPECT_EQ(TempFolder::Read(mount.InBacking(name)), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, KvxOnFailingMedia,
    ::testing::Values(MediaCase{"ABadSectorInAPieceDuringAMerge",
                                {"--eio-read", "movie.avi005.kVx:100:200"},
                                {"merge", "-q"},
                                "movie.avi005.kVx could not be read",
                                kPieces},
                      MediaCase{"ABadSectorInAPieceDuringAMergeThatDeletesThem",
                                {"--eio-read", "movie.avi005.kVx:0:10"},
                                {"merge", "-q", "--delete-pieces"},
                                "movie.avi005.kVx could not be read",
                                kPieces},
                      MediaCase{"AMergedFileTheDiskCannotFlush",
                                {"--eio-fsync", "movie.avi.incomplete"},
                                {"merge", "-q", "--delete-pieces"},
                                "movie.avi.incomplete could not be flushed to the disk",
                                kPieces},
                      MediaCase{"AFullDiskDuringAMerge",
                                {"--enospc-after", std::to_string(8 * kPiece)},
                                {"merge", "-q", "--delete-pieces"},
                                "movie.avi.incomplete could not be written",
                                kPieces},
                      MediaCase{"ABadSectorInTheSourceDuringASplit",
                                {"--eio-read", "movie.avi:9000:9100"},
                                {"split", "-q", "-b", "4K", "--delete-source"},
                                "movie.avi could not be read",
                                {"movie.avi"}},
                      MediaCase{"APieceTheDiskCannotFlush",
                                {"--eio-fsync", "movie.avi002.kVx"},
                                {"split", "-q", "-b", "4K", "--delete-source"},
                                "movie.avi002.kVx could not be flushed to the disk",
                                {"movie.avi"}}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace tovik::test
