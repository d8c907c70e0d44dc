// The playground: an editor, the player's console, a piano roll, downloads
// and share links around the module (warblet.mjs). Every text that comes
// from a tune, a file or a link is set as text (textContent, value), never
// as markup.

import {loadWarblet, OUTLINE_FIELDS, WebAudioOutput} from './warblet.mjs';
import {bytesOfText, textOfBytes} from './tune-bytes.mjs';
import {createTuneEditor} from './tune-editor.mjs';
import {createNotePalette} from './note-palette.mjs';
import {MIDI_NAME, isMidi, ringtoneFileName, ringtonesOf, tuneName}
  from './tune-files.mjs';
import {keepTune, keptDraft, recentTunes, tabId} from './tune-store.mjs';

// Past these the page still plays and converts everything, but draws and
// shares less, so that it stays responsive; the page says what it leaves
// out.
const MAX_ROLL_NOTES = 200000;  // notes drawn (evenly chosen)
// A whole link: browsers open none longer (Chromium's limit for a URL).
const MAX_SHARE_CHARACTERS = 1 << 21;
const OUTLINE_DELAY_MS = 250;
// The editor colours and marks no line longer than this.
const LONG_LINE_UNITS = 3000;
const LONG_LINE = new RegExp(`[^\\r\\n]{${LONG_LINE_UNITS + 1}}`);
// The longest tune kept in the browser (UTF-16 units; its storage holds
// about 5 Mi of them for the whole site).
const MAX_KEPT_TEXT = 1 << 20;
const ROLL_PADDING = 6;
const KIND_NOTE = 0;
const KIND_WRONG = 2;

const $ = (id) => document.getElementById(id);
const elements = {
  play: $('play'), stop: $('stop'), tune: $('tune'),
  examples: $('examples'), summary: $('wrong-summary'), roll: $('roll'),
  console: $('console'), consoleTitle: $('console-title'), status: $('status'),
  messages: $('messages'), share: $('share'), shareLink: $('share-link'),
  wav: $('download-wav'), warbletText: $('download-warblet'),
  rtttl: $('download-rtttl'), midi: $('download-midi'),
  name: $('tune-name'), openFile: $('open-file'), fileInput: $('file-input'),
  recent: $('recent'), kept: $('kept'), help: $('help'),
  helpButton: $('help-button'), palette: $('palette'),
  collection: $('collection'), collectionCount: $('collection-count'),
  collectionTunes: $('collection-tunes'), collectionOpen: $('collection-open'),
  playFrom: $('play-from'), loop: $('loop'), tempo: $('tempo'),
  rollNote: $('roll-note'), nowPlaying: $('now-playing'),
};

// The tune: the bytes of an opened file or link, played as they are until
// the first edit; from then on the editor's text.
const tune = {bytes: null, name: 'tune.txt', edited: true};
let warblet = null;
let editor = null;
let helper = null;
let audio = null;
let playing = false;
let playhead = null;  // {startTime, duration, fromMs, outline}

// --- Bytes and text ---------------------------------------------------------

// The editor's text is read once for each use: reading a long one is a
// copy of it.
function currentBytes(text = null) {
  if (!tune.edited && tune.bytes) return tune.bytes;
  return bytesOfText(text ?? editor.text());
}

// The tune for the worker: its bytes, or the editor's text (the worker
// makes the bytes, off the page's thread).
function currentTune(text = null) {
  if (!tune.edited && tune.bytes) return tune.bytes.slice();
  return text ?? editor.text();
}

function baseName() {
  return tune.name.replace(/\.[^.]*$/, '') || 'tune';
}

// --- The worker: outlines and the downloads' files --------------------------

// The module in a worker (warblet-worker.mjs), with the page's own module
// as the fallback where no worker starts.
class Helper {
  static start() {
    return new Promise((done) => {
      let worker;
      try {
        worker = new Worker(new URL('./warblet-worker.mjs', import.meta.url),
                            {type: 'module'});
      } catch (error) {
        done(null);
        return;
      }
      worker.onmessage = ({data}) => done(data.ready ? new Helper(worker) : null);
      worker.onerror = () => done(null);
    });
  }

  constructor(worker) {
    this.worker = worker;
    this.calls = new Map();
    this.next = 1;
    worker.onmessage = ({data}) => {
      const call = this.calls.get(data.id);
      this.calls.delete(data.id);
      if (data.problem) call.failed(new Error(data.problem));
      else call.done(data.result);
    };
    worker.onerror = (event) => {
      for (const call of this.calls.values()) call.failed(new Error(event.message));
      this.calls.clear();
    };
  }

  call(call, tune, name, options) {
    const id = this.next++;
    return new Promise((done, failed) => {
      this.calls.set(id, {done, failed});
      this.worker.postMessage({id, call, tune, name, options},
                              tune instanceof Uint8Array ? [tune.buffer] : []);
    });
  }
}

// Asks the worker, or the page's module where there is none, about the
// tune (of the editor's `text`, when it has just been read).
async function ask(call, options = undefined, text = null) {
  if (helper) return helper.call(call, currentTune(text), tune.name, options);
  const bytes = currentBytes(text);
  if (call === 'outline') return warblet.outlineTable(bytes, {name: tune.name});
  if (call === 'wav') return warblet.wav(bytes, {name: tune.name, ...options});
  return warblet.convert(bytes, {name: tune.name, ...options});
}

// --- Share links: #t= and the bytes in base64url without padding ----------

