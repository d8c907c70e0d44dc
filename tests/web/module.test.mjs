// The page's module under node against the native programs: for every
// example and test tune, the WAV image and messages equal warblet-wav's,
// the console's lines equal the player's redirected output, its colours the
// player's on a terminal, and the sound handed to the page is the image's
// samples. Then the module's own calls: Stop, the final pause, the outline,
// the converter, the random tempo. And 320 tunes drawn from a fixed seed
// (every note name, octaves up to 60, tempos 10 to 999), image for image.
//
// WARBLET_WEB_DIR: the built module (warblet.mjs, warblet-core.wasm);
// WARBLET_NATIVE_BUILD: a native build tree with warblet and warblet-wav.
import assert from 'node:assert/strict';
import {webcrypto} from 'node:crypto';
import {readFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {describe, test} from 'node:test';

import {appendRun, caretText, nativePlayerColours, nativePlayerLines, nativeWav} from './native.mjs';
import {allTunes} from './tunes.mjs';

const sourceDir = resolve(new URL('../..', import.meta.url).pathname);
const webDir = process.env.WARBLET_WEB_DIR;
const nativeBuild = process.env.WARBLET_NATIVE_BUILD;
assert.ok(webDir && nativeBuild,
          'WARBLET_WEB_DIR and WARBLET_NATIVE_BUILD name the builds');

// Node 18 has Web Crypto only under a name of its own.
if (!globalThis.crypto) globalThis.crypto = webcrypto;
const {loadWarblet} = await import(join(resolve(webDir), 'warblet.mjs'));
const wasmBinary = readFileSync(join(webDir, 'warblet-core.wasm'));

// Web Audio's stand-in: keeps every sound handed over.
class RecordingAudio {
  constructor() {
    this.sounds = [];
    this.started = [];
    this.released = [];
    this.available = true;
  }
  open() { return this.available; }
  load(samples, channels, bits, rate) {
    this.sounds.push({samples: samples.slice(), channels, bits, rate});
    return this.sounds.length;
  }
  start(sound) { this.started.push(sound); }
  release(sound) { this.released.push(sound); }
}

const audio = new RecordingAudio();
const warblet = await loadWarblet({wasmBinary, audio});

// A stand-in that takes sounds piece by piece, as the page's worklet does:
// keeps each call in order.
class StreamingAudio extends RecordingAudio {
  constructor() {
    super();
    this.calls = [];
  }
  streams() { return true; }
  load(samples, channels, bits, rate, total) {
    this.calls.push({load: samples.length, total});
    return super.load(samples, channels, bits, rate);
  }
  append(sound, samples) {
    this.calls.push({append: samples.length});
    const entry = this.sounds[sound - 1];
    entry.samples = Buffer.concat([entry.samples, samples]);
    return true;
  }
  start(sound) {
    this.calls.push({start: sound});
    super.start(sound);
  }
}

// Plays a tune with every wait skipped, collecting the console's items and
// the sounds handed over (the run ends within the call).
async function playInstantly(tune) {
  const items = [];
  const before = audio.sounds.length;
  const playing = warblet.play(tune.bytes, {name: tune.name, wait: false,
                                            onItem: (item) => items.push(item)});
  const sounds = audio.sounds.slice(before);
  await playing;
  return {items, sounds};
}

function linesOf(items) {
  const lines = [''];
  for (const item of items) {
    lines[lines.length - 1] += item.text;
    if (item.newline) lines.push('');
  }
  if (lines.at(-1) === '') lines.pop();
  return lines;
}

function colourRunsOf(items) {
  const lines = [[]];
  for (const item of items) {
    appendRun(lines.at(-1), item.foreground, caretText(item.text));
    if (item.newline) lines.push([]);
  }
  if (lines.at(-1).length === 0) lines.pop();
  return lines;
}

// The tune with its tempo header (the first field) replaced.
function withTempo(bytes, tempo) {
  const text = Buffer.from(bytes).toString('latin1');
  return new Uint8Array(Buffer.from(
      text.replace(/^\s*\S+/, `TEMPO=${tempo}`), 'latin1'));
}

const tunes = allTunes(sourceDir);

describe('every tune against the native programs', {concurrency: true}, () => {
  for (const tune of tunes) {
    test(`${tune.name}: warblet-wav's image and messages`, async () => {
      const web = warblet.wav(tune.bytes, {name: tune.name});
      const messages = web.messages.map(caretText);
      // A random tempo is shown: the native image for the same tempo.
      const random = messages.map((line) => /^  Random tempo: (\d+)$/.exec(line))
          .find((match) => match);
      const native = await nativeWav(nativeBuild, random ? {
        name: tune.name,
        bytes: withTempo(tune.bytes, random[1]),
      } : tune);
      assert.equal(web.code, native.code);
      if (random) {
        const tempoLine = /^  (!|Random|Setting tempo)/;
        assert.deepEqual(messages.filter((line) => !tempoLine.test(line)),
                         native.messages.filter((line) => !tempoLine.test(line)));
      } else {
        assert.deepEqual(messages, native.messages);
      }
      assert.equal(web.bytes.length, native.image.length);
      assert.ok(Buffer.from(web.bytes).equals(Buffer.from(native.image)),
                'the same image bytes');
    });

    test(`${tune.name}: the player's lines, colours and sound`, async () => {
      const redirected = nativePlayerLines(nativeBuild, tune);
      const terminal = nativePlayerColours(nativeBuild, tune);
      const {items, sounds} = await playInstantly(tune);
      // The time line of a random tempo is the run's own.
      const random = linesOf(items).includes('  Random tempo has been set ...');
      const timeless = (lines) => random ? lines.map(
          (line) => line.replace(/^  Time: .*/, '  Time:')) : lines;
      assert.deepEqual(timeless(linesOf(items)), timeless(await redirected));
      const colours = (runs) => random ? runs.map((line) => line.map(
          ([colour, text]) => [colour, text.replace(/^  Time: .*/, '  Time:')])) : runs;
      assert.deepEqual(colours(colourRunsOf(items)), colours(await terminal));
      const image = warblet.wav(tune.bytes, {name: tune.name}).bytes;
      assert.ok(sounds.length <= 1);
      if (sounds.length === 1) {
        const [sound] = sounds;
        assert.deepEqual([sound.channels, sound.bits, sound.rate], [1, 8, 44100]);
        if (!random) {
          // The image warblet-wav writes for the tune as the player reads
          // it: RTTTL by its form, or every text as Warblet's notation.
          const asWarblet = warblet.wav(tune.bytes, {
            name: tune.name, options: ['--from', 'warblet']}).bytes;
          const samples = Buffer.from(sound.samples);
          assert.ok(samples.equals(Buffer.from(image.subarray(44))) ||
                    samples.equals(Buffer.from(asWarblet.subarray(44))),
                    'the sound is the image\'s samples');
        }
      } else {
        assert.equal(image.length, 0, 'only a tune without an image is not played');
      }
    });
  }
});

const ascii = (text) => new Uint8Array(Buffer.from(text, 'latin1'));

// Tunes drawn from a fixed seed: every note name, lengths from whole notes
// to thirty-seconds, octaves up to 60 (pitches up to 31 kHz), tempos from
// 10 to 999, each about `seconds` long at most.
function generatedTunes(count, seconds) {
  const names = ['C', '#C', 'D', '#D', 'E', '#E', 'F', '#F', 'G', '#G', 'A',
                 '#A', 'B', '#B', '-'];
  let seed = 22;
  const next = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return Math.floor(seed / 65536) % n;
  };
  const tunes = [];
  for (let t = 0; t < count; ++t) {
    const tempo = 10 + next(990);
    const tokens = [];
    for (let ms = 0; ms < seconds * 1000;) {
      const length = [1, 2, 4, 8, 16, 32][next(6)];
      const octave = next(4) === 0 ? 1 + next(60) : 1 + next(4);
      tokens.push(`${length}${names[next(names.length)]}${next(5) === 0 ? '' : octave}`);
      ms += (32 / length) * 7500 / tempo;
    }
    tunes.push({name: `generated-${t}.txt`,
                bytes: ascii(`TEMPO=${tempo}\r\n${tokens.join(' ')}\r\n`)});
  }
  return tunes;
}

