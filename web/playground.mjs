// The playground: an editor, the player's console, a piano roll, downloads
// and share links around the module (warblet.mjs). Every text that comes
// from a tune, a file or a link is set as text (textContent, value), never
// as markup.

import {loadWarblet, WebAudioOutput} from './warblet.mjs';

// Past these the page still plays and converts everything, but marks,
// draws and shares less, so that it stays responsive.
const MAX_MARKS = 2000;  // wrong tokens marked in the editor
const MAX_MARKED_TEXT = 1 << 20;  // UTF-16 units of a text that gets marks
const MAX_ROLL_NOTES = 200000;  // notes drawn (evenly chosen)
const MAX_SHARE_CHARACTERS = 1 << 21;  // a link's base64url text
const OUTLINE_DELAY_MS = 250;
const ROLL_PADDING = 6;

const $ = (id) => document.getElementById(id);
const elements = {
  play: $('play'), stop: $('stop'), tune: $('tune'), marks: $('marks'),
  examples: $('examples'), summary: $('wrong-summary'), roll: $('roll'),
  console: $('console'), consoleTitle: $('console-title'), status: $('status'),
  messages: $('messages'), share: $('share'), shareLink: $('share-link'),
  wav: $('download-wav'), warbletText: $('download-warblet'),
  rtttl: $('download-rtttl'), midi: $('download-midi'),
};

// The tune: the bytes of an opened file or link, played as they are until
// the first edit; from then on the editor's text.
const tune = {bytes: null, name: 'tune.txt', edited: true};
let warblet = null;
let audio = null;
let outline = null;
let outlineTimer = 0;
let outlineStale = false;
let playing = false;
let playhead = null;  // {startTime, duration}

// --- Bytes and text ---------------------------------------------------------

// The editor's text as the tune's bytes: UTF-8, with the byte-order mark
// when it holds anything but ASCII, so that the player reads it as UTF-8
// (without a mark it reads single-byte text).
function bytesOfText(text) {
  const encoded = new TextEncoder().encode(text);
  if (!/[^\x00-\x7f]/.test(text)) return encoded;
  const marked = new Uint8Array(encoded.length + 3);
  marked.set([0xef, 0xbb, 0xbf]);
  marked.set(encoded, 3);
  return marked;
}

// The bytes as the player decodes them, for the editor: by the byte-order
// mark UTF-16 LE or UTF-8, otherwise single-byte Windows-1252.
function textOfBytes(bytes) {
  const starts = (...mark) => mark.every((b, i) => bytes[i] === b);
  if (starts(0xff, 0xfe)) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (starts(0xef, 0xbb, 0xbf)) return new TextDecoder('utf-8').decode(bytes.subarray(3));
  let skip = 0;
  if (starts(0xfe, 0xff)) skip = 2;
  else if (starts(0x00, 0x00, 0xfe, 0xff)) skip = 4;
  return new TextDecoder('windows-1252').decode(bytes.subarray(skip));
}

function currentBytes() {
  if (!tune.edited && tune.bytes) return tune.bytes;
  return bytesOfText(elements.tune.value);
}