export function encodeShare(bytes) {
  let binary = '';
  for (let at = 0; at < bytes.length; at += 0x8000) {
    binary += String.fromCharCode.apply(null, bytes.subarray(at, at + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The bytes of a link's tune, or {problem} saying why there are none.
export function decodeShare(text) {
  if (text.length > MAX_SHARE_CHARACTERS) {
    return {problem: `This share link is too long: ${text.length} characters, at most ${MAX_SHARE_CHARACTERS}.`};
  }
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1) {
    return {problem: 'This share link is broken: its tune is not base64url text.'};
  }
  const padded = text.replace(/-/g, '+').replace(/_/g, '/') +
      '='.repeat((4 - text.length % 4) % 4);
  let binary;
  try {
    binary = atob(padded);
  } catch (error) {
    return {problem: 'This share link is broken: its tune is not base64url text.'};
  }
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return {bytes};
}

// A link's tune and its name: #t=BYTES, then &n= and the name (percent-
// encoded) when the tune has one of its own.
function linkParts(hash) {
  const [data, ...rest] = hash.slice(3).split('&');
  let name = 'tune.txt';
  for (const part of rest) {
    if (!part.startsWith('n=')) continue;
    try {
      name = tuneName(decodeURIComponent(part.slice(2)));
    } catch (error) {
      // A name that is no percent-encoding: the tune keeps the default.
    }
  }
  return {data, name};
}

function openFromLink({undoable = true} = {}) {
  const hash = location.hash;
  if (!hash.startsWith('#t=')) return false;
  const {data, name} = linkParts(hash);
  const result = decodeShare(data);
  if (result.problem) {
    showStatus(result.problem, true);
    return true;
  }
  openBytes(result.bytes, name, {undoable});
  showStatus(`Opened ${tune.name} from the share link.`);
  return true;
}

// --- The editor, its wrong notes and the piano roll ------------------------

// Opens a tune's bytes in the editor, as one step that Ctrl+Z takes back
// (but for the page's first tune).
function openBytes(bytes, name, {undoable = true} = {}) {
  tune.bytes = bytes;
  setName(name);
  tune.edited = false;
  settingText = true;
  try {
    editor.setText(textOfBytes(bytes), {undoable});
  } finally {
    settingText = false;
  }
  ++textVersion;
  forgetMessages();
  showLoadedExample(name);
  refreshOutline();
  scheduleKeep();
}

// Opens a text as an edited tune (a file converted, a tune kept in the
// browser), as one step that Ctrl+Z takes back unless `undoable` is false.
function openText(text, name, {undoable = true} = {}) {
  tune.bytes = null;
  setName(name);
  tune.edited = true;
  settingText = true;
  try {
    editor.setText(text, {undoable});
  } finally {
    settingText = false;
  }
  scheduleOutline();
  scheduleKeep();
}

// The tune's name: the console's open line, the downloads' names and the
// share link's carry it; the name box shows it and renames it.
function setName(name) {
  tune.name = tuneName(name);
  if (elements.name.value !== tune.name) elements.name.value = tune.name;
  // An example replaced whole by the user's own is no longer the one shown.
  showLoadedExample(tune.name);
}

// The example pill of the tune opened, pressed; none for another tune.
function showLoadedExample(name) {
  for (const button of elements.examples.querySelectorAll('button')) {
    button.setAttribute('aria-pressed', String(button.dataset.example === name));
  }
}

// The outline is made in the worker a moment after the last edit; one is
// asked at a time, and one made of an older text is dropped.
let outline = null;
let textVersion = 0;  // counts the editor's texts
let outlineVersion = -1;  // the text the outline was made of
let outlineTimer = 0;
let outlineAsking = null;  // the Promise of the asking under way
let settingText = false;  // the page, not the user, is changing the text

function scheduleOutline() {
  ++textVersion;
  forgetMessages();
  document.body.dataset.outline = 'waiting';
  clearTimeout(outlineTimer);
  outlineTimer = setTimeout(refreshOutline, OUTLINE_DELAY_MS);
}

function refreshOutline() {
  clearTimeout(outlineTimer);
  outlineTimer = 0;
  if (!warblet) return Promise.resolve();
  if (!outlineAsking) {
    outlineAsking = (async () => {
      document.body.dataset.outline = 'making';
      try {
        while (outlineVersion !== textVersion && !outlineTimer) {
          const version = textVersion;
          const text = editor.text();
          const made = await ask('outline', undefined, text);
          outlineVersion = version;
          if (version === textVersion) showOutline(made, text);
        }
      } finally {
        outlineAsking = null;
        document.body.dataset.outline =
            outlineVersion === textVersion ? 'made' : 'waiting';
      }
    })();
  }
  return outlineAsking;
}

// The outline of the text in the editor now, once it is made.
async function currentOutline() {
  while (outlineVersion !== textVersion) await refreshOutline();
  return outline;
}

function showOutline(made, text) {
  outline = made;
  outline.text = text;
  outline.wrongAt = wrongTokenPlaces(made, text);
  showSummary();
  const places = outline.wrongAt.places;
  const tokens = outline.wrongAt.tokens;
  editor.setWrongNotes(places, tokens, wrongNoteReason);
  drawRoll();
  showTempo();
}

const kindOf = (i) => outline.table[i * OUTLINE_FIELDS];
const tokenOf = (i) => outline.noteText.substr(outline.table[i * OUTLINE_FIELDS + 4],
                                              outline.table[i * OUTLINE_FIELDS + 5]);

// Where each wrong note of the listed fields stands in the editor's text:
// {places: pairs of start and end, tokens: the player's text of each}.
// The fields are the text's fields in order, as the player cuts them
// (fieldPlaces), less the tempo header; so the n-th field is found at the
// n-th place in one walk, even where the player's text of a field is not
// the editor's (a byte that is no UTF-8 is '?' there and U+FFFD here).
function wrongTokenPlaces(made, text) {
  const none = {places: new Uint32Array(0), tokens: []};
  if (made.rtttl || made.midi || made.wrongNotes === 0) return none;
  const skip = made.header ? 1 : 0;
  const fields = fieldPlaces(text, made.listed + skip);
  const places = [];
  const tokens = [];
  const {table} = made;
  for (let i = 0; i < made.listed && i + skip < fields.length / 2; ++i) {
    if (table[i * OUTLINE_FIELDS] !== KIND_WRONG) continue;
    places.push(fields[2 * (i + skip)], fields[2 * (i + skip) + 1]);
    tokens.push(made.noteText.substr(table[i * OUTLINE_FIELDS + 4],
                                     table[i * OUTLINE_FIELDS + 5]));
  }
  return {places: Uint32Array.from(places), tokens};
}

// The places (pairs of start and end) of the first `count` fields of the
// tune's text as the player cuts it: the text up to its first NUL, split at
// line ends, tabs and spaces, with the first "= " and then the first " ="
// joined (so that "TEMPO = 120" is one field).
export function fieldPlaces(text, count) {
  const end = text.indexOf('\0') < 0 ? text.length : text.indexOf('\0');
  const starts = [];
  const ends = [];
  const blank = (c) => c === 32 || c === 10 || c === 13 || c === 9;
  let at = 0;
  // Two fields more than asked: a join takes in the field after it.
  while (at < end && starts.length < count + 2) {
    while (at < end && blank(text.charCodeAt(at))) ++at;
    if (at >= end) break;
    const start = at;
    while (at < end && !blank(text.charCodeAt(at))) ++at;
    starts.push(start);
    ends.push(at);
  }
  const join = (i) => {  // field i takes in field i + 1
    ends[i] = ends[i + 1];
    starts.splice(i + 1, 1);
    ends.splice(i + 1, 1);
  };
  // "= ": a field that ends in '=' with a blank after it.
  for (let i = 0; i < starts.length; ++i) {
    if (text[ends[i] - 1] === '=' && ends[i] < end) {
      if (i + 1 < starts.length) join(i);
      break;
    }
  }
  // " =": a field that begins with '=' with a blank before it.
  for (let i = 0; i < starts.length; ++i) {
    if (text[starts[i]] === '=' && starts[i] > 0) {
      if (i > 0) join(i - 1);
      break;
    }
  }
  const places = new Uint32Array(2 * Math.min(count, starts.length));
  for (let i = 0; i < places.length / 2; ++i) {
    places[2 * i] = starts[i];
    places[2 * i + 1] = ends[i];
  }
  return places;
}

const NOTE_NAMES = ['C', '#C', 'D', '#D', 'E', '#E', 'F', '#F', 'G', '#G',
                    'A', '#A', 'B', '#B'];

// Why the player takes `token` for a wrong note, for its tooltip: the
// player reads the first digit run as the length (1 to 32, for a whole to
// a thirty-second note) and the first run of '#', ',', '-' and letters as
// the name, which must be one of NOTE_NAMES or '-' for a rest.
export function wrongNoteReason(token) {
  const upper = Array.from(token, (c) => {
    const u = c.toUpperCase();
    return u.length === c.length ? u : c;
  }).join('');
  const numbers = upper.match(/[0-9]+/g);
  const played = 'It plays as a short rest.';
  const head = `Wrong note '${token}':`;
  if (!numbers) {
    return `${head} it has no length. A note begins with its length, ` +
        `1 to 32 (4C is a quarter C, 16- a sixteenth rest). ${played}`;
  }
  const length = Number(BigInt(numbers[0]) % 4294967296n);
  if (length === 0 || length >= 2147483648) {
    return `${head} its length ${numbers[0]} is not a positive number ` +
        `(1 is a whole note, 4 a quarter, 32 a thirty-second). ${played}`;
  }
  const name = upper.match(/[#,A-Z-]+/);
  if (!name) {
    return `${head} it has no note name: C, #C, D, … B, or - for a rest ` +
        `(4C, 8#F2, 16-). ${played}`;
  }
  return `${head} '${name[0]}' is no note name: the names are ` +
      `${NOTE_NAMES.join(' ')} and - for a rest. ${played}`;
}

// Under the editor: how many wrong notes, the first few, and which of them
// are not marked in the text, when any.
function showSummary() {
  const count = outline.wrongNotes;
  if (count === 0) {
    elements.summary.textContent = '';
    return;
  }
  const first = [];
  for (let i = 0; i < outline.listed && first.length < 5; ++i) {
    if (kindOf(i) === KIND_WRONG) first.push(`'${tokenOf(i)}'`);
  }
  const marked = outline.wrongAt.tokens.length;
  let unmarked = '';
  if (outline.rtttl || outline.midi) {
    // An RTTTL tune's or a MIDI file's wrong notes are its conversion's, not
    // its text's.
  } else if (marked < count) {
    unmarked = ` ${count - marked} of them, after the first ${outline.listed} ` +
        'fields, are not marked in the text.';
  }
  // The editor draws no marks in a line that long (see tune-editor.mjs).
  if (marked > 0 && LONG_LINE.test(outline.text)) {
    unmarked += ` Lines longer than ${LONG_LINE_UNITS} characters show no marks ` +
        '(the pointer, the caret and F8 still find them).';
  }
  const listed = first.length === 0 ? '' :
      `: ${first.join(', ')}${count > first.length ? ', …' : ''}`;
  elements.summary.textContent = `${count} wrong ${count === 1 ? 'note' : 'notes'}` +
      `${listed} (played as short rests).${unmarked}`;
}

// The piano roll: pitch over time, note names at the left, seconds below,
// wrong notes as red ticks; past the fields it lists (the first 200,000) it
// draws nothing and says so. While a tune plays, the roll keeps showing that
// tune (an edit meanwhile is drawn once it ends), with a playhead and the
// note under it lit up.
let rollImage = null;
let roll = null;  // {outline, geometry} of what the roll shows
const PITCH_NAMES = ['C', 'C♯', 'D', 'D♯', 'E', 'F', 'F♯', 'G', 'G♯', 'A', 'A♯', 'B'];
const ROLL_COLOURS = {
  back: '#10161d', grid: '#243140', label: '#a9b4c0', note: '#16c60c',
  wrong: '#e74856', undrawn: '#1c2530', playhead: '#f9f1a5', playing: '#f2f2f2',
};

// The scientific name of the pitch of `hertz` (A4 = 440 Hz), to the nearest
// semitone.
export function pitchName(hertz) {
  const semitone = Math.round(69 + 12 * Math.log2(hertz / 440));
  return `${PITCH_NAMES[((semitone % 12) + 12) % 12]}${Math.floor(semitone / 12) - 1}`;
}

// "12.5 s", or "m:ss" from a minute on.
export function timeLabel(ms, step = 1000) {
  const seconds = ms / 1000;
  if (seconds < 60) {
    return `${step < 1000 ? seconds.toFixed(1) : Math.round(seconds)} s`;
  }
  const whole = Math.round(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

const TIME_STEPS = [100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000,
                    60000, 120000, 300000, 600000, 1200000, 3600000];

// The end of the last field drawn, when the roll does not reach the end of
// the tune (its outline lists only the first fields).
function drawnUntilMs(shown) {
  if (!shown || shown.fields <= shown.listed || shown.listed === 0) return null;
  const f = (shown.listed - 1) * OUTLINE_FIELDS;
  return shown.table[f + 1] + shown.table[f + 2];
}

function drawRoll({force = false} = {}) {
  // A tune playing keeps its roll until it ends.
  if (playing && roll && !force) return;
  const shown = outline;
  const canvas = elements.roll;
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.fillStyle = ROLL_COLOURS.back;
  context.fillRect(0, 0, width, height);
  const total = shown ? shown.lengthMs : 0;
  const pad = ROLL_PADDING * ratio;
  const gutter = Math.round(38 * ratio);  // the note names
  const axis = Math.round(16 * ratio);  // the seconds
  const plotWidth = Math.max(1, width - gutter);
  const x = (ms) => gutter + (total > 0 ? (ms / total) * plotWidth : 0);
  let low = 8;
  let high = 9;
  const y = (log) => height - axis - pad -
      ((log - low) / (high - low)) * (height - axis - 3 * pad);
  roll = {outline: shown, x, y, total, gutter, ratio};
  const font = `${Math.round(10 * ratio)}px ui-monospace, "DejaVu Sans Mono", monospace`;
  context.font = font;
  context.textBaseline = 'middle';
  let summary = 'Piano roll: no notes';
  if (total > 0) {
    const {table, listed} = shown;
    const at = (i, field) => table[i * OUTLINE_FIELDS + field];
    let lowest = Infinity;
    let highest = -Infinity;
    let notes = 0;
    for (let i = 0; i < listed; ++i) {
      if (at(i, 0) !== KIND_NOTE) continue;
      ++notes;
      lowest = Math.min(lowest, at(i, 3));
      highest = Math.max(highest, at(i, 3));
    }
    if (notes > 0) {
      low = Math.log2(lowest);
      high = Math.log2(highest);
    }
    if (high - low < 1) { low -= 0.5; high += 0.5; }
    drawPitchLabels(context, {low, high, y, width, gutter, ratio});
    drawTimeLabels(context, {total, x, width, height, axis, ratio});
    const until = drawnUntilMs(shown);
    if (until !== null) {
      context.fillStyle = ROLL_COLOURS.undrawn;
      context.fillRect(x(until), 0, width - x(until), height - axis);
    }
    drawNotes(context, {shown, x, y, width, height, pad, ratio, axis});
    summary = notes > 0 ?
      `Piano roll: ${notes.toLocaleString('en')} notes from ${pitchName(lowest)} to ${pitchName(highest)} ` +
      `over ${timeLabel(total, 100)}` : `Piano roll: rests only, ${timeLabel(total, 100)}`;
    if (until !== null) summary += `, drawn up to ${timeLabel(until, 100)}`;
    canvas.dataset.drawnMs = String(until ?? total);
  } else {
    canvas.dataset.drawnMs = '0';
  }
  canvas.setAttribute('aria-label', summary);
  showRollNote(shown, total);
  rollImage = context.getImageData(0, 0, width, height);
  canvas.dataset.notes = String(shown ? shown.fields : 0);
  canvas.dataset.totalMs = String(total);
}

// Under the roll: where it stops drawing, when it does not reach the end.
function showRollNote(shown, total) {
  const until = drawnUntilMs(shown);
  elements.rollNote.textContent = until === null ? '' :
    `The roll draws the first ${shown.listed.toLocaleString('en')} of ` +
    `${shown.fields.toLocaleString('en')} fields: up to ${timeLabel(until, 100)} ` +
    `of ${timeLabel(total, 100)}. The whole tune plays.`;
}

function drawPitchLabels(context, {low, high, y, width, gutter, ratio}) {
  // The semitones in view (C4 is 60), and a step between labels that
  // leaves them apart.
  const semitoneOf = (log) => 69 + 12 * (log - Math.log2(440));
  const from = Math.ceil(semitoneOf(low) - 0.5);
  const to = Math.floor(semitoneOf(high) + 0.5);
  const room = Math.abs(y(low) - y(high)) / Math.max(1, to - from);
  const step = [1, 2, 3, 4, 6, 12, 24, 36].find((s) => room * s >= 13 * ratio) || 48;
  context.textAlign = 'right';
  for (let semitone = from; semitone <= to; ++semitone) {
    if (((semitone % step) + step) % step !== 0) continue;
    const log = Math.log2(440) + (semitone - 69) / 12;
    const at = Math.round(y(log));
    context.fillStyle = ROLL_COLOURS.grid;
    context.fillRect(gutter, at, width - gutter, Math.max(1, ratio / 2));
    context.fillStyle = ROLL_COLOURS.label;
    context.fillText(pitchName(440 * 2 ** ((semitone - 69) / 12)), gutter - 4 * ratio, at);
  }
}

function drawTimeLabels(context, {total, x, width, height, axis, ratio}) {
  const room = 64 * ratio;
  const step = TIME_STEPS.find((s) => x(s) - x(0) >= room) ||
      TIME_STEPS[TIME_STEPS.length - 1];
  context.textAlign = 'center';
  for (let ms = 0; ms <= total; ms += step) {
    const at = Math.round(x(ms));
    context.fillStyle = ROLL_COLOURS.grid;
    context.fillRect(at, 0, Math.max(1, ratio / 2), height - axis);
    context.fillStyle = ROLL_COLOURS.label;
    context.textAlign = ms === 0 ? 'left' : at > width - room / 2 ? 'right' : 'center';
    context.fillText(timeLabel(ms, step), at, height - axis / 2);
  }
}

function drawNotes(context, {shown, x, y, width, height, pad, ratio, axis}) {
  const {table, listed} = shown;
  const at = (i, field) => table[i * OUTLINE_FIELDS + field];
  const stride = Math.max(1, Math.ceil(listed / MAX_ROLL_NOTES));
  const bar = Math.max(2, 3 * ratio);
  const bottom = height - axis;
  // Many notes fall on one pixel in a long tune: a short bar or a tick is
  // drawn once where it falls.
  const shortBars = new Uint8Array(width * height);
  const ticks = new Uint8Array(width);
  for (let i = 0; i < listed; i += stride) {
    const kind = at(i, 0);
    const left = x(at(i, 1));
    const column = Math.max(0, Math.min(width - 1, Math.floor(left)));
    if (kind === KIND_NOTE) {
      const top = y(Math.log2(at(i, 3))) - bar / 2;
      const length = Math.max(1, x(at(i, 1) + at(i, 2)) - left - ratio);
      const cell = Math.max(0, Math.min(height - 1, Math.floor(top))) * width + column;
      if (length < 2) {
        if (shortBars[cell]) continue;
        shortBars[cell] = 1;
      }
      context.fillStyle = ROLL_COLOURS.note;
      context.fillRect(left, top, length, bar);
    } else if (kind === KIND_WRONG && !ticks[column]) {
      ticks[column] = 1;
      context.fillStyle = ROLL_COLOURS.wrong;
      context.fillRect(left, bottom - pad, Math.max(2, 2 * ratio), pad);
      context.fillRect(left, 0, Math.max(1, ratio), pad / 2);
    }
  }
}

// The field sounding at `ms` of the outline (by bisection over the
// starts), or -1.
function fieldAt(shown, ms) {
  if (!shown || shown.listed === 0) return -1;
  const {table} = shown;
  let low = 0;
  let high = shown.listed;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (table[middle * OUTLINE_FIELDS + 1] <= ms) low = middle + 1;
    else high = middle;
  }
  const i = low - 1;
  if (i < 0) return -1;
  const f = i * OUTLINE_FIELDS;
  return ms < table[f + 1] + table[f + 2] ? i : -1;
}

function drawPlayhead() {
  if (!playhead || !rollImage || !audio.context) return;
  const canvas = elements.roll;
  const context = canvas.getContext('2d');
  context.putImageData(rollImage, 0, 0);
  const seconds = audio.context.currentTime - playhead.startTime;
  const fraction = playhead.duration > 0 ? seconds / playhead.duration : 1;
  if (fraction >= 1) {
    endPlayhead();
    return;
  }
  const ms = playhead.fromMs + Math.max(0, seconds) * 1000;
  const field = roll && roll.outline === playhead.outline ? fieldAt(roll.outline, ms) : -1;
  const ratio = window.devicePixelRatio || 1;
  if (field >= 0 && roll) {
    const f = field * OUTLINE_FIELDS;
    const {table} = roll.outline;
    if (table[f] === KIND_NOTE) {
      const bar = Math.max(4, 5 * ratio);
      const left = roll.x(table[f + 1]);
      context.fillStyle = ROLL_COLOURS.playing;
      context.fillRect(left, roll.y(Math.log2(table[f + 3])) - bar / 2,
                       Math.max(2, roll.x(table[f + 1] + table[f + 2]) - left - ratio), bar);
    }
  }
  const x = roll ? roll.x(ms) : fraction * canvas.width;
  context.fillStyle = ROLL_COLOURS.playhead;
  context.fillRect(x, 0, Math.max(1, ratio), canvas.height);
  canvas.dataset.playhead = fraction.toFixed(3);
  canvas.dataset.playingMs = String(Math.round(ms));
  canvas.dataset.playingField = String(field);
  showPlaying(field);
  requestAnimationFrame(drawPlayhead);
}

function endPlayhead() {
  playhead = null;
  const canvas = elements.roll;
  canvas.dataset.playhead = '';
  canvas.dataset.playingField = '-1';
  if (rollImage) canvas.getContext('2d').putImageData(rollImage, 0, 0);
  showPlaying(-1);
}

// --- The console -------------------------------------------------------------

// Items come in bursts while the module works (100,000 wrong notes are
// 300,000 items within one call); they are put on screen in slices, each
// within a budget, so that the page answers in between (a timer, not a
// frame, so that a hidden page drains them too).
const CONSOLE_SLICE_MS = 8;
// Past this many lines only a window of them around the view is laid out;
// the others stay in the log, folded (display: none), with their height
// kept as margins, since laying out and painting every line of 100,000 in
// every frame is what stalls the page.
const CONSOLE_FOLD_PAST = 2000;
const CONSOLE_WINDOW = 800;
let pendingItems = [];
let pendingAt = 0;
let flushScheduled = false;
let currentLine = null;
let drained = null;  // {promise, done} while items wait
const consoleLines = [];
let consoleWindow = {from: 0, to: Infinity};  // the lines not folded
let consoleAtEnd = true;
let consoleLayoutScheduled = false;
let consoleLineHeight = 0;
let consoleScrolledTo = 0;  // where the page last scrolled the console

// One item: into the line begun (on screen or in `lines`), or a new line
// appended to `lines`.
function showItem(item, lines) {
  if (!currentLine) {
    currentLine = document.createElement('div');
    currentLine.className = 'line';
    const index = consoleLines.length;
    if (index < consoleWindow.from || index >= consoleWindow.to) {
      currentLine.classList.add('folded');
    }
    consoleLines.push(currentLine);
    lines.append(currentLine);
  }
  if (item.text !== '') {
    const span = document.createElement('span');
    span.className = `c${item.foreground}` +
        (item.background ? ` b${item.background}` : '');
    span.dataset.colour = String(item.foreground);
    span.textContent = item.text;
    currentLine.append(span);
  }
  if (item.newline) currentLine = null;
}

function flushConsole() {
  flushScheduled = false;
  const deadline = performance.now() + CONSOLE_SLICE_MS;
  const lines = document.createDocumentFragment();
  while (pendingAt < pendingItems.length) {
    showItem(pendingItems[pendingAt++], lines);
    if ((pendingAt & 255) === 0 && performance.now() > deadline) break;
  }
  elements.console.append(lines);
  if (pendingAt === pendingItems.length) {
    pendingItems = [];
    pendingAt = 0;
    if (drained) drained.done();
    drained = null;
  } else {
    scheduleFlush();
  }
  scheduleConsoleLayout();
}

function scheduleFlush() {
  if (flushScheduled) return;
  flushScheduled = true;
  setTimeout(flushConsole, 0);
}

function takeItem(item) {
  pendingItems.push(item);
  scheduleFlush();
}

// Resolves once every item taken is on screen.
function consoleDrained() {
  if (pendingAt === pendingItems.length) return Promise.resolve();
  if (!drained) {
    let done;
    const promise = new Promise((resolve) => { done = resolve; });
    drained = {promise, done};
  }
  scheduleFlush();
  return drained.promise;
}

// Once a frame: the window of lines laid out (around the view, or the last
// ones while the console follows its end), and the view at the end unless
// the reader scrolled away from it.
function scheduleConsoleLayout() {
  if (consoleLayoutScheduled) return;
  consoleLayoutScheduled = true;
  requestAnimationFrame(layOutConsole);
}

function foldLines(from, to, folded) {
  for (let i = from; i < to; ++i) consoleLines[i].classList.toggle('folded', folded);
}

function layOutConsole() {
  consoleLayoutScheduled = false;
  const log = elements.console;
  const count = consoleLines.length;
  if (count > CONSOLE_FOLD_PAST) {
    if (!consoleLineHeight) {
      consoleLineHeight = parseFloat(getComputedStyle(log).lineHeight) || 20;
    }
    const view = Math.ceil(log.clientHeight / consoleLineHeight);
    const first = consoleAtEnd ? count - view :
        Math.floor(log.scrollTop / consoleLineHeight);
    const from = Math.max(0, Math.min(first - (CONSOLE_WINDOW - view) / 2,
                                      count - CONSOLE_WINDOW)) | 0;
    const to = Math.min(count, from + CONSOLE_WINDOW);
    const old = consoleWindow;
    const oldTo = Math.min(old.to, count);
    foldLines(old.from, Math.min(oldTo, from), true);
    foldLines(Math.max(old.from, to), oldTo, true);
    foldLines(from, Math.min(to, old.from), false);
    foldLines(Math.max(from, oldTo), to, false);
    consoleWindow = {from, to};
    spaceConsole(consoleLines[from], consoleLines[to - 1],
                 Math.round(from * consoleLineHeight),
                 Math.round((count - to) * consoleLineHeight));
  }
  if (consoleAtEnd) {
    log.scrollTop = log.scrollHeight;
    consoleScrolledTo = log.scrollTop;
  }
}

// The folded lines' height, as margins of the first and last line laid out
// (the log's own padding would grow it past its height, and an inherited
// property would restyle every line).
let consoleSpaced = [];

function spaceConsole(first, last, before, after) {
  for (const line of consoleSpaced) line.style.margin = '';
  first.style.marginTop = `${before}px`;
  last.style.marginBottom = `${after}px`;
  consoleSpaced = [first, last];
}

function noteConsoleScroll() {
  const log = elements.console;
  // Scrolled here by the page, while lines kept coming: still at the end.
  if (consoleAtEnd && log.scrollTop === consoleScrolledTo) return;
  consoleAtEnd = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
  if (consoleLines.length > CONSOLE_FOLD_PAST) scheduleConsoleLayout();
}

function clearConsole() {
  pendingItems = [];
  pendingAt = 0;
  currentLine = null;
  if (drained) drained.done();
  drained = null;
  consoleLines.length = 0;
  consoleWindow = {from: 0, to: Infinity};
  consoleAtEnd = true;
  elements.console.replaceChildren();
  consoleSpaced = [];
}

// --- Playing -------------------------------------------------------------------

function showStatus(text, problem = false) {
  elements.status.textContent = text;
  elements.status.classList.toggle('problem', problem);
}

// The run under way: the outline of what it plays (once known), and where
// in the tune it starts.
let run = null;  // {outline, fromMs, fromField, version}
let playNext = null;  // the field to play from once the run stopped ends
let stoppedByUser = false;

// The bytes that play the tune from field `from` of `shown` on: its tempo
// as a header and the player's note text from that field.
function bytesFrom(shown, from) {
  const offset = shown.table[from * OUTLINE_FIELDS + 4];
  return bytesOfText(`TEMPO=${shown.tempo} ${shown.noteText.slice(offset)}`);
}

// Plays the tune, from its start or from the listed field `from`; Loop
// plays it again from there when it ends. Play takes the focus to Stop,
// and the end takes it back to Play.
async function play(from = 0) {
  if (!warblet) return;
  if (playing) {
    // Another start while one plays: this one ends first.
    playNext = from;
    stop();
    return;
  }
  playing = true;
  const hadFocus = document.activeElement === elements.play ||
      document.activeElement === elements.playFrom;
  elements.play.disabled = true;
  elements.playFrom.disabled = true;
  elements.stop.disabled = false;
  clearConsole();
  const version = textVersion;
  const known = outlineVersion === textVersion ? outline : null;
  const fromField = known && from > 0 && from < known.listed ? from : 0;
  run = {outline: known, fromField, version,
         fromMs: fromField > 0 ? known.table[fromField * OUTLINE_FIELDS + 1] : 0};
  if (!known) {
    // Made a moment after the edit: the run follows the text once it is.
    currentOutline().then((made) => {
      if (run && run.version === version && !run.outline) {
        run.outline = made;
        if (playhead) playhead.outline = made;
        drawRoll({force: true});
      }
    });
  }
  const fromText = fromField > 0 ? ` from ${timeLabel(run.fromMs, 100)}` : '';
  showStatus(`Playing${fromText}…`);
  const started = performance.now();
  document.body.dataset.state = 'playing';
  let again = false;
  try {
    const running = warblet.play(fromField > 0 ? bytesFrom(known, fromField) : currentBytes(), {
      name: tune.name, onItem: takeItem,
      onTitle: (title) => { elements.consoleTitle.textContent = title; },
    });
    // The run hands its sound to Web Audio before its first wait: the
    // focus and the roll (a layout and a drawing, 2 ms together) come after
    // the sound's start rather than before it.
    if (hadFocus) elements.stop.focus();
    if (known) drawRoll({force: true});
    await running;
    again = !stoppedByUser && elements.loop.checked;
    showStatus(stoppedByUser ? 'Stopped.' :
               `Done in ${((performance.now() - started) / 1000).toFixed(1)} s.` +
               (again ? ' Playing it again (Loop).' : ''));
  } catch (error) {
    showStatus(`The run failed: ${error.message}`, true);
  } finally {
    await consoleDrained();
    if (again && stoppedByUser) {
      // Stopped after the end, while its last lines were shown: no round
      // follows.
      again = false;
      showStatus('Stopped.');
    }
    stoppedByUser = false;
    playing = false;
    run = null;
    endPlayhead();
    // An edit made while it played is drawn now.
    if (outline && roll && roll.outline !== outline) drawRoll();
    elements.play.disabled = false;
    elements.playFrom.disabled = false;
    elements.stop.disabled = true;
    const next = playNext;
    playNext = null;
    document.body.dataset.state = 'idle';
    if (next !== null) {
      play(next);
    } else if (again) {
      play(fromField);
    } else if (document.activeElement === elements.stop ||
               document.activeElement === document.body) {
      elements.play.focus();
    }
  }
}

function stop() {
  if (!playing) return;
  stoppedByUser = true;
  warblet.stop();
}

// Plays from the field at the caret (or the first after it).
async function playFromCaret() {
  const shown = await currentOutline();
  play(fieldAtOffset(shown, caretOffset()));
}

// Plays from the field under a click on the roll.
function playFromRoll(event) {
  const shown = roll && roll.outline;
  if (!shown || roll.total <= 0) return;
  const box = elements.roll.getBoundingClientRect();
  const px = (event.clientX - box.left) * (elements.roll.width / box.width);
  const ms = ((px - roll.gutter) / (elements.roll.width - roll.gutter)) * roll.total;
  if (ms < 0) return;
  let field = fieldAt(shown, ms);
  if (field < 0) {
    // Between fields (or past those listed): the next one.
    field = Math.min(shown.listed - 1, firstFieldFrom(shown, ms));
  }
  play(Math.max(0, field));
}

function firstFieldFrom(shown, ms) {
  let low = 0;
  let high = shown.listed;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (shown.table[middle * OUTLINE_FIELDS + 1] < ms) low = middle + 1;
    else high = middle;
  }
  return low;
}

// Where each listed field of the outline stands in the editor's text, as
// pairs of start and end (none past those found, and none for an RTTTL
// tune, whose fields are its conversion's): the text's fields as the
// player cuts them, less the tempo header; found once, when a run or the
// caret first needs them.
function fieldPlacesOf(shown) {
  if (shown.places) return shown.places;
  const places = new Uint32Array(2 * shown.listed).fill(NOWHERE);
  shown.places = places;
  if (shown.rtttl || typeof shown.text !== 'string') return places;
  const skip = shown.header ? 1 : 0;
  const fields = fieldPlaces(shown.text, shown.listed + skip);
  for (let i = 0; i < shown.listed && i + skip < fields.length / 2; ++i) {
    places[2 * i] = fields[2 * (i + skip)];
    places[2 * i + 1] = fields[2 * (i + skip) + 1];
  }
  return places;
}
const NOWHERE = 0xffffffff;

// The listed field at the editor's offset `at`, or the first after it (0
// when there is none, or the text has no places).
function fieldAtOffset(shown, at) {
  if (!shown || shown.listed === 0) return 0;
  const places = fieldPlacesOf(shown);
  let low = 0;
  let high = shown.listed;
  while (low < high) {
    const middle = (low + high) >> 1;
    const end = places[2 * middle + 1];
    if (end !== NOWHERE && end < at) low = middle + 1;
    else high = middle;
  }
  return low < shown.listed && places[2 * low] !== NOWHERE ? low : 0;
}

// The field sounding now: lit up in the editor (while the editor's text is
// still the tune that plays) and named under the roll.
let shownPlaying = -2;

function showPlaying(field) {
  if (field === shownPlaying) return;
  shownPlaying = field;
  const shown = playhead && playhead.outline;
  if (field < 0 || !shown) {
    highlightPlaying(null);
    elements.nowPlaying.textContent = '';
    return;
  }
  const f = field * OUTLINE_FIELDS;
  const token = shown.noteText.substr(shown.table[f + 4], shown.table[f + 5]);
  const kind = shown.table[f];
  const what = kind === KIND_NOTE ? `${token} (${pitchName(shown.table[f + 3])})` :
    kind === KIND_WRONG ? `${token} (wrong, a short rest)` : `${token} (rest)`;
  elements.nowPlaying.textContent =
      `${timeLabel(shown.table[f + 1], 100)} of ${timeLabel(shown.lengthMs, 100)}: ${what}`;
  const places = fieldPlacesOf(shown);
  const unchanged = run && run.version === textVersion;
  highlightPlaying(unchanged && places[2 * field] !== NOWHERE ?
    [places[2 * field], places[2 * field + 1]] : null);
}

// --- The tempo ---------------------------------------------------------------

// The tempo field shows the tune's tempo (unless it is being typed in).
function showTempo() {
  if (document.activeElement === elements.tempo) return;
  elements.tempo.value = outline && outline.tempo > 0 ? String(outline.tempo) : '';
}

// The tempo typed in, written into the tune: the tempo header replaced, or
// one put before the notes; an RTTTL tune's b= control.
async function writeTempo() {
  const tempo = Number(elements.tempo.value);
  if (!Number.isInteger(tempo) || tempo < 1 || tempo > 999) {
    showStatus('The tempo is a whole number from 1 to 999.', true);
    showTempo();
    return;
  }
  const shown = await currentOutline();
  const text = editorText();
  const change = tempoChange(text, shown, tempo);
  if (!change) return;
  replaceText(change.from, change.to, change.insert);
  showStatus(`The tempo is ${tempo} now.`);
}

// Where the tempo goes in `text` (outlined as `shown`): {from, to, insert}.
export function tempoChange(text, shown, tempo) {
  if (shown && shown.rtttl) {
    const control = /^([^:\n]*:[^:]*?\bb\s*=\s*)(\d*)/i.exec(text);
    if (control) {
      const from = control[1].length;
      return {from, to: from + control[2].length, insert: String(tempo)};
    }
    const colon = text.indexOf(':');
    if (colon < 0) return null;
    const empty = text[colon + 1] === ':';
    return {from: colon + 1, to: colon + 1, insert: empty ? `b=${tempo}` : `b=${tempo},`};
  }
  const from = text.search(/\S/);
  if (shown && shown.header && from >= 0) {
    let to = from;
    for (let units = shown.headerUnits; units > 0 && to < text.length; ++to) {
      if (!' \t\r\n'.includes(text[to])) --units;
    }
    return {from, to, insert: `TEMPO=${tempo}`};
  }
  return {from: 0, to: 0, insert: `TEMPO=${tempo} `};
}

// --- The editor's text (through the editor) -----------------------------

function editorText() {
  return editor.text();
}

function caretOffset() {
  return editor.caret();
}

// Replaces [from, to) of the editor's text, as an edit of the user's (one
// step that Ctrl+Z takes back).
function replaceText(from, to, insert) {
  editor.replace(from, to, insert);
}

// Lights up [from, to) of the editor's text as the part that sounds; null
// for none.
function highlightPlaying(range) {
  editor.setPlaying(range);
}

// --- Downloads and sharing ----------------------------------------------------

// The reports under the buttons; a report that begins with a place in the
// tune (NAME:LINE:COLUMN:, as compilers write it) takes the caret there.
const PLACE = /^(.*?):(\d+):(\d+):/;

// The reports of a download, under the downloads' buttons, brought into
// view (on a small screen they would be below it).
function showMessages(lines, problem) {
  const box = elements.messages;
  box.replaceChildren();
  for (const line of lines) {
    const div = document.createElement('div');
    const place = PLACE.exec(line);
    if (place) {
      const link = document.createElement('button');
      link.type = 'button';
      link.className = 'place';
      link.textContent = place[0];
      const [lineNumber, column] = [Number(place[2]), Number(place[3])];
      link.setAttribute('aria-label', `${place[0]} go to line ${lineNumber}, column ${column}`);
      link.addEventListener('click', () => goToPlace(lineNumber, column));
      div.append(link, line.slice(place[0].length));
    } else {
      div.textContent = line;
    }
    if (problem) div.className = 'problem';
    box.append(div);
  }
  if (lines.length > 0) box.scrollIntoView({block: 'nearest'});
}

// A tune's reports go with it: the next tune has none yet.
function forgetMessages() {
  if (elements.messages.firstChild) elements.messages.replaceChildren();
}

// The caret to line `line`, column `column` of the editor's text, the
// field that starts there selected.
function goToPlace(line, column) {
  const at = editor.offsetOf(line, column);
  const rest = editor.view.state.sliceDoc(at, Math.min(editor.length(), at + 200));
  const field = /^[^ \t\r\n]*/.exec(rest)[0];
  editor.select(at, at + field.length);
}

function download(bytes, name, type) {
  const url = URL.createObjectURL(new Blob([bytes], {type}));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The files are made in the worker; the page answers meanwhile.
async function downloadWav() {
  const name = `${baseName()}.wav`;
  const result = await ask('wav', {outName: name});
  showMessages(result.messages, result.code !== 0);
  if (result.code === 0) download(result.bytes, name, 'audio/wav');
}

// One notation as it is, the other through the converter, with its reports.
async function downloadNotation(wanted) {
  const {rtttl} = await currentOutline();
  const extension = wanted === 'rtttl' ? 'rtttl' : 'txt';
  const name = `${baseName()}.${extension}`;
  if ((wanted === 'rtttl') === rtttl) {
    showMessages([], false);
    download(currentBytes(), name, 'text/plain');
    return;
  }
  const result = await ask('convert', {outName: name});
  showMessages(result.messages.length ? result.messages :
               ['Converted exactly.'], result.code !== 0);
  if (result.code === 0) download(result.bytes, name, 'text/plain');
}

// The tune as a MIDI file, through the converter with its reports.
async function downloadMidi() {
  const name = `${baseName()}.mid`;
  const result = await ask('convert', {outName: name, options: ['--to', 'midi']});
  showMessages(result.messages.length ? result.messages :
               ['Converted exactly.'], result.code !== 0);
  if (result.code === 0) download(result.bytes, name, 'audio/midi');
}

// The most bytes a link from this page's address holds: the address, #t=
// and the bytes' base64url text (4 characters for every 3 bytes) within
// what a browser opens.
function maxShareBytes(address, suffix = '') {
  return Math.max(0, Math.floor(
      (MAX_SHARE_CHARACTERS - address.length - suffix.length - 3) / 4) * 3);
}

function share() {
  const bytes = currentBytes();
  const address = location.href.split('#')[0];
  // The name rides along unless it is the default one.
  const suffix = tune.name === 'tune.txt' ? '' : `&n=${encodeURIComponent(tune.name)}`;
  const most = maxShareBytes(address, suffix);
  if (bytes.length > most) {
    elements.shareLink.hidden = true;
    elements.shareLink.value = '';
    // Said under the button, where the action was.
    showMessages([`This tune is too long for a share link: ${bytes.length} bytes, ` +
                  `a link holds at most ${most}. Download it as ` +
                  'Warblet text instead.'], true);
    return;
  }
  const link = `${address}#t=${encodeShare(bytes)}${suffix}`;
  history.replaceState(null, '', link);
  elements.shareLink.hidden = false;
  elements.shareLink.value = link;
  elements.shareLink.select();
  if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
  showMessages(['The share link holds the tune; it is in the address bar too.'], false);
}

// --- Start -----------------------------------------------------------------------

async function showExamples() {
  let names = [];
  try {
    const response = await fetch('examples/index.json');
    names = await response.json();
  } catch (error) {
    return;
  }
  for (const name of names) {
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = name.replace(/\.txt$/, '').replace(/-/g, ' ');
    button.dataset.example = name;
    button.setAttribute('aria-pressed', String(tune.name === name && !tune.edited));
    button.addEventListener('click', async () => {
      const response = await fetch(`examples/${encodeURIComponent(name)}`);
      openBytes(new Uint8Array(await response.arrayBuffer()), name);
      showStatus(`Opened ${name}.`);
    });
    elements.examples.append(button);
  }
  return names;
}

function wire() {
  elements.play.addEventListener('click', () => play());
  elements.playFrom.addEventListener('click', () => playFromCaret());
  elements.stop.addEventListener('click', stop);
  elements.roll.addEventListener('click', playFromRoll);
  elements.tempo.addEventListener('change', writeTempo);
  elements.console.addEventListener('scroll', noteConsoleScroll);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      if (event.shiftKey) playFromCaret();
      else play();
    } else if (event.key === 'Escape') {
      stop();
      if (!elements.help.hidden) toggleHelp(false);
    } else if (event.key === 'F1') {
      event.preventDefault();
      toggleHelp();
    }
  });
  window.addEventListener('hashchange', () => openFromLink());
  window.addEventListener('resize', () => { if (outline) drawRoll(); });
  const failing = (action) => () => action().catch((error) => {
    showMessages([`This download failed: ${error.message}`], true);
  });
  elements.wav.addEventListener('click', failing(downloadWav));
  elements.warbletText.addEventListener('click', failing(() => downloadNotation('warblet')));
  elements.rtttl.addEventListener('click', failing(() => downloadNotation('rtttl')));
  elements.midi.addEventListener('click', failing(downloadMidi));
  elements.share.addEventListener('click', share);
  elements.helpButton.addEventListener('click', () => toggleHelp());
  wireFiles();
  window.addEventListener('pagehide', keepNow);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && keepTimer) keepNow();
  });
}

