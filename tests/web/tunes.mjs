// The tunes the web tests play: every bundled example and a table of short
// tunes for the paths the page must show as the player does (no header,
// wrong notes, each byte-order mark, single-byte text, controls in a token,
// an empty file, RTTTL, tempo 0, a NUL). None draws a random tempo, so
// every run of one is the same.
import {readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';

const ascii = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
const utf16 = (text) => new Uint8Array([0xff, 0xfe,
                                        ...Buffer.from(text, 'utf16le')]);

export const testTunes = [
  {name: 'no-header.txt', bytes: ascii('4C 8D 4E')},
  {name: 'wrong-notes.txt',
   bytes: ascii('TEMPO=200 4C 4H C 0C 4Bb 8C- 8,C 16- 64A 4C2.5')},
  {name: 'utf16.txt', bytes: utf16('TEMPO=120\r\n4C2 8D2 \u00df\u00e9')},
  {name: 'utf8.txt',
   bytes: new Uint8Array([0xef, 0xbb, 0xbf,
                          ...Buffer.from('TEMPO=90 4C \u00df 4\u00e9 8\u{1F3B5}')])},
  {name: 'single-byte.txt', bytes: ascii('tempo=$78\t4c \x80 \xff 8#d')},
  {name: 'controls.txt', bytes: ascii('4C \x1b[31m \x07 \x7f 8D')},
  {name: 'empty.txt', bytes: new Uint8Array(0)},
  {name: 'beep.rtttl', bytes: ascii('Beep Song:d=8,o=5,b=160:c,e,g,4c6,p')},
  {name: 'tempo-zero.txt', bytes: ascii('TEMPO=0 4C 4D 4H')},
  {name: 'nul.txt', bytes: ascii('TEMPO=160 4C\x00 8D 8E')},
  {name: 'binary.txt', bytes: ascii('%1111000 TEMPO=%1111000 16-')},
];

export function exampleTunes(sourceDir) {
  const folder = join(sourceDir, 'examples');
  return readdirSync(folder).filter((name) => name.endsWith('.txt')).sort()
      .map((name) => ({name, bytes: new Uint8Array(
          readFileSync(join(folder, name)))}));
}

export function allTunes(sourceDir) {
  return [...exampleTunes(sourceDir), ...testTunes];
}
