// Tovik Splitter: the start window, or the main window for the file the program is opened with;
// --help and --version answer without either.

#include <QApplication>
#include <iostream>
#include <sstream>

#include "Files.h"
#include "HostProcess.h"
#include "Path_Rules.h"
#include "QtUiServices.h"
#include "Startup.h"
#include "frmSplitter.h"

int main(int argc, char* argv[]) {
  std::ostringstream answer;
  if (const auto answered = tovik::AnswerCommandLine(argc, argv, answer)) {
    tovik::UseCallersConsole();
    std::cout << answer.str() << std::flush;
    return *answered;
  }
  // The services outlive the application object and the windows it may still hold at the end.
  tovik::QtUiServices ui;
  const auto files = tovik::MakeSystemFiles();
  QApplication app(argc, argv);
  tovik::IdentifyApplication();
  auto* start = new tovik::frmSplitter({ui, ui, *files, tovik::Path_Rules::Host()});
  // Qt's own options are gone from the arguments once the application object has read them.
  if (const auto file = tovik::FileToOpen(QCoreApplication::arguments()))
    start->Open_File(*file);
  else
    start->show();
  return QApplication::exec();
}
