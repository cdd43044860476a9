#pragma once
// What differs between Windows and POSIX hosts when paths are joined and typed targets tested.
// Both rule sets are plain data, so the rules of either host can be tested on any host.

#include <string>
#include <string_view>

namespace tovik {

struct Path_Rules {
  enum class Target { DriveLetter, Absolute };

  char joinSeparator;              // written between a folder and a name
  std::string_view separators;     // what separates folders when a path is taken apart
  std::string defaultTarget;       // the target folder before the user picks one
  Target validTarget;              // what a typed target must begin with
  std::string invalidTargetText;   // refusal of a typed target ...
  std::string invalidTargetTitle;  // ... and its box's title
  bool namesIgnoreCase;            // the host finds "a.KVX" under the name "a.kVx" itself

  static const Path_Rules& Windows();
  static const Path_Rules& Posix();
  static const Path_Rules& Host();

  // Windows: the first three characters are C:\ to Z:\ in any case; POSIX: it begins with "/".
  bool IsValidTarget(std::string_view typed) const;
  // `folder` followed by the join separator unless it already ends in one of `separators`.
  std::string WithSeparator(std::string folder) const;
};

}  // namespace tovik