function baseName() {
  return tune.name.replace(/\.[^.]*$/, '') || 'tune';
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

function openFromLink() {
  const hash = location.hash;
  if (!hash.startsWith('#t=')) return false;
  const result = decodeShare(hash.slice(3));
  if (result.problem) {
    showStatus(result.problem, true);
    return true;
  }
  openBytes(result.bytes, 'shared.txt');
  showStatus('Opened the tune of the share link.');
  return true;
}

// --- The editor, its marks and the piano roll ------------------------------

function openBytes(bytes, name) {
  tune.bytes = bytes;
  tune.name = name;
  tune.edited = false;
  elements.tune.value = textOfBytes(bytes);
  refreshOutline();
}

function scheduleOutline() {
  outlineStale = true;
  clearTimeout(outlineTimer);
  outlineTimer = setTimeout(refreshOutline, OUTLINE_DELAY_MS);
}

function refreshOutline() {
  outlineStale = false;
  clearTimeout(outlineTimer);
  if (!warblet) return;
  outline = warblet.outline(currentBytes(), {name: tune.name});
  showMarks();
  drawRoll();
}

// The editor's text again behind it, with each wrong token in a <mark>:
// the tokens are found in order, each from where the one before ended.
function showMarks() {
  const text = elements.tune.value;
  const marks = elements.marks;
  marks.replaceChildren();
  const wrong = outline.notes.filter((note) => note.kind === 'wrong');
  const count = outline.wrongNotes;
  elements.summary.textContent = count === 0 ? '' :
      `${count} wrong ${count === 1 ? 'note' : 'notes'}: ` +
      wrong.slice(0, 5).map((note) => `'${note.token}'`).join(', ') +
      (count > 5 ? ', …' : '') + ' (played as short rests)';
  // A long text is not drawn twice.
  if (text.length > MAX_MARKED_TEXT) return;
  if (outline.rtttl || count === 0) {
    marks.textContent = text;
    return;
  }
  const fragment = document.createDocumentFragment();
  let cursor = 0;
  let shown = 0;
  let marked = 0;
  if (outline.header) {
    const header = /^[\s]*\S+/.exec(text);
    if (header) cursor = header[0].length;
  }
  for (const note of outline.notes) {
    if (marked >= MAX_MARKS) break;
    const at = text.indexOf(note.token, cursor);
    if (at < 0) continue;
    cursor = at + note.token.length;
    if (note.kind !== 'wrong') continue;
    fragment.append(text.slice(shown, at));
    const mark = document.createElement('mark');
    mark.textContent = note.token;
    mark.title = `Wrong note '${note.token}'`;
    fragment.append(mark);
    shown = cursor;
    ++marked;
  }
  fragment.append(text.slice(shown) + '\n');
  marks.append(fragment);
  syncScroll();
}

function syncScroll() {
  elements.marks.scrollTop = elements.tune.scrollTop;
  elements.marks.scrollLeft = elements.tune.scrollLeft;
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
  const notes = outline ? outline.notes : [];
  const total = outline ? outline.lengthMs : 0;
  if (total > 0) {
    const pitched = notes.filter((note) => note.kind === 'note');
    const logs = pitched.map((note) => Math.log2(note.pitch));
    let low = Math.min(...logs.slice(0, 100000));
    let high = Math.max(...logs.slice(0, 100000));
    if (!isFinite(low)) { low = 8; high = 9; }
    if (high - low < 1) { low -= 0.5; high += 0.5; }
    const pad = ROLL_PADDING * ratio;
    const x = (ms) => (ms / total) * width;
    const y = (log) => height - pad - ((log - low) / (high - low)) * (height - 3 * pad);
    const stride = Math.max(1, Math.ceil(notes.length / MAX_ROLL_NOTES));
    const bar = Math.max(2, 3 * ratio);
    for (let i = 0; i < notes.length; i += stride) {
      const note = notes[i];
      if (note.kind === 'note') {
        context.fillStyle = '#16c60c';
        context.fillRect(x(note.startMs), y(Math.log2(note.pitch)) - bar / 2,
                         Math.max(1, x(note.lengthMs) - ratio), bar);
      } else if (note.kind === 'wrong') {
        context.fillStyle = '#e74856';
        context.fillRect(x(note.startMs), height - pad, Math.max(2, 2 * ratio), pad);
        context.fillRect(x(note.startMs), 0, Math.max(1, ratio), pad / 2);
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

// Items come in bursts while the module works; they are put on screen in
// one piece per frame.
let pendingItems = [];
let flushScheduled = false;
let currentLine = null;

function newLine() {
  currentLine = document.createElement('div');
  currentLine.className = 'line';
  elements.console.append(currentLine);
}

function flushConsole() {
  flushScheduled = false;
  const items = pendingItems;
  pendingItems = [];
  const log = elements.console;
  const stick = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
  for (const item of items) {
    if (!currentLine) newLine();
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
  if (stick) log.scrollTop = log.scrollHeight;
}

function takeItem(item) {
  pendingItems.push(item);
  if (!flushScheduled) {
    flushScheduled = true;
    requestAnimationFrame(flushConsole);
  }
}

function clearConsole() {
  pendingItems = [];
  currentLine = null;
  elements.console.replaceChildren();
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
    flushConsole();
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

function showMessages(lines, problem) {
  const box = elements.messages;
  box.replaceChildren();
  for (const line of lines) {
    const div = document.createElement('div');
    div.textContent = line;
    if (problem) div.className = 'problem';
    box.append(div);
  }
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

function downloadWav() {
  const result = warblet.wav(currentBytes(), {name: tune.name});
  showMessages(result.messages, result.code !== 0);
  if (result.code === 0) download(result.bytes, `${baseName()}.wav`, 'audio/wav');
}

// One notation as it is, the other through the converter, with its reports.
function downloadNotation(wanted) {
  if (outlineStale) refreshOutline();
  const bytes = currentBytes();
  const rtttl = outline ? outline.rtttl : false;
  const extension = wanted === 'rtttl' ? 'rtttl' : 'txt';
  const name = `${baseName()}.${extension}`;
  if ((wanted === 'rtttl') === rtttl) {
    showMessages([], false);
    download(bytes, name, 'text/plain');
    return;
  }
  const result = warblet.convert(bytes, {name: tune.name, outName: name});
  showMessages(result.messages.length ? result.messages :
               ['Converted exactly.'], result.code !== 0);
  if (result.code === 0) download(result.bytes, name, 'text/plain');
}

// The tune as a MIDI file, through the converter with its reports.
function downloadMidi() {
  if (outlineStale) refreshOutline();
  const name = `${baseName()}.mid`;
  const result = warblet.convert(currentBytes(), {
    name: tune.name, outName: name, options: ['--to', 'midi']});
  showMessages(result.messages.length ? result.messages :
               ['Converted exactly.'], result.code !== 0);
  if (result.code === 0) download(result.bytes, name, 'audio/midi');
}

function share() {
  const link = `${location.href.split('#')[0]}#t=${encodeShare(currentBytes())}`;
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
  elements.tune.addEventListener('input', () => {
    if (!tune.edited) {
      tune.edited = true;
      if (tune.name === 'shared.txt') tune.name = 'tune.txt';
    }
    scheduleOutline();
  });
  elements.tune.addEventListener('scroll', syncScroll);
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      play();
    } else if (event.key === 'Escape') {
      stop();
    }
  });
  window.addEventListener('hashchange', openFromLink);
  window.addEventListener('resize', () => { if (outline) drawRoll(); });
  elements.wav.addEventListener('click', downloadWav);
  elements.warbletText.addEventListener('click', () => downloadNotation('warblet'));
  elements.rtttl.addEventListener('click', () => downloadNotation('rtttl'));
  elements.midi.addEventListener('click', downloadMidi);
  elements.share.addEventListener('click', share);
}

async function start() {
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
  const opened = openFromLink();
  if (!opened || elements.status.classList.contains('problem')) {
    const names = await examples;
    if (!opened && names && names.includes('ode-to-joy.txt')) {
      const response = await fetch('examples/ode-to-joy.txt');
      openBytes(new Uint8Array(await response.arrayBuffer()), 'ode-to-joy.txt');
    } else {
      refreshOutline();
    }
  }
  if (!elements.status.classList.contains('problem')) showStatus('Ready.');
  document.body.dataset.ready = 'true';
  performance.mark('warblet-ready');
}

start();
