// SDL2's audio calls, from the library loaded at run time rather than linked
// in. SDL2 as the distributions build it brings some fifty libraries with it
// (X11, Wayland, DRM, D-Bus, ...), whose loading takes several milliseconds:
// loaded by the program's first lines on a thread of its own, it loads while
// the tune is read and rendered, instead of before main().
//
// loadSdlLibrary() loads the library and looks up every call once, and may
// be called from any thread; the table it returns lives until the process
// ends. Nothing when the library or one of its calls is missing.
#pragma once

#include <SDL.h>

namespace warblet {

// The name of SDL2's run-time library, the same on every system that has it.
inline constexpr char kSdlLibraryName[] = "libSDL2-2.0.so.0";

struct SdlLibrary {
  decltype(&SDL_SetHint) setHint;
  decltype(&SDL_InitSubSystem) initSubSystem;
  decltype(&SDL_QuitSubSystem) quitSubSystem;
  decltype(&SDL_OpenAudioDevice) openAudioDevice;
  decltype(&SDL_PauseAudioDevice) pauseAudioDevice;
  decltype(&SDL_CloseAudioDevice) closeAudioDevice;
  // The reason of the latest failed call on the calling thread.
  decltype(&SDL_GetError) getError;
};

// The library's calls, or nullptr when it cannot be loaded.
const SdlLibrary* loadSdlLibrary();

}  // namespace warblet