// The service worker keeps the page's files, so that it opens without a
// network and installs as an app; where there is none (an insecure origin,
// a private window) the page works as it is.
function keepForOffline() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.register('service-worker.js').catch(() => {});
}

// The user's edits make the editor's text the tune; the page's own
// changes (an opened file) keep the bytes they came from.
function textChanged(update) {
  if (settingText) return;
  // The whole text replaced by the user's own: it is no longer the tune
  // that was opened, nor has its name.
  const before = update.startState.doc.length;
  let replaced = false;
  update.changes.iterChangedRanges((from, to) => {
    if (before > 0 && from === 0 && to === before) replaced = true;
  });
  if (replaced) setName('tune.txt');
  tune.edited = true;
  if (location.hash.startsWith('#t=') || !elements.shareLink.hidden) leaveLink();
  scheduleOutline();
  scheduleKeep();
}

// After the first edit of a tune that came from a link (or was shared),
// the address and the link box no longer hold it: a reload opens the
// edited tune this tab kept, not the link's.
function leaveLink() {
  if (location.hash.startsWith('#t=')) {
    history.replaceState(history.state, '', location.href.split('#')[0]);
  }
  elements.shareLink.hidden = true;
  elements.shareLink.value = '';
}

// --- Keeping the tune in the browser -------------------------------------------

