#pragma once
// The one run-time failure of the program: a number and standard text of the classic BASIC run
// time, and the source that raised it. Every layer throws it; the handlers that trap failures
// report its source and description.

#include <stdexcept>
#include <string>

namespace tovik {

// Source of every failure raised by the program's own operations.
inline constexpr const char* kProgramSource = "Tovik_Splitter";

namespace failure {
inline constexpr int kInvalidCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kDivisionByZero = 11;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kUserInterrupt = 18;
inline constexpr int kBadFileName = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIo = 57;
inline constexpr int kFileExists = 58;
inline constexpr int kBadRecordLength = 59;
inline constexpr int kDiskFull = 61;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace failure

// The run time's standard text for `number`, e.g. "Path not found" for 76.
std::string StandardText(int number);

class RunTimeError : public std::runtime_error {
 public:
  // The description is the standard text of `number`, followed by ": " and `detail` when given
  // (usually the path concerned, so that the user sees which file failed).
  explicit RunTimeError(int number, const std::string& detail = {},
                        std::string source = kProgramSource);

  int Number() const noexcept { return number_; }
  const std::string& Description() const noexcept { return description_; }
  const std::string& Source() const noexcept { return source_; }

 private:
  int number_;
  std::string description_;
  std::string source_;
};

}  // namespace tovik
