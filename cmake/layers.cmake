# The libraries, one per layer, from the bottom up. Each names its sources
# and the layers it builds on; an include reaches only the headers of its own
# layer and of the layers below it, so an upward include fails to compile.
#
#   platform  src/platform/: interfaces and portable facilities (text, upper
#             case, the WAV format, paths), with the few system primitives
#             the layers above need (platform/posix/, platform/windows/)
#   synth     src/synth/: tones, the tone plan, its rendering, WAV image
#   status    src/status/: the status-line protocol
#   tune      src/tune/: tune text, tempo header, note tokens, rendering,
#             the reading of a tune file with its status lines
#   playback  src/playback/: playSound, the sound played to its end
#   front     src/front/: the run flows of the programs (and their mains)
#   devices   src/devices/: the real devices of the system, for the mains
#             and their tests: the factory and the close events on top, one
#             folder per system (posix/ with pulse/ and sdl/, windows/, web/)
#
# The system's own files are chosen here, once: windows/ on Windows, web/ in
# the browser (with the portable parts of platform/posix/, which
# Emscripten's C library serves), posix/ with pulse/ and sdl/ everywhere
# else.

set(warblet_src ${PROJECT_SOURCE_DIR}/src)
set(warblet_visible_root ${PROJECT_BINARY_DIR}/visible)