const KEEP_DELAY_MS = 400;
let keepTimer = 0;

function scheduleKeep() {
  clearTimeout(keepTimer);
  keepTimer = setTimeout(keepNow, KEEP_DELAY_MS);
}

function keepNow() {
  clearTimeout(keepTimer);
  keepTimer = 0;
  if (!editor) return;
  const bytes = !tune.edited && tune.bytes ? encodeShare(tune.bytes) : null;
  const problem = editor.length() + (bytes ? bytes.length : 0) > MAX_KEPT_TEXT ?
      `it is longer than the ${MAX_KEPT_TEXT} characters the browser keeps` :
      keepTune({text: editor.text(), name: tune.name, edited: tune.edited, bytes});
  elements.kept.textContent = problem ?
      `Not kept in this browser: ${problem}. Download it to keep it.` :
      'Kept in this browser.';
  elements.kept.classList.toggle('problem', Boolean(problem));
  showRecent();
}

// The tunes of other tabs (or of closed ones), to open again.
function showRecent() {
  const others = recentTunes().filter((kept) => kept.id !== tabId());
  const select = elements.recent;
  select.parentElement.hidden = others.length === 0;
  const options = [new Option(`${others.length} kept`, '')];
  for (const [index, kept] of others.entries()) {
    const when = new Date(kept.savedAt).toLocaleString();
    options.push(new Option(`${kept.name}, ${when}`, String(index)));
  }
  select.replaceChildren(...options);
  select.recentTunes = others;
}

