// A POSIX program's arguments and terminal are bytes already, as the program reads them.

#include "HostProcess.h"

namespace tovik {

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return {argv, argv + argc}; }

void UseUtf8Console() {}

void UseCallersConsole() {}

}  // namespace tovik
