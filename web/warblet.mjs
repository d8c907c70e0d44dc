// Warblet's module for the page and for tools: the player's run, the WAV
// image, the converter and a tune's outline, from the same C++ core as the
// programs (src/front/web_main.cc), with the page's devices.
//
//   const warblet = await loadWarblet();
//   await warblet.play(bytes, {onItem(item) {...}});  // item: {text,
//       // foreground, background, newline}, as the player's console writes
//   warblet.stop();                                   // the page's close
//   const {code, bytes: wav, messages} = warblet.wav(bytes);
//
// play() yields while the tune sounds; meanwhile stop(), wav(), convert()
// and outline() may come, but no second play(). Tune bytes are a Uint8Array, read as the player reads
// a file (byte-order mark and all).

import createWarblet from './warblet-core.mjs';

const OUTLINE_HEAD = 8;
export const OUTLINE_FIELDS = 6;
export const OUTLINE_KINDS = ['note', 'rest', 'wrong'];

// Web Audio, on a context at 44100 Hz made ahead of the first sound
// (prepare(): at the page's load, resumed at its first user gesture where
// the browser plays nothing before one), with the worklet loaded. Between
// sounds the context is suspended, and start() resumes it: a graph that
// runs on in silence keeps the sound server's buffer full of it, and a
// sound started then comes after all of it (about 13 ms later here than on
// a graph resumed with the sound's start, whose buffer starts empty; 4 ms
// later when it was resumed at the run's start).
// A sound at the context's rate is played piece by piece as the module
// makes it, through the processor of sound-worklet.mjs, which puts the
// pieces one after the other exactly; elsewhere (no AudioWorklet, or before
// it is loaded) a sound is one AudioBuffer, handed over whole. Samples are
// (b - 128) / 128 for 8 bits, s / 32768 for 16.
export class WebAudioOutput {
  // `context`: a context to play on (an OfflineAudioContext, for tests);
  // by default the output makes its own.
  constructor({context = null} = {}) {
    this.context = context;
    this.sounds = new Map();
    this.next = 1;
    this.onStart = null;  // (startTime in the context's seconds, seconds) => void
    this.pieces = null;  // the worklet's promise once asked for
    this.piecesReady = false;
    this.owned = !context;  // suspended between sounds
    this.ran = false;  // the browser let it run once
  }

  // Makes the context and loads the worklet, once; later calls resume a
  // context that the browser has not let run yet. Resolves when the
  // worklet is loaded, or failed to.
  prepare() {
    const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
    if (!this.context) {
      if (!Context) return Promise.resolve();
      try {
        this.context = new Context({sampleRate: 44100,
                                    latencyHint: 'interactive'});
      } catch (error) {
        return Promise.resolve();
      }
      const ran = () => {
        if (this.context.state !== 'running' || this.ran) return;
        this.ran = true;
        this.settle();
      };
      this.context.addEventListener('statechange', ran);
      ran();
    }
    if (!this.ran) this.resume();
    if (!this.pieces) {
      const worklet = this.context.audioWorklet;
      this.pieces = worklet ?
        worklet.addModule(new URL('./sound-worklet.mjs', import.meta.url).href)
            .then(() => { this.piecesReady = true; }, () => {}) :
        Promise.resolve();
    }
    return this.pieces;
  }

  // Suspends the context while no sound is loaded.
  settle() {
    if (this.owned && this.ran && this.sounds.size === 0 &&
        this.context.state === 'running') {
      this.context.suspend().catch(() => {});
    }
  }

  resume() {
    if (this.owned && this.context.state === 'suspended') {
      this.context.resume().catch(() => {});
    }
  }

  open() {
    this.prepare();
    return this.context !== null;
  }

  // Whether a sound of this format is played as it is made.
  streams(channels, bits, rate) {
    return this.piecesReady && rate === this.context.sampleRate;
  }

  load(samples, channels, bits, rate, total) {
    const bytesPerFrame = (bits / 8) * channels;
    const totalFrames = Math.floor((total ?? samples.length) / bytesPerFrame);
    try {
      const sound = this.next++;
      if (this.streams(channels, bits, rate)) {
        const node = new AudioWorkletNode(this.context, 'warblet-pieces', {
          numberOfInputs: 0, outputChannelCount: [channels],
          processorOptions: {totalFrames}});
        node.connect(this.context.destination);
        const entry = {node, channels, bits, totalFrames, rate};
        this.sounds.set(sound, entry);
        if (samples.length > 0) sendFirstPiece(entry, samples);
      } else {
        const buffer = makeAudioBuffer(this.context, samples, channels, bits,
                                       rate);
        this.sounds.set(sound, {buffer, source: null, totalFrames, rate});
      }
      return sound;
    } catch (error) {
      return 0;  // the browser refused a sound this long
    }
  }

