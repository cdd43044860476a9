/*
 * Pins the classic run-time error numbers, their texts and the way an error builds its description
 * from them. The table test takes each constant through an error raised without a detail, and the
 * single tests then add a path and another source.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>

#include "RunTimeError.h"

namespace tovik {
namespace {

struct NumberCase {
  int constant;  // the named constant the code throws with
  int number;    // the classic run time's number, which a failure raised with it carries
  const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.number << " \"" << c.text << '"'; }

class StandardTextTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(StandardTextTest, EachNumberHasItsClassicText) {
  const auto& [constant, number, text] = GetParam();
  EXPECT_EQ(StandardText(number), text);

  const RunTimeError error(constant);
  // The error is built from the constant but compared with the number written out in the row, so a
  // constant whose value changes fails here.
  EXPECT_EQ(error.Number(), number);
  EXPECT_EQ(error.Description(), text) << "without a detail the description is the text alone";
  // what() returns a C string, so its characters have to be compared; EXPECT_EQ would compare
  // addresses.
  EXPECT_STREQ(error.what(), text);
  EXPECT_EQ(error.Source(), "Tovik_Splitter");
}

INSTANTIATE_TEST_SUITE_P(
    ClassicNumbers, StandardTextTest,
    ::testing::Values(NumberCase{failure::kInvalidCall, 5, "Invalid procedure call or argument"},
                      NumberCase{failure::kOverflow, 6, "Overflow"},
                      NumberCase{failure::kDivisionByZero, 11, "Division by zero"},
                      NumberCase{failure::kTypeMismatch, 13, "Type mismatch"},
                      NumberCase{failure::kUserInterrupt, 18, "User interrupt occurred"},
                      NumberCase{failure::kBadFileName, 52, "Bad file name or number"},
                      NumberCase{failure::kFileNotFound, 53, "File not found"},
                      NumberCase{failure::kDeviceIo, 57, "Device I/O error"},
                      NumberCase{failure::kFileExists, 58, "File already exists"},
                      NumberCase{failure::kBadRecordLength, 59, "Bad record length"},
                      NumberCase{failure::kDiskFull, 61, "Disk full"},
                      NumberCase{failure::kPermissionDenied, 70, "Permission denied"},
                      NumberCase{failure::kPathFileAccess, 75, "Path/File access error"},
                      NumberCase{failure::kPathNotFound, 76, "Path not found"}));

TEST(RunTimeErrorTest, TheDescriptionEndsWithThePathConcerned) {
  const RunTimeError error(failure::kPathNotFound, "/data/Out/movie.avi001.kVx");

  EXPECT_EQ(error.Number(), 76);
  // The detail follows the standard text after a colon and a blank.
  EXPECT_EQ(error.Description(), "Path not found: /data/Out/movie.avi001.kVx");
  EXPECT_EQ(error.Source(), "Tovik_Splitter");
}

TEST(RunTimeErrorTest, AnotherSourceIsKeptAndTheFailureIsAStandardException) {
  try {
    // The empty detail is needed to reach the source argument and must add no colon to the
    // description.
    throw RunTimeError(failure::kInvalidCall, "", "modSplit_Merge");
  } catch (const std::runtime_error& caught) {
    // Handlers that know only the standard exceptions still show the description.
    EXPECT_STREQ(caught.what(), "Invalid procedure call or argument");
    // Catching by reference keeps the whole object, so the cast can still reach Source(), which
    // std::runtime_error does not have.
    const auto* error = dynamic_cast<const RunTimeError*>(&caught);
    // ASSERT_NE leaves the test at once on failure, so the lines below do not use a null pointer.
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->Source(), "modSplit_Merge");
    EXPECT_EQ(error->Description(), "Invalid procedure call or argument");
  }
}

}  // namespace
}  // namespace tovik
