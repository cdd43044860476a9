#pragma once
// What the program does before its first window: answer --help and --version without a display,
// tell the window system which desktop entry its windows belong to, and find the file the desktop
// opened it with.

#include <QStringList>
#include <optional>
#include <ostream>
#include <string>

namespace tovik {

// The one application id: the desktop entry's basename, the AppStream id, and the name by which
// a Wayland compositor matches the windows to that entry and its icon.
inline constexpr const char* kApplicationId = "org.example.tovik.Splitter";

// Prints the help or the version to `out` when the arguments ask for one, and returns the exit
// status; nothing when the windows should start. Qt's own options are left to QApplication.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out);

// Names the running application after its desktop entry; needs the QGuiApplication.
void IdentifyApplication();

// The file to open, from the arguments that QApplication left once it took its own (-platform,
// -style, ...), the program's name first: the first of the others, as a full path in the host's
// spelling ("\\" on Windows), as the file dialog gives it; nothing when there is none.
std::optional<std::string> FileToOpen(const QStringList& arguments);

}  // namespace tovik
