// Tovik Splitter: the start window, nothing else; --help and --version answer without one.

#include <QApplication>
#include <iostream>

#include "Files.h"
#include "Path_Rules.h"
#include "QtUiServices.h"
#include "Startup.h"
#include "frmSplitter.h"

int main(int argc, char* argv[]) {
  if (const auto answered = tovik::AnswerCommandLine(argc, argv, std::cout)) return *answered;
  // The services outlive the application object and the windows it may still hold at the end.
  tovik::QtUiServices ui;
  const auto files = tovik::MakeSystemFiles();
  QApplication app(argc, argv);
  tovik::IdentifyApplication();
  (new tovik::frmSplitter({ui, ui, *files, tovik::Path_Rules::Host()}))->show();
  return QApplication::exec();
}
