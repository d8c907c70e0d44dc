#!/usr/bin/env bash
# The bash completion of the three programs, run as bash runs it on Tab:
# every option the program's --help lists (and only options after "-"),
# the values of --from, --to, --bits and --rate, folders after -d, and
# files by their extension (tunes; .wav too for warblet-wav; nothing else),
# the player taking one tune and no options.
set -euo pipefail
: "${SOURCE_DIR:?path of the source tree}"
: "${WARBLET_WAV:?path of warblet-wav}"
: "${WARBLET_CONVERT:?path of warblet-convert}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
cd "$work"
touch a.txt b.rtttl c.mid d.MIDI e.wav f.png g.rtx "h i.txt"
mkdir sub

# The completions of the words given, the last being completed, sorted, one
# a line.
complete_words() {
  PATH="$(dirname "$WARBLET_WAV"):$PATH" bash -c '
    source "$0"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _warblet
    printf "%s\n" "${COMPREPLY[@]}" | sort' \
    "$SOURCE_DIR/data/completion/warblet.bash" "$@"
}

expect() {
  local want="$1"
  shift
  local got
  got="$(complete_words "$@" | paste -sd ' ')"
  [ "$got" = "$want" ] || {
    echo "FAIL: [$*] completes to '$got', not '$want'" >&2
    failures=$((failures + 1))
  }
}

expect "a.txt b.rtttl c.mid d.MIDI g.rtx h i.txt sub" warblet ""
expect "" warblet a.txt ""
expect "" warblet -
expect "a.txt b.rtttl c.mid d.MIDI e.wav g.rtx h i.txt sub" warblet-wav ""
expect "a.txt b.rtttl c.mid d.MIDI e.wav g.rtx h i.txt sub" warblet-wav a.txt ""
expect "a.txt b.rtttl c.mid d.MIDI g.rtx h i.txt sub" warblet-convert -q ""
expect "midi rtttl warblet" warblet-convert --to ""
expect "midi" warblet-convert --from m
expect "--to=rtttl" warblet-convert --to=r
expect "16 8" warblet-wav --bits ""
expect "--bits=16" warblet-wav --bits=1
expect "44100 48000" warblet-wav --rate 4
expect "sub" warblet-wav -d ""
expect "sub" warblet-convert --directory ""
expect "" warblet-wav --volume ""
expect "--check" warblet-convert --che
expect "--force --from" warblet-wav --f

# Every option of --help, and nothing but options, after "--" and "-".
for program in "$WARBLET_WAV" "$WARBLET_CONVERT"; do
  name="${program##*/}"
  listed="$("$program" --help | grep -oE -- '(^|[ ,])--?[a-z][a-z-]*' |
            sed 's/^[ ,]*//' | sort -u | paste -sd ' ')"
  expect "$listed" "$name" -
  offered="$(complete_words "$name" -)"
  for option in $offered; do
    grep -qE -- "(^|[ ,])$option([ ,=]|$)" <("$program" --help) || {
      echo "FAIL: $name offers $option, which --help does not list" >&2
      failures=$((failures + 1))
    }
  done
done

if [ $failures -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "completion: all good"
