#pragma once
// What a program takes from its host as it starts: its arguments, its console and the user's
// account. Paths and texts are UTF-8 everywhere inside the program; on Windows these calls make
// the command line and the console speak it too.

#include <string>
#include <vector>

namespace tovik {

// The command line in UTF-8, the program's name first: on Windows read again from the wide
// command line, which no code page has narrowed; elsewhere `argv` as it stands.
std::vector<std::string> Utf8Arguments(int argc, char** argv);
// Text written to stdout and stderr reaches the console as written: on Windows as UTF-8 with
// line feeds unchanged and the cursor movements of a terminal; elsewhere it already does.
void UseUtf8Console();
// A program without a console of its own (a Windows window program) writes into the console it
// was started from, where there is one, so that its answers to --help and --version are seen;
// then as UseUtf8Console().
void UseCallersConsole();

// The home folder that the password database gives the user running the program; "" where it
// has none for them, and on Windows, which keeps no such database.
std::string AccountHome();

// From here on, a user's request to stop is only noted, for the running operation to stop at its
// next chunk: SIGINT and SIGTERM on POSIX hosts; Ctrl-C, Ctrl-Break and the console window
// closed on Windows. A second one ends the program at once.
void CatchInterrupts();
// Whether a request to stop was noted; safe from every thread.
bool Interrupted();
// Ends the program, once the operation has cleaned up, as the host ends one that was stopped
// (POSIX: by the signal noted, which a shell shows as 128 + its number; Windows: with
// STATUS_CONTROL_C_EXIT, as Ctrl-C ends a program that does not catch it); returns when no
// request was noted.
void EndIfInterrupted();

}  // namespace tovik
