#pragma once

// The program and price-list update check as the start-up sequence and the crash reporter
// reach it. Help > Update goes through ExecuteUpdate in shell/commands/ShellEntryPoints.h.

namespace albumen {

// The welcome window of the start-up: 0 when the autostart key updatecheck is "0" (nothing
// shown), 2 when the program must end (Esc or the close box), 1 for the start button, 6 after
// new price lists were stored.
int ExecuteStartupUpdate();

// Help > Update: the check at once, without the window; 1 or 6 (new price lists stored) when
// something was found and dealt with, 0 otherwise. A downloaded update is saved, never run,
// so the program never has to end for it.
int ExecuteUpdateCheck();

// The program check alone, silently: true when the update server names a version other than
// the installed one; false on any failure.
bool IsUpdateAvailable();

} // namespace albumen
