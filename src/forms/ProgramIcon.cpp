#include "ProgramIcon.h"

#include <QIcon>
#include <QPixmap>

namespace tovik {
namespace {
#include "ProgramIcon.xpm"
}  // namespace

QIcon ProgramIcon() { return {QPixmap(kProgramIcon)}; }

}  // namespace tovik