// Opens a kept tune: its bytes while it was not edited, else its text.
function openKept(kept, options) {
  const bytes = kept.bytes ? decodeShare(kept.bytes).bytes : null;
  if (!kept.edited && bytes) openBytes(bytes, kept.name, options);
  else openText(kept.text, kept.name, options);
}

// --- Files in ------------------------------------------------------------------

// A file opened or dropped: MIDI through the converter into Warblet's
// notation (with its reports), a collection of ringtones by the one the
// user picks, any other file as it is.
async function openFile(file) {
  const name = tuneName(file.name);
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    showFileProblem(`${name} could not be read: ${error.message}`);
    return;
  }
  elements.collection.hidden = true;
  if (isMidi(bytes) || MIDI_NAME.test(name)) {
    await openMidi(bytes, name);
    return;
  }
  const ringtones = ringtonesOf(textOfBytes(bytes));
  if (ringtones.length > 0) {
    offerRingtones(ringtones, name);
    return;
  }
  openBytes(bytes, name);
  showMessages([], false);
  showStatus(`Opened ${name}.`);
}

function showFileProblem(text) {
  showMessages([text], true);
  showStatus(text, true);
}

async function openMidi(bytes, name) {
  const outName = `${name.replace(/\.[^.]*$/, '') || 'tune'}.txt`;
  const result = await convertBytes(bytes, name, outName, ['--to', 'warblet']);
  if (result.code !== 0) {
    showMessages(result.messages.length ? result.messages :
                 [`${name} could not be read as MIDI.`], true);
    showStatus(`${name} could not be opened.`, true);
    return;
  }
  openText(textOfBytes(result.bytes), outName);
  showMessages(result.messages.length ? result.messages :
               [`Read ${name} as MIDI exactly.`], false);
  showStatus(`Opened ${name} as ${outName}.`);
}