  // The next samples of a sound played as it is made.
  append(sound, samples) {
    const entry = this.sounds.get(sound);
    if (!entry || !entry.node) return false;
    sendRest(entry);
    sendPiece(entry, samples);
    return true;
  }

  start(sound) {
    const entry = this.sounds.get(sound);
    if (!entry || entry.started) return;
    entry.started = true;
    performance.clearMarks('warblet-sound-start');
    performance.mark('warblet-sound-start');
    const startTime = this.context.currentTime;
    entry.startTime = startTime;
    if (entry.node) {
      entry.node.port.postMessage({start: true});
    } else {
      const source = this.context.createBufferSource();
      source.buffer = entry.buffer;
      source.connect(this.context.destination);
      source.start(startTime);
      entry.source = source;
    }
    // Resumed only now: resumed earlier, it would fill the server's buffer
    // with silence that the sound then comes after.
    this.resume();
    if (entry.node) sendRest(entry);
    if (this.onStart) this.onStart(startTime, entry.totalFrames / entry.rate);
  }

  // Where a started sound stands: -1 once it has been heard to its end (the
  // context's clock past its end by the output's latency), else that clock
  // in milliseconds, which moves as the context plays.
  progress(sound) {
    const entry = this.sounds.get(sound);
    if (!entry) return -1;
    if (!entry.started) return 0;
    const now = this.context.currentTime;
    const latency = this.context.outputLatency || this.context.baseLatency ||
        0;
    const end = entry.startTime + entry.totalFrames / entry.rate + latency;
    return now >= end ? -1 : Math.floor(now * 1000);
  }

  release(sound) {
    const entry = this.sounds.get(sound);
    if (!entry) return;
    this.sounds.delete(sound);
    if (entry.node) {
      entry.node.port.postMessage({stop: true});
      entry.node.disconnect();
    } else if (entry.source) {
      try {
        entry.source.stop();
      } catch (error) {
        // never started
      }
      entry.source.disconnect();
    }
    this.settle();
  }

  // Seconds since the sound playing now started, or null.
  playhead() {
    return this.context ? this.context.currentTime : null;
  }
}

// A streamed sound's first samples go to the worklet in two: its first
// HEAD_FRAMES frames when the sound is loaded, the rest just after its
// start, so that the start waits on the conversion of no more than those
// (186 ms of sound: the rest is there long before they have played).
const HEAD_FRAMES = 8192;

function sendFirstPiece(entry, samples) {
  const head = HEAD_FRAMES * (entry.bits / 8) * entry.channels;
  if (samples.length <= head) {
    sendPiece(entry, samples);
    return;
  }
  sendPiece(entry, samples.subarray(0, head));
  // A copy: `samples` may be a view of the module's memory, which a later
  // call may grow (and so detach).
  entry.rest = samples.slice(head);
}

function sendRest(entry) {
  if (!entry.rest) return;
  const rest = entry.rest;
  entry.rest = null;
  sendPiece(entry, rest);
}

// Hands the worklet's processor the next samples of its sound.
function sendPiece(entry, samples) {
  const piece = channelArrays(samples, entry.channels, entry.bits);
  entry.node.port.postMessage({piece}, piece.map((data) => data.buffer));
}

// The samples' frames as one Float32Array per channel.
function channelArrays(samples, channels, bits) {
  const bytesPerFrame = (bits / 8) * channels;
  const frames = Math.floor(samples.length / bytesPerFrame);
  const arrays = [];
  for (let channel = 0; channel < channels; ++channel) {
    const data = new Float32Array(frames);
    fillChannel(data, samples, channel, channels, bits);
    arrays.push(data);
  }
  return arrays;
}

function fillChannel(data, samples, channel, channels, bits) {
  const frames = data.length;
  if (bits === 8) {
    for (let i = 0, at = channel; i < frames; ++i, at += channels) {
      data[i] = (samples[at] - 128) / 128;
    }
  } else {
    const view = new DataView(samples.buffer, samples.byteOffset,
                              samples.byteLength);
    for (let i = 0, at = channel * 2; i < frames; ++i, at += 2 * channels) {
      data[i] = view.getInt16(at, true) / 32768;
    }
  }
}

// The samples as an AudioBuffer of `context` (any BaseAudioContext,
// OfflineAudioContext included). An empty data chunk gives one silent frame.
export function makeAudioBuffer(context, samples, channels, bits, rate) {
  const bytesPerFrame = (bits / 8) * channels;
  const frames = Math.floor(samples.length / bytesPerFrame);
  const buffer = context.createBuffer(channels, Math.max(frames, 1), rate);
  for (let channel = 0; channel < channels; ++channel) {
    fillChannel(buffer.getChannelData(channel).subarray(0, frames), samples,
                channel, channels, bits);
  }
  return buffer;
}

