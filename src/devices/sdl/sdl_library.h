// SDL2's audio calls, from the library loaded at run time rather than linked
// in, on a thread of its own (SDL2 brings some fifty libraries with it).
// Each call the backend makes is named once, in WARBLET_SDL_CALLS, and
// called by its own name through the table: sdl.SDL_OpenAudioDevice(...).
// loadSdlLibrary() loads the library and looks up every call once, from
// any thread; the table lives until the process ends. Nothing when the
// library or one of its calls is missing.
#pragma once

#include <SDL.h>

namespace warblet {

// The name of SDL2's run-time library, the same on every system that has it.
inline constexpr char kSdlLibraryName[] = "libSDL2-2.0.so.0";

// SDL_GetError: the reason of the latest failed call on the calling thread.
#define WARBLET_SDL_CALLS(X) \
  X(SDL_SetHint)             \
  X(SDL_InitSubSystem)       \
  X(SDL_QuitSubSystem)       \
  X(SDL_OpenAudioDevice)     \
  X(SDL_PauseAudioDevice)    \
  X(SDL_CloseAudioDevice)    \
  X(SDL_GetError)

struct SdlLibrary {
#define WARBLET_SDL_CALL_FIELD(call) decltype(&::call) call = nullptr;
  WARBLET_SDL_CALLS(WARBLET_SDL_CALL_FIELD)
#undef WARBLET_SDL_CALL_FIELD
};

// The library's calls, or nullptr when it cannot be loaded.
const SdlLibrary* loadSdlLibrary();

}  // namespace warblet
