/*
 * Fills one table of SDL2 function pointers through dlopen and dlsym, all or nothing, so no entry
 * of a returned table is null.
 */
#include "devices/sdl/sdl_library.h"

#include <dlfcn.h>

#include <optional>

namespace warblet {
namespace {

template <typename Call>
bool lookUp(void* library, const char* name, Call& call) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  return call != nullptr;
}

std::optional<SdlLibrary> openSdlLibrary() {
  // Never closed: SDL's threads and handlers live until the process ends.
  void* library = dlopen(kSdlLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return std::nullopt;
  SdlLibrary calls{};
  bool found = true;
#define WARBLET_LOOK_UP(call) \
  found = found && lookUp(library, #call, calls.call);
  // After the first missing call, && skips the remaining lookups.
  WARBLET_SDL_CALLS(WARBLET_LOOK_UP)
#undef WARBLET_LOOK_UP
  if (!found) return std::nullopt;
  return calls;
}

}  // namespace

const SdlLibrary* loadSdlLibrary() {
  // A failed load is kept too, so later calls return nullptr without a retry.
  static const std::optional<SdlLibrary> calls = openSdlLibrary();
  return calls ? &*calls : nullptr;
}

}  // namespace warblet
