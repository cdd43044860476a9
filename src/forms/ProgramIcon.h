#pragma once
// The program's icon, 32 x 32: a sheet cut in two. Shown on both windows and on the About button.

class QIcon;

namespace tovik {

QIcon ProgramIcon();

}  // namespace tovik
