// The page's Stop is the web's close event: it puts the consoles out,
// releases the resources and lets the run hurry to its end. There are no
// interrupt keys and no process to end; the page stays.
#include "devices/close_events.h"

#include <utility>

#include "devices/web/web_devices.h"

namespace warblet {
namespace {

CloseEventActions actions;
bool watching = false;
bool releasing = false;

}  // namespace

void prepareCloseEvents() {}

void watchCloseEvents(CloseEventActions given) {
  actions = std::move(given);
  watching = true;
  releasing = true;
}

void stopReleasingOnClose() { releasing = false; }

void deliverWebCloseEvent() {
  if (!watching) return;
  if (actions.restoreConsole) actions.restoreConsole();
  if (releasing && actions.releaseResources) actions.releaseResources();
  skipWebWaits(true);
}

}  // namespace warblet