// The converter on bytes that are not the editor's: in the worker, or the
// page's module where there is none.
function convertBytes(bytes, name, outName, options) {
  if (helper) return helper.call('convert', bytes.slice(), name, {outName, options});
  return warblet.convert(bytes, {name, outName, options});
}

function offerRingtones(ringtones, name) {
  elements.collectionCount.textContent = String(ringtones.length);
  elements.collectionTunes.replaceChildren(...ringtones.map((ringtone, index) =>
    new Option(`${ringtone.name || '(no name)'} (line ${ringtone.line})`, String(index))));
  elements.collectionTunes.ringtones = ringtones;
  elements.collectionTunes.fileName = name;
  elements.collection.hidden = false;
  elements.collectionTunes.focus();
  showStatus(`${name} holds ${ringtones.length} ringtones: pick one to open.`);
}

function openRingtone() {
  const {ringtones, fileName} = elements.collectionTunes;
  const index = Number(elements.collectionTunes.value);
  const ringtone = ringtones[index];
  if (!ringtone) return;
  const name = ringtoneFileName(ringtone, index);
  openBytes(bytesOfText(ringtone.text), name);
  elements.collection.hidden = true;
  showStatus(`Opened ${name}, line ${ringtone.line} of ${fileName}.`);
  editor.focus();
}

