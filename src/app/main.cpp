// Tovik Splitter: the start window, nothing else.

#include <QApplication>

#include "Files.h"
#include "Path_Rules.h"
#include "QtUiServices.h"
#include "frmSplitter.h"

int main(int argc, char* argv[]) {
  // The services outlive the application object and the windows it may still hold at the end.
  tovik::QtUiServices ui;
  const auto files = tovik::MakeSystemFiles();
  QApplication app(argc, argv);
  (new tovik::frmSplitter({ui, ui, *files, tovik::Path_Rules::Host()}))->show();
  return QApplication::exec();
}
