#!/usr/bin/env bash
# What a user gets from `cmake --install`: both programs, the man pages, the
# desktop entry, the icon and the bash completion in their usual places
# under the prefix, even right after a build of the programs alone (the man
# pages are made with them). The
# desktop entry passes desktop-file-validate, the man pages render without a
# single groff warning and carry the project's version, and the installed
# programs hold the version record, whose web address is the one the
# player's banner line shows.
set -euo pipefail
: "${WARBLET:?path of the warblet program}"
: "${SOURCE_DIR:?path of the source tree}"
: "${BUILD_DIR:?path of the build tree}"

source "$SOURCE_DIR/scripts/deps.sh"
warblet_install_packages desktop-file-utils groff-base binutils python3

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$BUILD_DIR/CMakeCache.txt")"
[ -n "$version" ] || { echo "no project version in the build tree" >&2; exit 1; }

# --- The man pages are made by a build of a program alone -------------------
# (as ./scripts/play builds them): taken away, they come back with it.
aside="$work/aside"
mkdir "$aside"
mv "$BUILD_DIR"/packaging/*.1.gz "$aside/"
cmake --build "$BUILD_DIR" --target warblet >"$work/rebuild.log" 2>&1 ||
  fail "the player does not build: $(tail -5 "$work/rebuild.log")"
for page in "$aside"/*.1.gz; do
  if [ ! -f "$BUILD_DIR/packaging/${page##*/}" ]; then
    fail "building warblet does not make ${page##*/}"
    mv "$page" "$BUILD_DIR/packaging/"
  fi
done

# --- The install tree -------------------------------------------------------
prefix="$work/prefix"
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$work/install.log"

programs=(warblet)
[ -n "${WARBLET_WAV:-}" ] && programs+=(warblet-wav)
[ -n "${WARBLET_CONVERT:-}" ] && programs+=(warblet-convert)
expected=(share/applications/warblet.desktop
          share/icons/hicolor/scalable/apps/warblet.svg)
for program in "${programs[@]}"; do
  expected+=("bin/$program")
done
for page in warblet warblet-wav warblet-convert; do
  expected+=("share/man/man1/$page.1.gz"
             "share/bash-completion/completions/$page")
done
for path in "${expected[@]}"; do
  [ -f "$prefix/$path" ] || fail "cmake --install does not put $path"
done
for program in "${programs[@]}"; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
done

for page in warblet warblet-wav warblet-convert; do
  completion="$prefix/share/bash-completion/completions/$page"
  [ -f "$completion" ] || continue
  cmp -s "$completion" "$SOURCE_DIR/data/completion/warblet.bash" ||
    fail "the completion for $page is not data/completion/warblet.bash"
  bash -c "source '$completion' && complete -p $page" >/dev/null 2>&1 ||
    fail "the installed completion does not complete $page"
done

# --- The desktop entry --------------------------------------------------------
desktop="$prefix/share/applications/warblet.desktop"
if [ -f "$desktop" ]; then
  desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 ||
    fail "desktop-file-validate: $(cat "$work/desktop.log")"
  # Any message at all, hints included, is something to mend.
  [ ! -s "$work/desktop.log" ] ||
    fail "desktop-file-validate says: $(cat "$work/desktop.log")"
  grep -qx 'Terminal=true' "$desktop" || fail "the entry does not run in a terminal"
  grep -qx 'Exec=warblet %f' "$desktop" || fail "the entry does not open a file with warblet"
  grep -qx 'Icon=warblet' "$desktop" || fail "the entry does not name the icon"
fi

# --- The icon ------------------------------------------------------------------
icon="$prefix/share/icons/hicolor/scalable/apps/warblet.svg"
if [ -f "$icon" ]; then
  python3 - "$icon" <<'PY' || fail "the icon is not a well-formed SVG image"
import sys
import xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
sys.exit(0 if root.tag == "{http://www.w3.org/2000/svg}svg" else 1)
PY
fi

# --- The man pages ---------------------------------------------------------------
for page in warblet warblet-wav warblet-convert; do
  installed="$prefix/share/man/man1/$page.1.gz"
  [ -f "$installed" ] || continue
  source_page="$BUILD_DIR/packaging/$page.1"  # data/man/$page.1.in, configured
  cmp -s <(gzip -dc "$installed") "$source_page" ||
    fail "$page.1.gz is not the source page"
  warnings="$(gzip -dc "$installed" | groff -man -Tutf8 -ww -z 2>&1)" ||
    fail "groff cannot render $page.1"
  [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  rendered="$(gzip -dc "$installed" | groff -man -Tutf8 -P-cbou 2>/dev/null)"
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT EXAMPLES; do
    grep -q "^$section" <<<"$rendered" || fail "$page.1 has no $section section"
  done
  grep -q "^\.TH .* \"Warblet $version\"" "$source_page" ||
    fail "$page.1 does not carry version $version"
done

# --- The version record in the installed programs ------------------------------------
# The player's banner line: "@ " and the address, in UTF-16 LE on a pipe.
banner_address="$("$WARBLET" </dev/null | python3 -c '
import sys
lines = sys.stdin.buffer.read().decode("utf-16-le").split("\r\n")
print(lines[0][2:] if lines[0].startswith("@ ") else "")')"
[ -n "$banner_address" ] || fail "the player shows no banner line"

for program in "${programs[@]}"; do
  binary="$prefix/bin/$program"
  [ -f "$binary" ] || continue
  record="$(readelf -p .warblet_version "$binary" 2>/dev/null |
            sed -n 's/^ *\[ *[0-9a-f]*\] *//p')"
  printable="$(strings "$binary")"
  for field in "FileVersion=$version" "ProductVersion=$version" \
               "ProductName=Warblet" "FileDescription=Warblet" \
               "CompanyName=Ferrovane" "LegalCopyright=Ferrovane" \
               "WebSite=$banner_address"; do
    grep -qxF "$field" <<<"$record" ||
      fail "$program: readelf shows no '$field' in .warblet_version"
    grep -qxF "$field" <<<"$printable" ||
      fail "$program: strings shows no '$field'"
  done
done
for program in warblet-wav warblet-convert; do
  [ -x "$prefix/bin/$program" ] || continue
  grep -qF "$version" <<<"$("$prefix/bin/$program" --version)" ||
    fail "$program --version does not show $version"
done

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "install tree, desktop entry, man pages and version record: all good"
