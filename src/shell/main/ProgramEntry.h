#pragma once

namespace albumen {

// Starts the program: the guarded application, the crash reporter, the look, the start-up
// checks, the main window and the event loop. Answers the process's exit code.
int ProgramEntry(int argc, char** argv);

// Milliseconds after which a started program closes its main window by itself, from the
// environment variable ALBUMEN_CLOSE_AFTER_MS (0: never). Lets a build prove that the
// program starts and ends cleanly without anyone at the screen.
int AutoCloseMilliseconds();

} // namespace albumen