describe('generated tunes against warblet-wav', () => {
  test('the images of 320 tunes equal warblet-wav\'s byte for byte', async () => {
    const tunes = generatedTunes(320, 6);
    let compared = 0;
    let samples = 0;
    for (let at = 0; at < tunes.length; at += 8) {
      const batch = tunes.slice(at, at + 8);
      const natives = await Promise.all(batch.map((tune) => nativeWav(nativeBuild, tune)));
      batch.forEach((tune, i) => {
        const web = warblet.wav(tune.bytes, {name: tune.name});
        assert.equal(web.code, natives[i].code, tune.name);
        assert.ok(Buffer.from(web.bytes).equals(Buffer.from(natives[i].image)),
                  `${tune.name}: the same image bytes`);
        samples += web.bytes.length - 44;
        ++compared;
      });
    }
    assert.equal(compared, tunes.length);
    assert.ok(samples > 50e6, `${samples} samples compared`);
  });
});

describe("the module's own calls", () => {
  test('Stop ends the sound and the run at once, with no line after it',
       async () => {
    const tune = {name: 'long.txt', bytes: ascii('TEMPO=60 1C 1D 1E 1F')};
    const items = [];
    const released = audio.released.length;
    const started = performance.now();
    const playing = warblet.play(tune.bytes, {name: tune.name,
                                              onItem: (item) => items.push(item)});
    setTimeout(() => warblet.stop(), 200);
    await playing;
    const elapsed = performance.now() - started;
    assert.ok(elapsed < 1500, `the run ended ${elapsed} ms after its start`);
    const lines = linesOf(items);
    assert.equal(lines.at(-1), '  Time: 00:00:17');
    assert.ok(!lines.includes('Done'));
    assert.equal(audio.released.length, released + 1, 'the sound was released');
    // The next run speaks again.
    const next = await playInstantly({name: 'next.txt', bytes: ascii('16-')});
    assert.equal(linesOf(next.items).at(-1), 'Done');
  });

  test('warming up sounds nothing, and the next run is whole',
       async () => {
    const sounds = audio.sounds.length;
    const started = audio.started.length;
    warblet.warmUp();
    assert.equal(warblet.busy, false, 'the run ended within the call');
    assert.equal(audio.sounds.length, sounds, 'no sound handed over');
    assert.equal(audio.started.length, started);
    const next = await playInstantly({name: 'next.txt', bytes: ascii('4C')});
    assert.equal(linesOf(next.items).at(-1), 'Done');
    assert.equal(next.sounds.length, 1);
  });

  test('a long sound starts with its first piece; the rest follows in the waits',
       async () => {
    const streaming = new StreamingAudio();
    const pieces = await loadWarblet({wasmBinary, audio: streaming});
    // 8.5 s: its three pieces of 131072 frames meet in the middle of notes.
    const tune = {name: 'pieces.txt', bytes: ascii('TEMPO=120 4C2 1E3 1G 1A 1B')};
    const image = Buffer.from(warblet.wav(tune.bytes, {name: tune.name}).bytes
                                  .subarray(44));
    const playing = pieces.play(tune.bytes, {name: tune.name});
    const started = performance.now();
    while ((streaming.sounds[0]?.samples.length ?? 0) < image.length &&
           performance.now() - started < 10000) {
      await new Promise((done) => setTimeout(done, 20));
    }
    pieces.stop();
    await playing;
    const [load, start, ...appends] = streaming.calls;
    assert.deepEqual(load, {load: 131072, total: image.length});
    assert.deepEqual(start, {start: 1}, 'started before the rest was made');
    assert.ok(image.length > 2 * 131072);
    assert.deepEqual(appends, [{append: 131072},
                               {append: image.length - 2 * 131072}]);
    assert.ok(Buffer.from(streaming.sounds[0].samples).equals(image),
              'the pieces are the image\'s samples, in order');
    assert.deepEqual(streaming.released, [1]);
  });

  test('the run waits for the sound and its slack, not the final pause',
       async () => {
    const tune = {name: 'short.txt', bytes: ascii('TEMPO=120 4C 4D')};  // 1 s
    const started = performance.now();
    await warblet.play(tune.bytes, {name: tune.name});
    const elapsed = performance.now() - started;
    assert.ok(elapsed >= 1256 && elapsed < 1256 + 1000, `${elapsed} ms`);
  });

  test('the final pause is kept when asked for', async () => {
    const tune = {name: 'silent.txt', bytes: ascii('16-')};
    const started = performance.now();
    await warblet.play(tune.bytes, {name: tune.name, skipFinalPause: false});
    const elapsed = performance.now() - started;
    assert.ok(elapsed > 2000 && elapsed < 2000 + 256 + 1000, `${elapsed} ms`);
  });

  test('no audio output: "Init sound .." fails and the run goes on', async () => {
    audio.available = false;
    try {
      const {items} = await playInstantly({name: 'a.txt', bytes: ascii('4C')});
      assert.deepEqual(linesOf(items).slice(-3), ['Init sound .. FAIL', '', 'Done']);
      assert.deepEqual(items.at(-3), {text: ' FAIL', foreground: 12,
                                      background: 0, newline: true});
    } finally {
      audio.available = true;
    }
  });

  test('a sound the browser refuses: "Playing.." fails, no time line',
       async () => {
    const load = audio.load;
    audio.load = () => 0;
    try {
      const {items} = await playInstantly({name: 'a.txt', bytes: ascii('4C')});
      assert.deepEqual(linesOf(items).slice(-4),
                       ['Init sound .. OK', 'Playing.. FAIL', '', 'Done']);
    } finally {
      audio.load = load;
    }
  });

  test('the outline follows the player: times, pitches and wrong notes', () => {
    const outline = warblet.outline(
        ascii('TEMPO=120\r\n4C2 4H 8-  8D3 4Bb 64A'), {name: 't.txt'});
    assert.equal(outline.tempo, 120);
    assert.deepEqual(outline.notes.map((n) => [n.kind, n.token, n.pitch]), [
      ['note', '4C2', 523], ['wrong', '4H', 0], ['rest', '8-', 0],
      ['note', '8D3', 881], ['wrong', '4Bb', 0], ['note', '64A', 440]]);
    // Each starts where the one before ends (at the frames rendered).
    for (let i = 1; i < outline.notes.length; ++i) {
      const before = outline.notes[i - 1];
      assert.ok(Math.abs(outline.notes[i].startMs -
                         (before.startMs + before.lengthMs)) < 1e-9);
    }
    assert.equal(outline.notes[0].lengthMs, 500);
    // trunc(1875 / 120) = 15 ms: 661.5 frames, rounded to the even 662.
    assert.equal(Math.round(outline.notes[1].lengthMs * 44.1), 662);
    const wrong = warblet.outline(ascii('4H '.repeat(100000)));
    assert.equal(wrong.notes.length, 100000);
  });

  test('the outline of RTTTL is that of its conversion', () => {
    const outline = warblet.outline(ascii('Beep:d=8,o=5,b=160:c,e,4c6.'),
                                    {name: 'beep.rtttl'});
    assert.equal(outline.tempo, 160);
    assert.deepEqual(outline.notes.map((n) => n.token),
                     ['8C2', '8E2', '4C4', '8C4']);
  });

  test('the converter both ways, with its reports', () => {
    const toWarblet = warblet.convert(
        ascii('Beep Song:d=8,o=5,b=160:c,e,g,4c6,p,g,4c6.,32p\n'),
        {name: 'beep.rtttl', outName: 'beep.txt'});
    assert.equal(toWarblet.code, 0);
    assert.equal(Buffer.from(toWarblet.bytes).toString(),
                 'TEMPO=160\n8C2 8E2 8G2 4C4 8- 8G2 4C4 8C4 32-\n');
    assert.equal(toWarblet.messages.length, 1);
    assert.match(toWarblet.messages[0], /^beep\.rtttl:1:39: '4c6\.': wrote '4C4 8C4' instead/);
    const toRtttl = warblet.convert(ascii('TEMPO=120\n4C2 8E2 8G2 4.C4 4C3 16-\n'),
                                    {name: 'mine.txt', outName: 'mine.rtttl'});
    assert.equal(toRtttl.code, 0);
    assert.equal(Buffer.from(toRtttl.bytes).toString().trim(),
                 'mine:d=4,o=5,b=120:c,8e,8g,c6,16c6,g,16p');
    assert.equal(toRtttl.messages.length, 2);
    const broken = warblet.convert(ascii('x:d=4:9e'), {
      name: 'x.rtttl', options: ['--from', 'rtttl']});
    assert.equal(broken.code, 1);
    assert.equal(broken.bytes.length, 0);
    assert.match(broken.messages.join('\n'), /a duration is 1, 2, 4, 8, 16 or 32/);
  });

  test('a random tempo is drawn from 125 to 240, every value alike', () => {
    const seen = new Map();
    for (let i = 0; i < 2000; ++i) {
      const {messages} = warblet.wav(ascii('TEMPO=-5 16-'));
      const tempo = Number(/Random tempo: (\d+)/.exec(messages.join('\n'))[1]);
      seen.set(tempo, (seen.get(tempo) || 0) + 1);
    }
    assert.equal(Math.min(...seen.keys()), 125);
    assert.equal(Math.max(...seen.keys()), 240);
    assert.equal(seen.size, 116);  // all, which 2000 draws miss about once in 10^6
  });

  test('a tune too long for one image is refused as the player refuses it',
       async () => {
    const long = ascii('TEMPO=1 ' + '1C '.repeat(400));  // 400 * 240 s
    const {items, sounds} = await playInstantly({name: 'long.txt', bytes: long});
    assert.equal(sounds.length, 0);
    const native = await nativePlayerLines(nativeBuild, {name: 'long.txt', bytes: long});
    assert.deepEqual(linesOf(items), native);
  });
});
