// kvx's bash completion, run by bash as it completes a command line: the words offered for the
// line typed so far, in a folder with a piece set, another file and a folder.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "KvxFixture.h"

namespace tovik::test {
namespace {

// Checks the words that kvx's completion offers by running it in a real bash, with no terminal
// involved. Each case's line is spliced into a short script that sources the completion, sets the
// variables bash would set, calls the function and prints what it left; the test then compares
// that with the case's list. SetUp fills the folder the script runs in, and the file names
// expected come from there, so a file added to it changes the lists of several cases. The words
// are sorted by byte before the comparison, so each expected list has to stand in that order too.
struct CompletionCase {
  const char* label;
  const char* line;  // the words typed, the last one being completed ("" for a new word)
  std::vector<std::string> offered;
};

std::ostream& operator<<(std::ostream& out, const CompletionCase& c) { return out << c.label; }

class KvxCompletion : public KvxTest, public ::testing::WithParamInterface<CompletionCase> {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and GoogleTest then leaves out the test body as well.
    if (!HasPeerTools()) GTEST_SKIP() << "no bash on this host";
    Write("movie.avi", RandomBytes(10));
    Write("movie.avi001.kVx", RandomBytes(10));
    Write("movie.avi002.kVx", RandomBytes(10));
    // The extension in capitals must be offered beside the other two, so a match that minds the
    // case of letters fails.
    Write("movie.avi003.KVX", RandomBytes(10));
    Write("notes.txt", RandomBytes(10));
    // Pieces named by a bare number: merge, list and verify take them, repair does not. The
    // four-digit one shows that the number may be longer than three digits.
    Write("movie.mkv.001", RandomBytes(10));
    Write("movie.mkv.1000", RandomBytes(10));
    std::filesystem::create_directories(At("sub"));
  }

  // Sorted, one per line, as the completion function leaves them in COMPREPLY.
  std::vector<std::string> Offered(const std::string& line) const {
    // The line goes in unquoted, so bash itself splits it into words and '' becomes an empty last
    // word. COMP_CWORD is the index of that last word: "kvx merge ''" makes three words and the
    // index 2.
    const std::string script = "source '" KVX_COMPLETION "'; COMP_WORDS=(" + line +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kvx; "
                               "printf '%s\\n' \"${COMPREPLY[@]}\"";
    const auto outcome = RunProgram(folder.Path(), {"bash", "-c", script});
    EXPECT_EQ(outcome.code, 0) << outcome.err;
    std::vector<std::string> words;
    std::istringstream lines(outcome.out);
    // With an empty COMPREPLY printf still prints one bare newline, so blank lines are dropped and
    // no offer gives an empty list.
    for (std::string word; std::getline(lines, word);)
      if (!word.empty()) words.push_back(word);
    std::sort(words.begin(), words.end());
    return words;
  }
};

TEST_P(KvxCompletion, OffersTheWordsThatFit) {
  EXPECT_EQ(Offered(GetParam().line), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, KvxCompletion,
    ::testing::Values(
        CompletionCase{"Commands",
                       "kvx ''",
                       {"--help", "--version", "list", "merge", "repair", "split", "verify"}},
        CompletionCase{"CommandFromItsStart", "kvx me", {"merge"}},
        CompletionCase{"MergeOffersPiecesOfEitherRuleAndFolders",
                       "kvx merge ''",
                       {"movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.KVX", "movie.mkv.001",
                        "movie.mkv.1000", "sub"}},
        CompletionCase{"ListOffersPiecesOfAName",
                       "kvx list movie.a",
                       {"movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.KVX"}},
        CompletionCase{"SplitOffersEveryFile",
                       "kvx split -q ''",
                       {"movie.avi", "movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.KVX",
                        "movie.mkv.001", "movie.mkv.1000", "notes.txt", "sub"}},
        CompletionCase{"SplitOptions", "kvx split --d", {"--delete-source"}},
        CompletionCase{"SplitOfStandardInputOptions", "kvx split --n", {"--name", "--number"}},
        CompletionCase{"JsonOfVerify", "kvx verify --j", {"--json"}},
        CompletionCase{"RecoveryOptions",
                       "kvx split --rec",
                       {"--recovery", "--recovery-block", "--recovery-pieces"}},
        CompletionCase{"RepairOffersKvxPiecesAlone",
                       "kvx repair mo",
                       {"movie.avi001.kVx", "movie.avi002.kVx", "movie.avi003.KVX"}},
        CompletionCase{"MergeOptions",
                       "kvx merge --",
                       {"--delete-pieces", "--force", "--help", "--json", "--no-checksum",
                        "--output", "--quiet"}},
        CompletionCase{
            "VerifyOffersPiecesOfAName", "kvx verify movie.m", {"movie.mkv.001", "movie.mkv.1000"}},
        CompletionCase{"SplitTargetIsAFolder", "kvx split -o ''", {"sub"}},
        CompletionCase{"SizesAfterBytes", "kvx split --bytes 14", {"1420K"}}),
    [](const auto& test) { return std::string(test.param.label); });

}  // namespace
}  // namespace tovik::test
