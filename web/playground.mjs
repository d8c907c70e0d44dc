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
};

// The tune: the bytes of an opened file or link, played as they are until
// the first edit; from then on the editor's text.
const tune = {bytes: null, name: 'tune.txt', edited: true};
let warblet = null;
let editor = null;
let helper = null;
let audio = null;
let playing = false;
let playhead = null;  // {startTime, duration}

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
  editor.setWrongNotes(places, (i) => wrongNoteReason(tokens[i]));
  drawRoll();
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
  const listed = first.length === 0 ? '' :
      `: ${first.join(', ')}${count > first.length ? ', …' : ''}`;
  elements.summary.textContent = `${count} wrong ${count === 1 ? 'note' : 'notes'}` +
      `${listed} (played as short rests).${unmarked}`;
}

let rollImage = null;

function drawRoll() {
  const canvas = elements.roll;
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  const height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  context.fillStyle = '#10161d';
  context.fillRect(0, 0, width, height);
  const total = outline ? outline.lengthMs : 0;
  if (total > 0) {
    const {table, listed} = outline;
    const at = (i, field) => table[i * OUTLINE_FIELDS + field];
    let low = Infinity;
    let high = -Infinity;
    for (let i = 0; i < listed; ++i) {
      if (at(i, 0) !== KIND_NOTE) continue;
      const log = Math.log2(at(i, 3));
      low = Math.min(low, log);
      high = Math.max(high, log);
    }
    if (!isFinite(low)) { low = 8; high = 9; }
    if (high - low < 1) { low -= 0.5; high += 0.5; }
    const pad = ROLL_PADDING * ratio;
    const x = (ms) => (ms / total) * width;
    const y = (log) => height - pad - ((log - low) / (high - low)) * (height - 3 * pad);
    const stride = Math.max(1, Math.ceil(listed / MAX_ROLL_NOTES));
    const bar = Math.max(2, 3 * ratio);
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
        const length = Math.max(1, x(at(i, 2)) - ratio);
        const cell = Math.max(0, Math.min(height - 1, Math.floor(top))) * width + column;
        if (length < 2) {
          if (shortBars[cell]) continue;
          shortBars[cell] = 1;
        }
        context.fillStyle = '#16c60c';
        context.fillRect(left, top, length, bar);
      } else if (kind === KIND_WRONG && !ticks[column]) {
        ticks[column] = 1;
        context.fillStyle = '#e74856';
        context.fillRect(left, height - pad, Math.max(2, 2 * ratio), pad);
        context.fillRect(left, 0, Math.max(1, ratio), pad / 2);
      }
    }
  }
  rollImage = context.getImageData(0, 0, width, height);
  canvas.dataset.notes = String(outline ? outline.fields : 0);
  canvas.dataset.totalMs = String(total);
}

function drawPlayhead() {
  if (!playhead || !rollImage || !audio.context) return;
  const canvas = elements.roll;
  const context = canvas.getContext('2d');
  context.putImageData(rollImage, 0, 0);
  const seconds = audio.context.currentTime - playhead.startTime;
  const fraction = playhead.duration > 0 ? seconds / playhead.duration : 1;
  if (fraction >= 1) {
    playhead = null;
    canvas.dataset.playhead = '';
    return;
  }
  const x = Math.max(0, fraction) * canvas.width;
  context.fillStyle = '#f9f1a5';
  context.fillRect(x, 0, Math.max(1, window.devicePixelRatio || 1), canvas.height);
  canvas.dataset.playhead = fraction.toFixed(3);
  requestAnimationFrame(drawPlayhead);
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

async function play() {
  if (!warblet || playing) return;
  playing = true;
  elements.play.disabled = true;
  elements.stop.disabled = false;
  clearConsole();
  showStatus('Playing…');
  const started = performance.now();
  document.body.dataset.state = 'playing';
  try {
    await warblet.play(currentBytes(), {
      name: tune.name, onItem: takeItem,
      onTitle: (title) => { elements.consoleTitle.textContent = title; },
    });
    showStatus(stoppedByUser ? 'Stopped.' :
               `Done in ${((performance.now() - started) / 1000).toFixed(1)} s.`);
  } catch (error) {
    showStatus(`The run failed: ${error.message}`, true);
  } finally {
    await consoleDrained();
    stoppedByUser = false;
    playing = false;
    playhead = null;
    if (rollImage) elements.roll.getContext('2d').putImageData(rollImage, 0, 0);
    elements.play.disabled = false;
    elements.stop.disabled = true;
    document.body.dataset.state = 'idle';
  }
}

let stoppedByUser = false;

function stop() {
  if (!playing) return;
  stoppedByUser = true;
  warblet.stop();
}

// --- Downloads and sharing ----------------------------------------------------

// The reports under the buttons; a report that begins with a place in the
// tune (NAME:LINE:COLUMN:, as compilers write it) takes the caret there.
const PLACE = /^(.*?):(\d+):(\d+):/;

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
    showStatus(`This tune is too long for a share link: ${bytes.length} bytes, ` +
               `a link holds at most ${most}. Download it as ` +
               'Warblet text instead.', true);
    return;
  }
  const link = `${address}#t=${encodeShare(bytes)}${suffix}`;
  history.replaceState(null, '', link);
  elements.shareLink.hidden = false;
  elements.shareLink.value = link;
  elements.shareLink.select();
  if (navigator.clipboard) navigator.clipboard.writeText(link).catch(() => {});
  showStatus('The share link holds the tune; it is in the address bar too.');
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
  elements.play.addEventListener('click', play);
  elements.stop.addEventListener('click', stop);
  elements.console.addEventListener('scroll', noteConsoleScroll);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      play();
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
    playhead = {startTime, duration};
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
  for (const button of [elements.play, elements.wav, elements.warbletText,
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