function wireFiles() {
  elements.openFile.addEventListener('click', () => elements.fileInput.click());
  elements.fileInput.addEventListener('change', () => {
    const [file] = elements.fileInput.files;
    elements.fileInput.value = '';
    if (file) openFile(file);
  });
  const carriesFiles = (event) => [...(event.dataTransfer?.types || [])].includes('Files');
  document.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.target === document.documentElement || !event.relatedTarget) {
      document.body.classList.remove('dropping');
    }
  });
  // Captured before the editor sees it: a dropped file is opened, not
  // pasted in as text.
  document.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.stopPropagation();
    document.body.classList.remove('dropping');
    const [file] = event.dataTransfer.files;
    if (file) openFile(file);
  }, {capture: true});
  elements.collectionOpen.addEventListener('click', openRingtone);
  elements.name.addEventListener('change', () => {
    setName(elements.name.value);
    scheduleKeep();
  });
  elements.recent.addEventListener('change', () => {
    const choice = elements.recent.value;
    const kept = choice === '' ? null : elements.recent.recentTunes?.[Number(choice)];
    elements.recent.value = '';
    if (!kept) return;
    openKept(kept, {undoable: true});
    showStatus(`Opened ${kept.name}, kept in this browser.`);
  });
}

// --- Help and the note palette -------------------------------------------------