function decodeUtf16(bytes) {
  const units = new Uint16Array(bytes.buffer, bytes.byteOffset,
                                bytes.byteLength >> 1);
  let text = '';
  for (let at = 0; at < units.length; at += 8192) {
    text += String.fromCharCode.apply(null, units.subarray(at, at + 8192));
  }
  return text;
}

// Stands in for the audio output while the player's code is warmed up:
// takes every sound whole, plays none.
const SILENT_OUTPUT = {
  open: () => true, load: () => 1, append: () => true, start() {},
  progress: () => -1, release() {},
};

export class Warblet {
  constructor(module, audio, host = null) {
    this.module = module;
    this.audio = audio;
    this.host = host;
    this.playSink = null;  // the player's console items
    this.messageSink = null;  // the converting flows' message items
    this.titleSink = null;
    this.busy = false;
  }

  // Copies `bytes` into the module's heap for the length of `use(pointer)`.
  withBytes(bytes, use) {
    const pointer = this.module._malloc(Math.max(bytes.length, 1));
    if (!pointer) throw new Error('out of memory');
    try {
      this.module.HEAPU8.set(bytes, pointer);
      return use(pointer);
    } finally {
      this.module._free(pointer);
    }
  }

  withString(text, use) {
    return this.withBytes(new TextEncoder().encode(text + '\0'), use);
  }

  output() {
    const m = this.module;
    const pointer = m._warblet_output_data();
    const size = m._warblet_output_size();
    const copy = m.HEAPU8.slice(pointer, pointer + size);
    m._warblet_output_free();
    return copy;
  }

  // Runs the player on the tune; resolves when the run is done. With
  // skipFinalPause (the default) the pause after "Done" is not waited out;
  // with wait false no wait at all (the sound is still handed over).
  async play(bytes, {name = 'tune.txt', onItem = null, onTitle = null,
                     skipFinalPause = true, wait = true} = {}) {
    if (this.busy) throw new Error('a run is in progress');
    this.busy = true;
    const m = this.module;
    const namePointer = m._malloc(name.length * 3 + 1);
    const bytesPointer = m._malloc(Math.max(bytes.length, 1));
    try {
      if (!namePointer || !bytesPointer) throw new Error('out of memory');
      const encoded = new TextEncoder().encode(name + '\0');
      m.HEAPU8.set(encoded, namePointer);
      m.HEAPU8.set(bytes, bytesPointer);
      this.playSink = (item) => {
        if (onItem) onItem(item);
        if (skipFinalPause && item.newline && item.text === 'Done') {
          m._warblet_skip_waits();
        }
      };
      this.titleSink = onTitle;
      // A run that never waits ends within the call, and so does this.
      const running = m.ccall('warblet_play', null,
                              ['number', 'number', 'number', 'number'],
                              [namePointer, bytesPointer, bytes.length,
                               wait ? 1 : 0], wait ? {async: true} : {});
      if (wait) await running;
    } finally {
      this.playSink = null;
      this.titleSink = null;
      m._free(namePointer);
      m._free(bytesPointer);
      this.busy = false;
      if (this.audio.settle) this.audio.settle();
    }
  }

  // Runs the player once on a short tune, showing and sounding nothing, so
  // that the browser has compiled the run's code before the first Play
  // (the first run of each function compiles it). Returns at once when a
  // run is in progress; the run itself ends within the call.
  warmUp() {
    if (this.busy || !this.host) return;
    const output = this.host.audio;
    this.host.audio = SILENT_OUTPUT;
    try {
      this.play(new TextEncoder().encode('TEMPO=156 16C 16D 16-'),
                {name: 'warm-up.txt', wait: false}).catch(() => {});
    } finally {
      this.host.audio = output;
    }
  }

  // Ends the sound and the run at once (the run prints nothing more).
  stop() {
    if (this.busy) this.module._warblet_stop();
  }

  // Runs a flow that writes its messages to the message stream. It may run
  // while a play() waits: it shares nothing with the run.
  runMessages(run) {
    const messages = [];
    let line = '';
    this.messageSink = (item) => {
      line += item.text;
      if (item.newline) {
        messages.push(line);
        line = '';
      }
    };
    try {
      const code = run();
      if (line !== '') messages.push(line);
      return {code, bytes: this.output(), messages};
    } finally {
      this.messageSink = null;
    }
  }

  static optionBytes(options) {
    return new TextEncoder().encode(options.map((o) => o + '\0').join(''));
  }

