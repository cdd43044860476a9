/*
 * Builds the program's options from its command line with CLI11, then tells by name and byte
 * position whether a request meets one of the faults asked for. ReadCommandLine lets Define tie
 * each option to a field, and parsing fills the fields. Byte ranges go through a callback that
 * checks each text before it joins its list. Touches and Names only read those lists, so they need
 * a finished parse.
 */
#include "Options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>

namespace tovik::faultfs {

namespace {

// The whole text must be one number: from_chars stops at the first character that does not fit, so
// "12k" leaves `at` short of the end. Empty or overflowing text sets `error`, and a minus sign
// parses but is refused as below 0.
std::int64_t ByteNumber(std::string_view text, const std::string& whole) {
  std::int64_t number = -1;
  const auto* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || at != end || number < 0)
    throw CLI::ValidationError(whole + ": FROM and TO are byte positions, from 0");
  return number;
}

// NAME:FROM:TO; the name may hold colons of its own, the two numbers cannot.
Range RangeOf(const std::string& text) {
  const auto second = text.rfind(':');
  // Searching from the right keeps colons in the name: "a:b:0:512" splits at 5 and 3, giving
  // "a:b", 0 and 512. With the last colon at 0, `second - 1` would wrap round and search the whole
  // text.
  const auto first =
      second == std::string::npos || second == 0 ? std::string::npos : text.rfind(':', second - 1);
  if (first == std::string::npos || first == 0)
    throw CLI::ValidationError(text + ": expected NAME:FROM:TO");
  const std::string_view view(text);
  Range range{text.substr(0, first), ByteNumber(view.substr(first + 1, second - first - 1), text),
              ByteNumber(view.substr(second + 1), text)};
  // An empty range is refused because Touches would still match it: 5:5 against bytes 0 to 9 gives
  // 0 < 5 and 10 > 5.
  if (range.from >= range.to) throw CLI::ValidationError(text + ": FROM must lie below TO");
  return range;
}

// The callback runs during parse and holds `ranges` by reference, so the list must outlive it.
// Each flag takes one value, or a BACKING that follows would be swallowed as another range.
void AddRanges(CLI::App& app, const std::string& name, std::vector<Range>& ranges,
               const std::string& help) {
  app.add_option_function<std::vector<std::string>>(
         name,
         [&ranges](const std::vector<std::string>& texts) {
           for (const auto& text : texts) ranges.push_back(RangeOf(text));
         },
         help)
      ->type_name("NAME:FROM:TO")
      ->allow_extra_args(false);
}

void Define(CLI::App& app, Options& options) {
  app.add_option("BACKING", options.backing, "the folder whose files the mount shows")
      ->required()
      ->check(CLI::ExistingDirectory);
  app.add_option("MOUNTPOINT", options.mountpoint, "the empty folder to mount on")
      ->required()
      ->check(CLI::ExistingDirectory);
  AddRanges(app, "--eio-read", options.readErrors,
            "reads of file NAME that touch bytes FROM to TO-1 fail with EIO (repeatable)");
  AddRanges(app, "--eio-write", options.writeErrors,
            "writes to file NAME that touch bytes FROM to TO-1 fail with EIO (repeatable)");
  app.add_option("--eio-fsync", options.fsyncErrors,
                 "fsync and fdatasync of file or folder NAME fail with EIO (repeatable)")
      ->type_name("NAME")
      ->allow_extra_args(false);
  app.add_option("--eio-close", options.closeErrors,
                 "every close of file NAME fails with EIO (repeatable)")
      ->type_name("NAME")
      ->allow_extra_args(false);
  // Left out, this stays empty and sets no limit; 0 is a real size, a disk without room.
  app.add_option("--enospc-after", options.diskSize,
                 "the mount is a disk of BYTES bytes: writes that would make its files' lengths "
                 "add up to more fail with ENOSPC")
      ->type_name("BYTES")
      ->check(CLI::NonNegativeNumber);
  app.add_option_function<std::int64_t>(
         "--delay-lookup",
         [&options](std::int64_t ms) { options.lookupDelay = std::chrono::milliseconds(ms); },
         "every lookup of a name waits MS milliseconds before it is answered")
      ->type_name("MS")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--count", options.countFile,
                 "the count of each request, written to FILE at unmount and on SIGUSR1")
      ->type_name("FILE");
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char** argv, Options& options) {
  CLI::App app(
      "Mounts BACKING on MOUNTPOINT: every file and folder of BACKING as it is, with the faults "
      "and delays asked for. Runs until unmounted (fusermount3 -u MOUNTPOINT).",
      "tovik-faultfs");
  Define(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error);
  }
  return std::nullopt;
}

bool Touches(const std::vector<Range>& ranges, std::string_view name, std::int64_t offset,
             std::int64_t count) {
  // Both ranges exclude their end: for 100:200, 50 bytes at 50 end at 100 and miss, while 51
  // touch. Without the count test, an empty read at 150 would match.
  return count > 0 && std::any_of(ranges.begin(), ranges.end(), [&](const Range& range) {
           return range.name == name && offset < range.to && offset + count > range.from;
         });
}

bool Names(const std::vector<std::string>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace tovik::faultfs