# Gives `target` a private include tree of links to exactly the headers that
# `visible` names: a folder under src/ ("synth", its top-level headers), or a
# single header ("devices/system_devices.h").
function(warblet_visible_headers target)
  set(tree ${warblet_visible_root}/${target})
  file(REMOVE_RECURSE ${tree})
  foreach(entry IN LISTS ARGN)
    if(entry MATCHES "\\.h$")
      set(headers ${warblet_src}/${entry})
    else()
      file(GLOB headers CONFIGURE_DEPENDS ${warblet_src}/${entry}/*.h)
    endif()
    foreach(header IN LISTS headers)
      file(RELATIVE_PATH relative ${warblet_src} ${header})
      get_filename_component(folder ${tree}/${relative} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${header} ${tree}/${relative} SYMBOLIC COPY_ON_ERROR)
    endforeach()
  endforeach()
  target_include_directories(${target} PRIVATE ${tree})
endfunction()

# --- Sources ------------------------------------------------------------------
set(warblet_platform_sources
    src/platform/audio_front.cc
    src/platform/call_thread.cc
    src/platform/command_line.cc
    src/platform/console.cc
    src/platform/memory_tune_file.cc
    src/platform/native_path.cc
    src/platform/text.cc
    src/platform/upper_case.cc
    src/platform/waiting_work.cc
    src/platform/wav_format.cc
    src/platform/written_extent.cc)
set(warblet_synth_sources
    src/synth/fast_sine.cc
    src/synth/pcm8_render.cc
    src/synth/pcm8_ring.cc
    src/synth/pcm_render.cc
    src/synth/tone.cc
    src/synth/tone_plan.cc
    src/synth/wav_image.cc
    src/synth/zeroed_block.cc)
set(warblet_status_sources src/status/reporter.cc src/status/status.cc)
set(warblet_tune_sources
    src/tune/conversion_report.cc
    src/tune/midi_keys.cc
    src/tune/midi_reader.cc
    src/tune/midi_writer.cc
    src/tune/note_token.cc
    src/tune/render_notes.cc
    src/tune/rmid_file.cc
    src/tune/rtttl_collection.cc
    src/tune/rtttl_reader.cc
    src/tune/rtttl_recognition.cc
    src/tune/rtttl_writer.cc
    src/tune/smf_file.cc
    src/tune/streamed_tune.cc
    src/tune/tempo_header.cc
    src/tune/tune_as_played.cc
    src/tune/tune_reading.cc
    src/tune/tune_text.cc
    src/tune/wrong_notes.cc)
set(warblet_playback_sources src/playback/play_tune.cc)
set(warblet_front_sources
    src/front/convert_command.cc
    src/front/player.cc
    src/front/playing_stage.cc
    src/front/tune_sound.cc
    src/front/processing_stage.cc
    src/front/tempo_lines.cc
    src/front/tool_command_line.cc
    src/front/tune_lines.cc
    src/front/version.cc
    src/front/wav_command.cc)

if(WIN32)
  set(warblet_system_folders devices/windows)
  set(warblet_platform_system_sources
      src/platform/windows/native_path.cc
      src/platform/windows/upper_case_mapping.cc
      src/platform/windows/version_record.cc
      src/platform/windows/zeroed_pages.cc)
  set(warblet_devices_sources
      src/devices/windows/audio_output_direct_sound.cc
      src/devices/windows/clock.cc
      src/devices/windows/close_events.cc
      src/devices/windows/console.cc
      src/devices/windows/error_console.cc
      src/devices/windows/file_system.cc
      src/devices/windows/random.cc
      src/devices/windows/system_devices.cc
      src/devices/windows/system_error.cc)
elseif(EMSCRIPTEN)
  set(warblet_system_folders devices/web)
  set(warblet_platform_system_sources
      src/platform/posix/native_path.cc
      src/platform/web/upper_case_mapping.cc
      src/platform/posix/version_record.cc
      src/platform/posix/zeroed_pages.cc)
  set(warblet_devices_sources
      src/devices/web/audio_output_web_audio.cc
      src/devices/web/clock.cc
      src/devices/web/close_events.cc
      src/devices/web/console.cc
      src/devices/web/file_system.cc
      src/devices/web/random.cc
      src/devices/web/system_devices.cc)
else()
  set(warblet_system_folders devices/posix devices/pulse devices/sdl)
  set(warblet_platform_system_sources
      src/platform/posix/native_path.cc
      src/platform/posix/upper_case_mapping.cc
      src/platform/posix/version_record.cc
      src/platform/posix/zeroed_pages.cc)
  set(warblet_devices_sources
      src/devices/posix/clock.cc
      src/devices/posix/close_events.cc
      src/devices/posix/console.cc
      src/devices/posix/error_console.cc
      src/devices/posix/file_system.cc
      src/devices/posix/random.cc
      src/devices/posix/standard_streams.cc
      src/devices/posix/sync_ahead.cc
      src/devices/posix/system_devices.cc
      src/devices/posix/system_error.cc
      src/devices/posix/temporary_files.cc
      src/devices/posix/write_all.cc
      src/devices/pulse/audio_output_pulse.cc
      src/devices/pulse/pulse_library.cc
      src/devices/pulse/system_audio_output.cc
      src/devices/sdl/audio_output_sdl.cc
      src/devices/sdl/sdl_library.cc)
endif()

# --- Libraries ----------------------------------------------------------------
add_library(warblet_platform STATIC ${warblet_platform_sources}
            ${warblet_platform_system_sources})
warblet_visible_headers(warblet_platform platform)
target_compile_definitions(warblet_platform PRIVATE
  WARBLET_VERSION="${PROJECT_VERSION}")
target_link_libraries(warblet_platform PUBLIC Threads::Threads)

add_library(warblet_synth STATIC ${warblet_synth_sources})
warblet_visible_headers(warblet_synth platform synth)
target_link_libraries(warblet_synth PUBLIC warblet_platform Threads::Threads)

add_library(warblet_status STATIC ${warblet_status_sources})
warblet_visible_headers(warblet_status platform status)
target_link_libraries(warblet_status PUBLIC warblet_platform)

add_library(warblet_tune STATIC ${warblet_tune_sources})
warblet_visible_headers(warblet_tune platform synth status tune)
target_link_libraries(warblet_tune PUBLIC warblet_synth warblet_status)

add_library(warblet_playback STATIC ${warblet_playback_sources})
warblet_visible_headers(warblet_playback platform synth status playback)
target_link_libraries(warblet_playback PUBLIC warblet_synth warblet_status)

add_library(warblet_front STATIC ${warblet_front_sources})
warblet_visible_headers(warblet_front platform synth status tune playback front)
target_compile_definitions(warblet_front PUBLIC
  WARBLET_VERSION="${PROJECT_VERSION}")
target_link_libraries(warblet_front PUBLIC warblet_tune warblet_playback)

add_library(warblet_devices STATIC ${warblet_devices_sources})
warblet_visible_headers(warblet_devices platform devices
                        ${warblet_system_folders})
target_link_libraries(warblet_devices PUBLIC warblet_platform Threads::Threads)
if(WIN32)
  # GetFileVersionInfoW and VerQueryValueW, for the version record.
  target_link_libraries(warblet_platform PRIVATE version)
endif()
if(WIN32)
  # BCryptGenRandom, timeBeginPeriod, CommandLineToArgvW; DirectSound is
  # loaded at run time.
  target_link_libraries(warblet_devices PRIVATE bcrypt winmm shell32)
elseif(EMSCRIPTEN)
  # The browser's devices are the page's: nothing to link.
else()
  # SDL2's and libpulse's headers only: the libraries are loaded at run
  # time.
  target_include_directories(warblet_devices SYSTEM PRIVATE ${SDL2_INCLUDE_DIRS}
                             ${PULSE_INCLUDE_DIRS})
  target_compile_options(warblet_devices PRIVATE ${SDL2_CFLAGS_OTHER}
                         ${PULSE_CFLAGS_OTHER})
  target_link_libraries(warblet_devices PRIVATE ${CMAKE_DL_LIBS})
endif()

set(WARBLET_LIBRARIES warblet_platform warblet_synth warblet_status
    warblet_tune warblet_playback warblet_front warblet_devices)

# Everything at once, for what sits beside the programs (tests, benchmarks,
# fuzz targets): every layer's headers, the system's folders among them.
add_library(warblet_core INTERFACE)
target_include_directories(warblet_core INTERFACE ${warblet_src})
target_link_libraries(warblet_core INTERFACE warblet_front warblet_devices)

# --- Programs -----------------------------------------------------------------
# Windows programs sit at the top of their folder (the ZIP's), POSIX ones in
# bin/.
if(WIN32)
  set(WARBLET_PROGRAM_DESTINATION .)
else()
  set(WARBLET_PROGRAM_DESTINATION bin)
endif()
# The mains see the layers' headers and the neutral system devices, but no
# system's own folder.
#
# On Linux with GCC the C++ run-time libraries are linked in: loaded as
# shared libraries they cost the player about a millisecond before main(),
# and their symbols slow every lookup while SDL's fifty libraries load
# after it (by 1 to 2 ms), which is on the way to the first sound. Not
# under the sanitizers, whose run-times want the shared ones.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT WIN32 AND
   NOT WARBLET_SANITIZE AND NOT WARBLET_TSAN)
  set(WARBLET_STATIC_CXX_RUNTIME ON)
endif()
function(warblet_program name main)
  add_executable(${name} ${main})
  warblet_visible_headers(${name} platform synth status tune playback front
                          devices)
  target_link_libraries(${name} PRIVATE warblet_front warblet_devices)
  if(WARBLET_STATIC_CXX_RUNTIME)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${WARBLET_PROGRAM_DESTINATION})
endfunction()

# The browser has no programs: the page's module (cmake/web.cmake) runs the
# same flows.
if(NOT EMSCRIPTEN)
  warblet_program(warblet src/front/main.cc)
  warblet_program(warblet-wav src/front/wav_main.cc)
  warblet_program(warblet-convert src/front/convert_main.cc)
endif()
