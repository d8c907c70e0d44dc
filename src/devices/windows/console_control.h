// The console's control events on Windows, behind devices/close_events.h.
// SetConsoleCtrlHandler delivers them on a thread of the system's. Every
// event first puts the console back (restoreConsole). The close events
// (CTRL_CLOSE_EVENT, CTRL_LOGOFF_EVENT, CTRL_SHUTDOWN_EVENT) then run
// releaseResources, unless stopReleasingOnClose() has been called; the
// interrupt keys (Ctrl+C, Ctrl+Break) release nothing. Every event is then
// reported as not handled, so that the system's default handling ends the
// process; the handler that prepareCloseEvents() registers ends it itself
// after an interrupt key, at once (TerminateProcess, with the same exit
// code, STATUS_CONTROL_C_EXIT). The release runs on a thread of its own, waited
// for until kCloseEventBound after the event: one that waits longer for what
// the main routine holds ends with the process, having freed nothing in use.
#pragma once

#include <windows.h>

namespace warblet {

// The handler that prepareCloseEvents() registers; exposed so that tests can
// hand it an event directly (the system never sends a close event under
// wine). Always returns FALSE.
BOOL WINAPI onConsoleControl(DWORD event);

}  // namespace warblet
