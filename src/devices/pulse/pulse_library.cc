#include "devices/pulse/pulse_library.h"

#include <dlfcn.h>

#include <optional>

namespace warblet {
namespace {

// The name of libpulse's run-time library, the same on every system that
// has it.
constexpr char kPulseLibraryName[] = "libpulse.so.0";

// Call is deduced from the table's field, so the cast gives the pointer the signature libpulse's
// header declares. The compiler can't check the name against the field: a mismatched pair would
// still build and call the wrong function.
template <typename Call>
bool lookUp(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

std::optional<PulseLibrary> openPulseLibrary() {
  // Never closed: the main loop's thread lives until the process ends.
  // Bound lazily: libpulse brings some thirty libraries, and binding every
  // call of theirs at once costs time on the way to the first sound.
  void* library = dlopen(kPulseLibraryName, RTLD_LAZY | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  PulseLibrary calls{};
  bool found = true;
#define WARBLET_LOOK_UP(call) \
  found = found && lookUp(library, #call, calls.call);
  WARBLET_PULSE_CALLS(WARBLET_LOOK_UP)
#undef WARBLET_LOOK_UP
  if (!found) return std::nullopt;
  return calls;
}

}  // namespace

const PulseLibrary* loadPulseLibrary() {
  // Threads arriving during the first call wait for it to finish. A failure is kept too, so later
  // calls don't retry.
  static const std::optional<PulseLibrary> calls = openPulseLibrary();
  return calls ? &*calls : nullptr;
}

}  // namespace warblet