  // warblet-wav [OPTIONS] NAME OUT_NAME: {code, bytes (the image, empty
  // when none), messages (its lines, which name OUT_NAME)}.
  wav(bytes, {name = 'tune.txt', outName = 'out.wav', options = []} = {}) {
    const m = this.module;
    const optionBytes = Warblet.optionBytes(options);
    return this.runMessages(() => this.withString(name, (namePointer) =>
      this.withString(outName, (outPointer) =>
        this.withBytes(bytes, (bytesPointer) =>
          this.withBytes(optionBytes, (optionsPointer) =>
            m._warblet_wav(namePointer, bytesPointer, bytes.length, outPointer,
                           optionsPointer, optionBytes.length))))));
  }

  // warblet-convert [OPTIONS] NAME OUT_NAME: {code, bytes, messages}. As on
  // the command line, OUT_NAME's extension (.mid, .rtttl, .txt) names what
  // is written where --to does not; the default names nothing.
  convert(bytes, {name = 'tune.txt', outName = 'converted.out',
                  options = []} = {}) {
    const m = this.module;
    const optionBytes = Warblet.optionBytes(options);
    return this.runMessages(() => this.withString(name, (namePointer) =>
      this.withString(outName, (outPointer) =>
        this.withBytes(bytes, (bytesPointer) =>
          this.withBytes(optionBytes, (optionsPointer) =>
            m._warblet_convert(namePointer, bytesPointer, bytes.length,
                               outPointer, optionsPointer,
                               optionBytes.length))))));
  }

  // What the player makes of the fields of the tune's note text: {tempo,
  // rtttl (read as RTTTL), midi (read as a MIDI file), header (the first
  // field is the tempo header),
  // headerUnits (the UTF-16 units of that field, blanks not counted),
  // fields, wrongNotes and lengthMs (of the whole tune), noteText, notes
  // (the first 200,000 fields): [{kind: 'note'|'rest'|'wrong', startMs, lengthMs,
  // pitch, token}]}. An RTTTL tune is outlined as its conversion.
  outline(bytes, {name = 'tune.txt'} = {}) {
    const {table, listed, ...outline} = this.outlineTable(bytes, {name});
    const notes = new Array(listed);
    for (let i = 0; i < listed; ++i) {
      const f = i * OUTLINE_FIELDS;
      notes[i] = {
        kind: OUTLINE_KINDS[table[f]],
        startMs: table[f + 1],
        lengthMs: table[f + 2],
        pitch: table[f + 3],
        token: outline.noteText.substr(table[f + 4], table[f + 5]),
      };
    }
    return {...outline, notes};
  }

  // The outline with its notes as one table, cheap to hand to another
  // thread: for each of the `listed` fields, OUTLINE_FIELDS numbers in
  // `table` (kind as an index of OUTLINE_KINDS, start, length, pitch, and
  // the token's place and length in noteText).
  outlineTable(bytes, {name = 'tune.txt'} = {}) {
    const m = this.module;
    const failed = this.withString(name, (namePointer) =>
      this.withBytes(bytes, (bytesPointer) =>
        m._warblet_outline(namePointer, bytesPointer, bytes.length)));
    const data = this.output();
    const headBytes = OUTLINE_HEAD * 8;
    if (failed || data.length < headBytes) {
      return {tempo: 0, rtttl: false, midi: false, header: false,
              headerUnits: 0,
              fields: 0, wrongNotes: 0, lengthMs: 0, noteText: '', listed: 0,
              table: new Float64Array(0)};
    }
    const head = new Float64Array(data.buffer, 0, OUTLINE_HEAD);
    const listed = head[1];
    const table = new Float64Array(data.buffer, headBytes,
                                   listed * OUTLINE_FIELDS);
    const noteText = decodeUtf16(
        data.subarray(headBytes + listed * OUTLINE_FIELDS * 8));
    return {tempo: head[0], rtttl: head[3] === 1, midi: head[3] === 2,
            header: head[4] > 0,
            headerUnits: head[4],
            fields: head[5], wrongNotes: head[6], lengthMs: head[7],
            noteText, listed, table};
  }
}

// Makes the module. `wasmBinary` (the bytes of warblet-core.wasm) is for
// hosts that cannot fetch (node); `audio` replaces Web Audio (tests).
export async function loadWarblet({wasmBinary, audio} = {}) {
  const output = audio || new WebAudioOutput();
  let warblet = null;
  const host = {
    item(stream, text, foreground, background, newline) {
      const sink = warblet &&
          (stream === 0 ? warblet.playSink : warblet.messageSink);
      if (sink) sink({text, foreground, background, newline});
    },
    title(text) {
      if (warblet && warblet.titleSink) warblet.titleSink(text);
    },
    audio: output,
  };
  const options = {warbletHost: host};
  if (wasmBinary) options.wasmBinary = wasmBinary;
  const module = await createWarblet(options);
  warblet = new Warblet(module, output, host);
  return warblet;
}
