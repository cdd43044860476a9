// Tovik Splitter: the start window, nothing else; --help and --version answer without one.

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
  (new tovik::frmSplitter({ui, ui, *files, tovik::Path_Rules::Host()}))->show();
  return QApplication::exec();
}
