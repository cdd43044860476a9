#include "Path_Rules.h"

#include <cctype>

namespace tovik {

const Path_Rules& Path_Rules::Windows() {
  static const Path_Rules rules{'\\',
                                "\\/",
                                "C:\\",
                                Target::DriveLetter,
                                "Invalid drive letter! Default C: drive will use here",
                                "Invalid drive!",
                                true};
  return rules;
}

const Path_Rules& Path_Rules::Posix() {
  static const Path_Rules rules{'/',
                                "/",
                                "/",
                                Target::Absolute,
                                "Invalid folder! Default / folder will use here",
                                "Invalid folder!",
                                false};
  return rules;
}

const Path_Rules& Path_Rules::Host() {
#ifdef _WIN32
  return Windows();
#else
  return Posix();
#endif
}

bool Path_Rules::IsValidTarget(std::string_view typed) const {
  if (validTarget == Target::Absolute) return typed.starts_with('/');
  if (typed.size() < 3) return false;
  // A and B are diskette drives, never a target.
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(typed[0])));
  return drive >= 'C' && drive <= 'Z' && typed[1] == ':' && typed[2] == '\\';
}

std::string Path_Rules::WithSeparator(std::string folder) const {
  if (folder.empty() || separators.find(folder.back()) == std::string_view::npos)
    folder += joinSeparator;
  return folder;
}

}  // namespace tovik
