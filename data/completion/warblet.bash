# Bash completion for warblet, warblet-wav and warblet-convert: options
# (from the program's own --help, so that they stay in step with it), the
# values of --from, --to, --bits and --rate, folders for -d, and files by
# their extension: tunes (.txt, .rtttl, .rtx, .mid, .midi, .rmi) and, for
# warblet-wav's OUT, .wav.

_warblet_tunes='txt|TXT|rtttl|RTTTL|rtx|RTX|mid|MID|midi|MIDI|rmi|RMI'

# The options that `$1 --help` lists, one a line.
_warblet_options() {
  "$1" --help 2>/dev/null |
    sed -n 's/^ \{1,\}\(-[a-z]\)\{0,1\},\{0,1\} *\(--[a-z-]*\).*/\1 \2/p' |
    tr ' ' '\n' | sed '/^$/d'
}

# COMPREPLY from `words` (a list) for the word being completed.
_warblet_words() {
  local IFS=$'\n'
  COMPREPLY=($(compgen -W "$1" -- "$2"))
}

# COMPREPLY from folders and the files whose extension `pattern` matches.
_warblet_files() {
  local pattern="$1" current="$2" IFS=$'\n'
  COMPREPLY=($(compgen -d -- "$current")
             $(compgen -f -X "!*.$pattern" -- "$current"))
  compopt -o filenames 2>/dev/null
}

_warblet() {
  local program="${COMP_WORDS[0]}" current="${COMP_WORDS[COMP_CWORD]}"
  local previous="${COMP_WORDS[COMP_CWORD-1]}"
  COMPREPLY=()
  shopt -s extglob
  if [ "${program##*/}" = warblet ]; then
    # The player takes one tune and no options.
    [ "$COMP_CWORD" -eq 1 ] && _warblet_files "@($_warblet_tunes)" "$current"
    return 0
  fi
  case "$previous" in
    --from | --to)
      _warblet_words "rtttl"$'\n'"warblet"$'\n'"midi" "$current"
      return 0 ;;
    --bits)
      _warblet_words "8"$'\n'"16" "$current"
      return 0 ;;
    --rate)
      _warblet_words "$(printf '%s\n' 8000 11025 16000 22050 32000 44100 48000 96000)" "$current"
      return 0 ;;
    -d | --directory)
      local IFS=$'\n'
      COMPREPLY=($(compgen -d -- "$current"))
      compopt -o filenames 2>/dev/null
      return 0 ;;
    --volume | --repeat | --track | --channel | --octave-offset | --tune)
      return 0 ;;
  esac
  case "$current" in
    --from=* | --to=*)
      local IFS=$'\n'
      COMPREPLY=($(compgen -P "${current%%=*}=" -W "rtttl"$'\n'"warblet"$'\n'"midi" -- "${current#*=}"))
      return 0 ;;
    --bits=*)
      local IFS=$'\n'
      COMPREPLY=($(compgen -P "--bits=" -W "8"$'\n'"16" -- "${current#*=}"))
      return 0 ;;
    -*)
      _warblet_words "$(_warblet_options "$program")" "$current"
      return 0 ;;
  esac
  if [ "${program##*/}" = warblet-wav ]; then
    _warblet_files "@($_warblet_tunes|wav|WAV)" "$current"
  else
    _warblet_files "@($_warblet_tunes)" "$current"
  fi
  return 0
}

complete -F _warblet warblet warblet-wav warblet-convert
