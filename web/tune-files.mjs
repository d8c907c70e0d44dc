// What a file opened in the page holds: a MIDI file (by its bytes, or a
// RIFF-wrapped one), a collection of ringtones (several RTTTL tunes, one a
// line, as they are passed around), or a tune. The page reads MIDI through
// the converter (into Warblet's notation) and lets the user pick one tune
// of a collection; everything else is opened as it is, the player reading
// it as it reads a file.

// MThd, or RIFF....RMID (the Windows form of a MIDI file).
export function isMidi(bytes) {
  const at = (offset, text) => [...text].every(
      (c, i) => bytes[offset + i] === c.charCodeAt(0));
  return at(0, 'MThd') || (at(0, 'RIFF') && at(8, 'RMID'));
}

export const MIDI_NAME = /\.(mid|midi|kar|rmi)$/i;

// An RTTTL tune: a name, ':', controls of d=, o= and b= (or none), ':'
// and the notes.
const RINGTONE = /^\s*([^:\r\n]{0,64}):\s*((?:[dob]\s*=\s*\d+\s*,?\s*)*):\s*(\S.*)$/i;

// The ringtones of a collection: [{name, line, text}] for each line that
// holds one, when two or more do; [] for a single tune.
export function ringtonesOf(text) {
  const tunes = [];
  const lines = text.split(/\r\n|\r|\n/);
  for (let i = 0; i < lines.length; ++i) {
    const match = RINGTONE.exec(lines[i]);
    if (match) tunes.push({name: match[1].trim(), line: i + 1, text: lines[i].trim()});
  }
  return tunes.length >= 2 ? tunes : [];
}

// A tune's name as the page uses it (in the in-memory file system, the
// console's open line, downloads and links): what the user gave, without
// folders or control characters, at most 100 characters; `fallback` when
// nothing is left.
export function tuneName(name, fallback = 'tune.txt') {
  const plain = String(name ?? '').replace(/^.*[\\/]/, '')
      .replace(/[\u0000-\u001f\u007f]/g, '').trim().slice(0, 100);
  return plain === '' || plain === '.' || plain === '..' ? fallback : plain;
}

// The file name for a ringtone of a collection: its own name, as RTTTL.
export function ringtoneFileName(ringtone, index) {
  const base = ringtone.name.replace(/[^\p{L}\p{N} _-]/gu, '').trim().replace(/\s+/g, '-');
  return tuneName(base ? `${base}.rtttl` : `ringtone-${index + 1}.rtttl`);
}
