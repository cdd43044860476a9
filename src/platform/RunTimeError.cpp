/*
 * Builds a failure's text from its number and optional detail, and keeps it as both what() and the
 * description.
 */
#include "RunTimeError.h"

namespace tovik {

std::string StandardText(int number) {
  switch (number) {
    case failure::kInvalidCall: return "Invalid procedure call or argument";
    case failure::kOverflow: return "Overflow";
    case failure::kDivisionByZero: return "Division by zero";
    case failure::kTypeMismatch: return "Type mismatch";
    case failure::kUserInterrupt: return "User interrupt occurred";
    case failure::kBadFileName: return "Bad file name or number";
    case failure::kFileNotFound: return "File not found";
    case failure::kDeviceIo: return "Device I/O error";
    case failure::kFileExists: return "File already exists";
    case failure::kBadRecordLength: return "Bad record length";
    case failure::kDiskFull: return "Disk full";
    case failure::kPermissionDenied: return "Permission denied";
    case failure::kPathFileAccess: return "Path/File access error";
    case failure::kPathNotFound: return "Path not found";
    // Any other number, 0 or negative included, gets this general text.
    default: return "Application-defined or object-defined error";
  }
}

namespace {
// 53 with "a.txt" gives "File not found: a.txt"; an empty detail adds no colon.
std::string Describe(int number, const std::string& detail) {
  std::string text = StandardText(number);
  if (!detail.empty()) text += ": " + detail;
  return text;
}
}  // namespace

// The base class is initialised before the members, so what() already returns the finished text
// when description_ copies it.
RunTimeError::RunTimeError(int number, const std::string& detail, std::string source)
    : std::runtime_error(Describe(number, detail)),
      number_(number),
      description_(what()),
      source_(std::move(source)) {}

}  // namespace tovik