function toggleHelp(show = elements.help.hidden) {
  elements.help.hidden = !show;
  elements.helpButton.setAttribute('aria-expanded', String(show));
}

async function start() {
  editor = createTuneEditor(elements.tune, {
    label: 'Tune text, in Warblet\'s notation or RTTTL',
    describedBy: 'wrong-summary', onChange: textChanged,
  });
  createNotePalette(elements.palette, (token) => editor.insertToken(token));
  wire();
  audio = new WebAudioOutput();
  audio.onStart = (startTime, duration) => {
    playhead = {startTime, duration, fromMs: run ? run.fromMs : 0,
                outline: run ? run.outline : null};
    requestAnimationFrame(drawPlayhead);
  };
  // The sound's context runs before the first Play: made now, and resumed
  // at the first gesture where the browser holds it until one.
  audio.prepare();
  for (const gesture of ['pointerdown', 'keydown']) {
    document.addEventListener(gesture, () => audio.prepare(), {capture: true});
  }
  const examples = showExamples();
  // The worker starts beside the page's module; until it is there, the
  // page's module does its work.
  Helper.start().then((started) => { helper = started; });
  try {
    warblet = await loadWarblet({audio});
  } catch (error) {
    showStatus(`The player could not start: ${error.message}`, true);
    return;
  }
  for (const button of [elements.play, elements.playFrom, elements.wav, elements.warbletText,
                        elements.rtttl, elements.midi, elements.share]) {
    button.disabled = false;
  }
  // A link first; else this tab's tune (a reload, Back, Forward, a closed
  // tab reopened); else the last tune kept by any tab (a new tab, after
  // the one it was written in was closed); else an example.
  let opened = openFromLink({undoable: false});
  const kept = opened ? null : keptDraft() || recentTunes()[0];
  if (kept) {
    openKept(kept, {undoable: false});
    opened = true;
  }
  showRecent();
  if (!opened || elements.status.classList.contains('problem')) {
    const names = await examples;
    if (!opened && names && names.includes('ode-to-joy.txt')) {
      const response = await fetch('examples/ode-to-joy.txt');
      openBytes(new Uint8Array(await response.arrayBuffer()), 'ode-to-joy.txt',
                {undoable: false});
    } else {
      refreshOutline();
    }
  }
  if (!elements.status.classList.contains('problem')) showStatus('Ready.');
  document.body.dataset.ready = 'true';
  performance.mark('warblet-ready');
  // The first Play finds the run's code compiled.
  setTimeout(() => warblet.warmUp(), 0);
  keepForOffline();
}

start();
