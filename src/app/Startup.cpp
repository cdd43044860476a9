/*
 * Reads the arguments at two stages: the raw argv is scanned before any application object exists,
 * and the file is looked up later in the list Qt has left.
 */
#include "Startup.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <string_view>

#include "VersionNotice.h"

namespace tovik {

std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out) {
  // The first match wins, wherever it stands: "movie.avi --version --help" prints the version.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "-h" || argument == "--help") {
      out << "Usage: tovik-splitter [OPTION]... [FILE]\n"
             "Cut a large file into numbered pieces NAME001.kVx ... of a chosen size, and join\n"
             "them back byte for byte, in a window.\n"
             "\n"
             "With FILE, the main window opens for it: a piece in merge mode, any other file in\n"
             "split mode.\n"
             "\n"
             "  -h, --help     display this help and exit\n"
             "      --version  output version information and exit\n"
             "\n"
             "Other options are Qt's own, such as -platform NAME or -style NAME. The command\n"
             "kvx does the same work from a terminal.\n";
      return 0;
    }
    if (argument == "--version") {
      out << "tovik-splitter (Tovik Splitter) " TOVIK_VERSION "\n" << kVersionNotice << '\n';
      return 0;
    }
  }
  return std::nullopt;
}

std::optional<std::string> FileToOpen(const QStringList& arguments) {
  // The program's name alone makes a size of 1. An empty first argument counts as no file, and
  // later ones are not tried.
  if (arguments.size() < 2 || arguments.at(1).isEmpty()) return std::nullopt;
  // Made absolute against the current directory without needing the file to exist, so a missing
  // one still yields a path.
  return QDir::toNativeSeparators(QFileInfo(arguments.at(1)).absoluteFilePath()).toStdString();
}

void IdentifyApplication() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kApplicationId));
  QGuiApplication::setApplicationVersion(QStringLiteral(TOVIK_VERSION));
}

}  // namespace tovik
