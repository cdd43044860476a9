#pragma once
// What differs between Windows and POSIX hosts when paths are joined, taken apart, compared and
// typed. Both rule sets are plain data, so the rules of either host can be tested on any host.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tovik {

struct Path_Rules {
  enum class Target { DriveLetter, Absolute };

  char joinSeparator;              // written between a folder and a name
  std::string_view separators;     // what separates folders when a path is taken apart
  std::string defaultTarget;       // the target folder before the user picks one, and after a
                                   // refused one: Windows "C:\", POSIX the user's home folder
  Target validTarget;              // what a typed target must begin with
  std::string invalidTargetText;   // refusal of a typed target ...
  std::string invalidTargetTitle;  // ... and its box's title
  bool foldsCase;                  // names that differ only in case ("A.TXT", "a.txt") are one,
                                   // and the host finds "a.KVX" under the name "a.kVx" itself
  bool windowsNames;               // a file's name must be one that Windows can hold

  static const Path_Rules& Windows();
  // The home folder in the default target is read once, as the rules are first asked for.
  static const Path_Rules& Posix();
  static const Path_Rules& Host();

  // The POSIX default target: `home` ($HOME) when it is an absolute path, else what `accountHome`
  // gives (the password database's home) when that is, with a trailing "/"; "/" when neither is.
  static std::string HomeTarget(std::string_view home,
                                const std::function<std::string()>& accountHome);

  // Windows: the first three characters are C:\ to Z:\ in any case; POSIX: it begins with "/".
  bool IsValidTarget(std::string_view typed) const;
  // `folder` followed by the join separator unless it already ends in one of `separators`.
  std::string WithSeparator(std::string folder) const;

  // How many characters of `path` are its root, the part that no name of it can be: POSIX "/";
  // Windows "C:\", "C:", "\", "\\server\share\" and either of the first and the last behind
  // "\\?\" (the UNC one as "\\?\UNC\server\share\"). 0 for a relative path.
  std::size_t RootLength(std::string_view path) const;
  // The last name of `path`, after its root and before a trailing separator ("" for a root).
  std::string_view LastName(std::string_view path) const;
  // True when the two names name one file in one folder.
  bool SameName(std::string_view a, std::string_view b) const;
  bool NameStartsWith(std::string_view name, std::string_view start) const;
  bool NameEndsWith(std::string_view name, std::string_view end) const;
  // True when a file may bear `name` on this host.
  bool CanHold(std::string_view name) const { return !windowsNames || WindowsCanHold(name); }

  // Whether Windows reads `name` as the name written: false for names holding * ? < > : | " \ /
  // or a control character, names ending in a full stop or a blank, device names (CON, PRN, AUX,
  // NUL, COM0 to COM9, LPT0 to LPT9, with any extension) and names that are not UTF-8. Scripts,
  // which run on Windows wherever they were written, hold only such names.
  static bool WindowsCanHold(std::string_view name);
  // An absolute Windows path in the form that reaches past 260 characters and means exactly what
  // is written: "\\?\C:\..." or "\\?\UNC\server\share\...", "/" read as "\", repeated separators
  // as one, "." and ".." resolved within the root, a trailing separator kept, a bare drive "C:"
  // read as its root. A path that begins "\\?\" already is given as it stands; "" for a path
  // without a drive or server, which only the process's current folder completes.
  static std::string ExtendedPath(std::string_view path);
};

// The length of the UTF-8 sequence at the start of `text` (1 for ASCII), or 0 when none starts
// there (a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF).
std::size_t Utf8_Sequence_Length(std::string_view text);

}  // namespace tovik
