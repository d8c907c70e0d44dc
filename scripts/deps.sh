# Installs the Debian packages a step needs, when any is missing. Sourced by
# the scripts; idempotent and quick when everything is already there.

# What building and playing needs.
WARBLET_BUILD_PACKAGES=(build-essential cmake pkg-config libsdl2-dev
  libpulse-dev)
# What the test suite needs on top.
WARBLET_TEST_PACKAGES=(libgtest-dev libgmock-dev python3 sox pulseaudio
  pulseaudio-utils)
# The playback test through PipeWire's PulseAudio server: PipeWire, its
# session manager (which needs a D-Bus session bus of the test's own) and
# pipewire-pulse, all headless.
WARBLET_TEST_PACKAGES+=(pipewire pipewire-bin pipewire-pulse wireplumber
  dbus-daemon)
# What building and checking the Debian package, the desktop entry and the
# man pages needs (scripts/package, the packaging tests); the suite too.
WARBLET_PACKAGE_PACKAGES=(dpkg-dev lintian file desktop-file-utils groff-base)
WARBLET_TEST_PACKAGES+=("${WARBLET_PACKAGE_PACKAGES[@]}")
# What scripts/lint needs: the formatter and the static checker, and
# Emscripten for the web build's compile commands (its headers and flags).
WARBLET_LINT_PACKAGES=(clang-format clang-tidy emscripten cmake make nodejs)
# What the benchmarks and bench/compare need: Google Benchmark, sox as the
# peer to time against, GNU time for wall time and peak memory, and a
# PulseAudio server with paplay and parec for the time to the first sound.
WARBLET_BENCH_PACKAGES=(libbenchmark-dev sox time python3 valgrind pulseaudio
  pulseaudio-utils)
# What scripts/fuzz needs: clang with libFuzzer and the sanitizer runtimes.
WARBLET_FUZZ_PACKAGES=(clang libclang-rt-14-dev)
# mido reads the MIDI files warblet-convert writes and writes the ones it
# reads, as a MIDI library of its own (Debian's /usr/bin/python3 only).
WARBLET_TEST_PACKAGES+=(python3-mido)
# abc2midi (abcmidi, 1 MB) writes MIDI files of the test corpus's ABC tunes
# and of the examples the package ships, for the choice of the melody; the
# corpus's lilypond files are kept with their MIDI output instead
# (scripts/midi-corpus makes it again), as lilypond and the ghostscript and
# guile it needs are 122 MB installed.
WARBLET_TEST_PACKAGES+=(abcmidi)
# The robustness tests trace the player's system calls (no file is created)
# and measure its peak memory with GNU time.
WARBLET_TEST_PACKAGES+=(strace time)
# What ./scripts/test --windows needs: the mingw-w64 cross compiler (posix
# thread model), wine to run the Windows programs and tests, GoogleTest's
# sources to cross-build, rsvg-convert and icotool for the icon, wrestool
# (icoutils) and the cross binutils' objdump to check the resources,
# PulseAudio for the playback test, and python3 for the whole-program tests.
WARBLET_WINDOWS_PACKAGES=(cmake g++-mingw-w64-x86-64-posix wine wine64
  googletest librsvg2-bin icoutils pulseaudio pulseaudio-utils python3)
# What ./scripts/web needs: Debian's Emscripten (its system libraries come
# prebuilt; nothing is fetched) and node, which runs its tools; python3
# serves the folder.
WARBLET_WEB_PACKAGES=(cmake make emscripten nodejs python3)
# What ./scripts/test --web needs on top: the native programs as the
# reference, GoogleTest's sources to build for WebAssembly, Debian's
# Chromium for the browser driver (playwright-core, package-lock.json; no
# browser is downloaded) to drive, script(1) for a terminal, and a
# PulseAudio server to record the page's sound from; and npm, which
# scripts/test-web installs where node came without it.
WARBLET_WEB_TEST_PACKAGES=("${WARBLET_WEB_PACKAGES[@]}" "${WARBLET_BUILD_PACKAGES[@]}"
  googletest chromium bsdutils pulseaudio pulseaudio-utils)

warblet_install_packages() {
  local missing=()
  local package
  for package in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null |
        grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
    --no-install-recommends "${missing[@]}"
}
