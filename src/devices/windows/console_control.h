// The console's control events on Windows, behind devices/close_events.h,
// delivered by SetConsoleCtrlHandler on a thread of the system's. Every
// event first puts the console back. The close events (closing the window,
// logging off, shutting down) then release the resources, unless
// stopReleasingOnClose() has been called, on a thread of their own waited
// for until kCloseEventBound after the event; the interrupt keys release
// nothing, and the process ends at once with STATUS_CONTROL_C_EXIT. See the
// Close events item of docs/windows.md.
#pragma once

#include <windows.h>

namespace warblet {

// The handler that prepareCloseEvents() registers; exposed so that tests can
// hand it an event directly (the system never sends a close event under
// wine). Always returns FALSE, so that the system's default handling ends
// the process after a close event; after an interrupt key it ends the
// process itself (TerminateProcess). A release that waits longer than its
// bound for what the main routine holds ends with the process, having
// freed nothing in use.
BOOL WINAPI onConsoleControl(DWORD event);

}  // namespace warblet
