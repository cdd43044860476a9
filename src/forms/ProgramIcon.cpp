#include "ProgramIcon.h"

#include <QDirIterator>
#include <QIcon>

// Resources compiled into a static library are registered only when asked for by name.
static void LoadIconResource() { Q_INIT_RESOURCE(program_icon); }

namespace tovik {

QIcon ProgramIcon() {
  LoadIconResource();
  QIcon icon;
  // Each size drawn from the icon's source; Qt picks the one that fits, or scales the nearest.
  QDirIterator sizes(QStringLiteral(":/program-icon"));
  while (sizes.hasNext()) icon.addFile(sizes.next());
  return icon;
}

}  // namespace tovik
