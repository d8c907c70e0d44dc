/*
 * Fills a table of function pointers through dlopen and dlsym, all or nothing: one missing symbol
 * discards the table, so callers need not check single entries.
 */
#include "devices/sdl/sdl_library.h"

#include <dlfcn.h>

#include <optional>

namespace warblet {
namespace {

// Call is deduced from the table's field, so the compiler cannot notice a name paired with the
// wrong field.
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
  if (lookUp(library, "SDL_SetHint", calls.setHint) &&
      lookUp(library, "SDL_InitSubSystem", calls.initSubSystem) &&
      lookUp(library, "SDL_QuitSubSystem", calls.quitSubSystem) &&
      lookUp(library, "SDL_OpenAudioDevice", calls.openAudioDevice) &&
      lookUp(library, "SDL_PauseAudioDevice", calls.pauseAudioDevice) &&
      lookUp(library, "SDL_CloseAudioDevice", calls.closeAudioDevice) &&
      lookUp(library, "SDL_GetError", calls.getError)) {
    return calls;
  }
  return std::nullopt;
}

}  // namespace

const SdlLibrary* loadSdlLibrary() {
  // Concurrent first callers wait for this one initialisation; a failure is kept too, so later
  // calls return nullptr without trying again.
  static const std::optional<SdlLibrary> calls = openSdlLibrary();
  return calls ? &*calls : nullptr;
}

}  // namespace warblet
