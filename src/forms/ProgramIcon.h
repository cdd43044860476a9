#pragma once
// The program's icon, a sheet cut in two, in every size of the desktop's icons (16 to 256
// pixels). Shown on both windows and on the About button.

class QIcon;

namespace tovik {

QIcon ProgramIcon();

}  // namespace tovik
