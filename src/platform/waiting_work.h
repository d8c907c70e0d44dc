// Work done while the calling thread waits, for a system without threads
// (the browser): what a thread would do beside the caller is handed to the
// waits instead, and the system's clock runs one slice of every work handed
// over each time its sleep yields, in the order they were handed over.
// Until a system's waits say so (serveWaitingWork), and on every system
// with threads, handToWaits() refuses and the caller does the work itself.
// Meant for the one thread that waits: the list is locked, but a withdrawal
// does not wait for a slice running on another thread.
#pragma once

namespace warblet {

class WaitingWork {
 public:
  virtual ~WaitingWork() = default;
  // Does a short part of the work, never waiting and never handing work
  // over; false once nothing is left, after which the work is dropped from
  // the waits.
  virtual bool runSlice() = 0;
};

// Takes `work` into the waits; false when nobody serves them.
bool handToWaits(WaitingWork& work);
// Drops `work`, whether or not it was handed over or is done: no slice of
// it starts after this returns. Works stay with their owner, who withdraws
// them before they go.
void withdrawFromWaits(WaitingWork& work);

// For a system's waits: whether they run work from now on (new hand-overs
// only; what was handed over stays until it is done or withdrawn).
void serveWaitingWork(bool served);
// Runs one slice of each work handed over; false when there was none.
bool runWaitingWork();

}  // namespace warblet
