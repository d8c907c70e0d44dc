// The playground in headless Chromium (Debian's, driven by playwright-core):
// it loads and plays, its console shows the native player's text in its
// colours, its sound is exact (OfflineAudioContext, and recorded from a
// private PulseAudio null sink), share links round-trip, RTTTL converts with
// its reports, downloads equal the native programs' files, a tune never
// becomes markup, bad input leaves it responsive, and screenshots are taken
// at desktop and phone widths (WARBLET_SCREENSHOTS, default
// build/web-screenshots).
//
// WARBLET_WEB_DIR: the built folder; WARBLET_NATIVE_BUILD: the native
// programs.
import assert from 'node:assert/strict';
import {mkdirSync, readFileSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {describe, test} from 'node:test';

import {appendRun, caretText, nativeConvert, nativePlayerColours,
        nativePlayerLines, nativeWav} from '../native.mjs';
import {exampleTunes, testTunes} from '../tunes.mjs';
import {editorText, marksInView, pasteTune, scrollEditor,
        wrongMarksOf} from './editor.mjs';
import {launchChromium, recordSink, servePageInChromium, sleep,
        startPulseServer, waitInPage} from './harness.mjs';

const sourceDir = resolve(new URL('../../..', import.meta.url).pathname);
const webDir = process.env.WARBLET_WEB_DIR;
const nativeBuild = process.env.WARBLET_NATIVE_BUILD;
assert.ok(webDir && nativeBuild,
          'WARBLET_WEB_DIR and WARBLET_NATIVE_BUILD name the builds');
const screenshots = resolve(process.env.WARBLET_SCREENSHOTS ||
                            join(sourceDir, 'build/web-screenshots'));

const PLAY_BOUND_MS = 90000;
// The most bytes a share link of the page holds: Chromium opens no URL of
// more than 2 Mi characters, and the link is the address, #t= and 4
// characters for every 3 bytes.
const longestShared = () => Math.floor(((1 << 21) - server.url.length - 3) / 4) * 3;
const ascii = (text) => new Uint8Array(Buffer.from(text, 'latin1'));
const shareHash = (bytes) => `#t=${Buffer.from(bytes).toString('base64url')}`;

let server;
let browser;

servePageInChromium(webDir, (started) => ({server, browser} = started));

async function openPage(hash = '', viewport = {width: 1280, height: 900},
                        on = browser) {
  const context = await on.newContext({viewport, acceptDownloads: true});
  const page = await context.newPage();
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(String(error)));
  await page.goto(server.url + hash);
  await waitInPage(page, () => document.body.dataset.ready === 'true',
                             null, {timeout: 30000});
  return page;
}

async function closePage(page) {
  assert.deepEqual(page.problems, [], 'no error in the page');
  await page.context().close();
}

// Plays the page's tune to its end while the sink is recorded: null when
// the sound was `samples` exactly, with silence before and after it, else
// how it differed.
async function soundMiss(pulse, page, samples) {
  const recording = recordSink(pulse);
  await recording.connected();
  await playToEnd(page);
  await sleep(300);
  const recorded = await recording.stop();
  // The sound begins at its first byte off the middle; silence before.
  const first = samples.findIndex((b) => b !== 128);
  const at = recorded.findIndex((b) => b !== 128);
  if (at < 0) return 'nothing was heard';
  const expected = samples.subarray(first);
  const heard = recorded.subarray(at, at + expected.length);
  if (!heard.equals(expected)) {
    let differs = 0;
    while (differs < heard.length && heard[differs] === expected[differs]) {
      ++differs;
    }
    return `${heard.length} of ${expected.length} bytes heard, the first ` +
           `difference at byte ${differs}`;
  }
  const after = recorded.subarray(at + heard.length);
  if (!after.every((b) => b === 128)) return 'sound after the image';
  return null;
}

// Presses Play and waits for the run's end.
async function playToEnd(page) {
  await page.getByRole('button', {name: 'Play', exact: true}).click();
  await waitInPage(page, () => document.body.dataset.state === 'idle',
                             null, {timeout: PLAY_BOUND_MS});
}

// The console panel as lines of [colour, text] runs (the text shown as a
// terminal shows it, for the comparison with the native terminal), and its
// plain lines.
async function consoleOf(page) {
  const lines = await page.evaluate(() =>
    [...document.querySelector('[role="log"]').children].map((line) =>
      [...line.children].map((span) => [Number(span.dataset.colour),
                                        span.textContent])));
  const runs = lines.map((line) => {
    const merged = [];
    for (const [colour, text] of line) appendRun(merged, colour, caretText(text));
    return merged;
  });
  const text = await page.locator('[role="log"]').evaluate(
      (log) => [...log.children].map((line) => line.textContent));
  return {runs, text};
}

async function downloadOf(page, buttonName) {
  const [download] = await Promise.all([
    page.waitForEvent('download', {timeout: 30000}),
    page.getByRole('button', {name: buttonName, exact: true}).click(),
  ]);
  return {name: download.suggestedFilename(),
          bytes: new Uint8Array(readFileSync(await download.path()))};
}

describe('the playground', {concurrency: false}, () => {
  test('loads, and plays an example as the native player does', async () => {
    const page = await openPage();
    // The player's warm-up after the load shows nothing.
    await sleep(200);
    assert.equal(await page.locator('[role="log"]').textContent(), '');
    const [example] = exampleTunes(sourceDir).filter(
        (tune) => tune.name === 'little-march.txt');
    await page.locator('[data-example="little-march.txt"]').click();
    await waitInPage(page, 
        () => document.getElementById('status').textContent.includes('little-march'));
    const native = nativePlayerColours(nativeBuild, example);
    const nativeText = nativePlayerLines(nativeBuild, example);
    await playToEnd(page);
    const shown = await consoleOf(page);
    assert.deepEqual(shown.text, await nativeText);
    assert.deepEqual(shown.runs, await native);
    assert.equal(await page.locator('#console-title').textContent(),
                 'Warblet by Ferrovane');
    await closePage(page);
  });

  test('every test tune: the console text and colours of the native player',
       async () => {
    const page = await openPage();
    for (const tune of testTunes) {
      // The link carries the tune's name, which the console's open line
      // shows.
      await page.evaluate((hash) => { location.hash = hash; },
                          `${shareHash(tune.bytes)}&n=${encodeURIComponent(tune.name)}`);
      await waitInPage(page,
          () => document.getElementById('status').textContent.startsWith('Opened'));
      const native = nativePlayerColours(nativeBuild, tune);
      const nativeText = nativePlayerLines(nativeBuild, tune);
      await playToEnd(page);
      const shown = await consoleOf(page);
      assert.deepEqual(shown.text, await nativeText, tune.name);
      assert.deepEqual(shown.runs, await native, tune.name);
      await page.evaluate(() => document.getElementById('status').replaceChildren());
    }
    await closePage(page);
  });

  test('MIDI bytes in a share link, plain or wrapped in RIFF, play as the ' +
       'native player plays them', async () => {
    const [example] = exampleTunes(sourceDir).filter(
        (tune) => tune.name === 'little-march.txt');
    const midi = (await nativeConvert(nativeBuild, example, 'march.mid',
                                      ['--to', 'midi'])).output;
    assert.ok(midi.length > 14, 'the native converter wrote MIDI');
    const chunk = (id, body) => {
      const head = Buffer.alloc(8);
      head.write(id, 0, 'latin1');
      head.writeUInt32LE(body.length, 4);
      return Buffer.concat([head, body, Buffer.alloc(body.length % 2)]);
    };
    const riff = Buffer.concat([Buffer.from('RMID', 'latin1'),
                                chunk('data', Buffer.from(midi))]);
    const rmid = new Uint8Array(chunk('RIFF', riff));
    const page = await openPage();
    for (const bytes of [midi, rmid]) {
      await page.evaluate((hash) => { location.hash = hash; }, shareHash(bytes));
      await waitInPage(page,
          () => document.getElementById('status').textContent.startsWith('Opened'));
      const nativeText = nativePlayerLines(nativeBuild, {name: 'tune.txt', bytes});
      await playToEnd(page);
      const shown = await consoleOf(page);
      assert.deepEqual(shown.text, await nativeText);
      assert.match(shown.text[4], /^ {2}Read as MIDI: track 1 \(little-march\), channel 1: /);
      assert.ok(shown.text.includes('Processing data .. OK'), shown.text.join('\n'));
      // Downloaded as RTTTL, it is the native converter's RTTTL of it.
      const asRtttl = await downloadOf(page, 'RTTTL');
      const native = await nativeConvert(nativeBuild, {name: 'tune.mid', bytes},
                                         'tune.rtttl');
      assert.equal(Buffer.from(asRtttl.bytes).toString('latin1'),
                   Buffer.from(native.output).toString('latin1'));
      assert.match(Buffer.from(native.output).toString('latin1'), /^[^:]*:d=/);
      await page.evaluate(() => document.getElementById('status').replaceChildren());
    }
    await closePage(page);
  });

  test('Ctrl+Enter plays and Esc stops the sound and the run at once',
       async () => {
    const page = await openPage(shareHash(ascii('TEMPO=60 1C 1D 1E 1F')));
    await page.keyboard.press('Control+Enter');
    await waitInPage(page, () =>
      document.querySelector('[role="log"]').textContent.includes('Time:'));
    const pressed = Date.now();
    await page.keyboard.press('Escape');
    await waitInPage(page, () => document.body.dataset.state === 'idle',
                               null, {timeout: 5000});
    assert.ok(Date.now() - pressed < 1500);
    const {text} = await consoleOf(page);
    assert.equal(text.at(-1), '  Time: 00:00:17');
    assert.equal(await page.locator('#status').textContent(), 'Stopped.');
    await closePage(page);
  });

  test('OfflineAudioContext renders each example\'s samples exactly',
       async () => {
    const page = await openPage();
    for (const tune of exampleTunes(sourceDir)) {
      const wav = (await nativeWav(nativeBuild, tune)).image;
      if (tune.name === 'drift.txt') continue;  // a random tempo
      const differences = await page.evaluate(async (bytes) => {
        const {makeAudioBuffer} = await import('./warblet.mjs');
        const samples = new Uint8Array(bytes).subarray(44);
        const context = new OfflineAudioContext(1, samples.length, 44100);
        const source = context.createBufferSource();
        source.buffer = makeAudioBuffer(context, samples, 1, 8, 44100);
        source.connect(context.destination);
        source.start();
        const rendered = (await context.startRendering()).getChannelData(0);
        let wrong = 0;
        for (let i = 0; i < samples.length; ++i) {
          if (rendered[i] !== (samples[i] - 128) / 128) ++wrong;
        }
        return wrong;
      }, [...wav]);
      assert.equal(differences, 0, tune.name);
    }
    await closePage(page);
  });

  // A short tune, and one of 6.5 s played piece by piece as it is made,
  // whose pieces (131072 frames) meet in the middle of its notes; each is
  // played twice, so that the second Play meets a context that has played.
  test('a long sound played as it is made is exact across its pieces',
       async () => {
    const page = await openPage();
    // 8.5 s: three pieces of 131072 frames, meeting in the middle of notes.
    const tune = ascii('TEMPO=120 4C2 1E3 1G 1A 1B');
    const wav = (await nativeWav(nativeBuild, {name: 'pieces.txt', bytes: tune})).image;
    const result = await page.evaluate(async ([bytes, tuneBytes]) => {
      const {loadWarblet, WebAudioOutput} = await import('./warblet.mjs');
      const samples = new Uint8Array(bytes).subarray(44);
      const context = new OfflineAudioContext(1, samples.length, 44100);
      const audio = new WebAudioOutput({context});
      await audio.prepare();
      const calls = [];
      for (const call of ['load', 'append', 'start']) {
        const own = audio[call].bind(audio);
        audio[call] = (...args) => {
          calls.push(call === 'start' ? 'start' : `${call} ${args[call === 'load' ? 0 : 1].length}`);
          return own(...args);
        };
      }
      const warblet = await loadWarblet({audio});
      const playing = warblet.play(new Uint8Array(tuneBytes), {name: 'pieces.txt'});
      let handed = 0;
      const started = performance.now();
      while (handed < samples.length && performance.now() - started < 10000) {
        await new Promise((done) => setTimeout(done, 20));
        handed = calls.filter((c) => !c.startsWith('start'))
            .reduce((sum, c) => sum + Number(c.split(' ')[1]), 0);
      }
      const rendered = (await context.startRendering()).getChannelData(0);
      warblet.stop();
      await playing;
      let wrong = 0;
      for (let i = 0; i < samples.length; ++i) {
        if (rendered[i] !== (samples[i] - 128) / 128) ++wrong;
      }
      return {calls, wrong};
    }, [[...wav], [...tune]]);
    assert.deepEqual(result.calls, ['load 131072', 'start', 'append 131072',
                                    `append ${wav.length - 44 - 2 * 131072}`]);
    assert.equal(result.wrong, 0);
    await closePage(page);
  });

  // Real-time sound on a starved machine can lose a piece to an underrun
  // (the server plays silence for it), which no code of ours can prevent; a
  // fault of ours shows in every try. So each Play gets up to three tries,
  // each one that is not exact saying how it differed.
  test('the sound at a PulseAudio null sink is the image, byte for byte',
       async () => {
    // From the stream's first byte: a sink that does not rewind, whose
    // monitor shows it.
    const pulse = await startPulseServer({rewinds: false});
    const sounding = await launchChromium(pulse.env);
    try {
      for (const text of ['TEMPO=120\n4C2 8D2 4#F 16- 8G3',
                          'TEMPO=120\n4C2 1E3 1G 1A']) {
        const tune = ascii(text);
        const image = (await nativeWav(nativeBuild, {name: 'a.txt', bytes: tune})).image;
        const samples = Buffer.from(image.subarray(44));
        // The first Play on a fresh page, the second on one that has played.
        let page = null;
        for (const play of ['first', 'second']) {
          const misses = [];
          while (misses.length < 3) {
            if (play === 'first') {
              if (page) await closePage(page);
              page = await openPage(shareHash(tune), undefined, sounding);
            }
            const miss = await soundMiss(pulse, page, samples);
            if (miss === null) break;
            misses.push(`try ${misses.length + 1}: ${miss}`);
          }
          if (misses.length === 3) {
            assert.fail(`${text}, ${play} Play, not byte for byte:\n` +
                        misses.join('\n'));
          }
        }
        await closePage(page);
      }
    } finally {
      await sounding.close();
      await pulse.stop();
    }
  });

  test('Stop silences the sink at once', async () => {
    const pulse = await startPulseServer();
    const sounding = await launchChromium(pulse.env);
    try {
      const page = await openPage(shareHash(ascii('TEMPO=60 1C 1D 1E 1F')),
                                  undefined, sounding);
      const recording = recordSink(pulse);
      await recording.connected();
      const pressed = performance.now();
      await page.getByRole('button', {name: 'Play', exact: true}).click();
      await waitInPage(page, () =>
        document.querySelector('[role="log"]').textContent.includes('Time:'));
      await sleep(500);
      await page.getByRole('button', {name: 'Stop', exact: true}).click();
      const stopped = (performance.now() - pressed) / 1000;
      await waitInPage(page, () => document.body.dataset.state === 'idle',
                                 null, {timeout: 5000});
      await sleep(1000);
      const recorded = await recording.stop();
      const at = recorded.findIndex((b) => b !== 128);
      assert.ok(at >= 0, 'something was heard');
      let last = recorded.length - 1;
      while (recorded[last] === 128) --last;
      // The 16-s sound lasted no longer than Play to Stop took (with the
      // sound server's latency), and the second after it was silent.
      const seconds = (last - at) / 44100;
      assert.ok(seconds > 0.3 && seconds < stopped + 0.2,
                `${seconds} s of sound, ${stopped} s from Play to Stop`);
      assert.ok((recorded.length - 1 - last) / 44100 > 0.8, 'silence after it');
      await closePage(page);
    } finally {
      await sounding.close();
      await pulse.stop();
    }
  });

  test('a share link round-trips the bytes, byte-order mark and all',
       async () => {
    const bytes = testTunes.find((tune) => tune.name === 'utf16.txt').bytes;
    const first = await openPage(shareHash(bytes));
    await first.getByRole('button', {name: 'Share link'}).click();
    const link = await first.locator('#share-link').inputValue();
    assert.equal(new URL(link).hash, shareHash(bytes));
    const editor = await editorText(first);
    await closePage(first);
    const second = await openPage(new URL(link).hash);
    assert.equal(await editorText(second), editor);
    const wav = await downloadOf(second, 'WAV');
    const native = await nativeWav(nativeBuild, {name: 'shared.txt', bytes});
    assert.ok(Buffer.from(wav.bytes).equals(Buffer.from(native.image)));
    // Edited, the tune is the editor's text.
    await pasteTune(second, 'TEMPO=90 4C 8E');
    await second.getByRole('button', {name: 'Share link'}).click();
    assert.equal(new URL(await second.locator('#share-link').inputValue()).hash,
                 shareHash(ascii('TEMPO=90 4C 8E')));
    await closePage(second);
  });

  test('RTTTL pasted converts, with the converter\'s reports', async () => {
    const page = await openPage();
    const rtttl = 'Beep Song:d=8,o=5,b=160:c,e,g,4c6,p,g,4c6.,32p';
    await pasteTune(page, rtttl);
    // The example replaced whole by a tune of the user's own: its name is
    // no longer the example's.
    const converted = await downloadOf(page, 'Warblet text');
    const native = await nativeConvert(nativeBuild, {name: 'tune.txt',
                                                     bytes: ascii(rtttl)}, 'out.txt');
    assert.equal(converted.name, 'tune.txt');
    assert.equal(Buffer.from(converted.bytes).toString(),
                 Buffer.from(native.output).toString());
    const messages = await page.locator('#messages > div').allTextContents();
    assert.deepEqual(messages, native.messages);
    assert.match(messages[0], /'4c6\.': wrote '4C4 8C4' instead/);
    // And a Warblet tune as RTTTL.
    await pasteTune(page, 'TEMPO=120\n4C2 8E2 8G2 4.C4 4C3 16-\n');
    const asRtttl = await downloadOf(page, 'RTTTL');
    assert.equal(Buffer.from(asRtttl.bytes).toString().trim(),
                 'tune:d=4,o=5,b=120:c,8e,8g,c6,16c6,g,16p');
    assert.equal(await page.locator('#messages > div').count(), 2);
    await closePage(page);
  });

  test('the downloaded MIDI file has warblet-convert\'s bytes and reports',
       async () => {
    const page = await openPage();
    await pasteTune(page, 'TEMPO=120\n4C2 8E2 8G2 4.C4 4C3 16-\n');
    const midi = await downloadOf(page, 'MIDI');
    const native = await nativeConvert(nativeBuild, {
      name: 'tune.txt',
      bytes: ascii('TEMPO=120\n4C2 8E2 8G2 4.C4 4C3 16-\n')}, 'tune.mid',
      ['--to', 'midi']);
    assert.equal(midi.name, 'tune.mid');
    assert.ok(Buffer.from(midi.bytes).equals(Buffer.from(native.output)));
    const messages = await page.locator('#messages > div').allTextContents();
    assert.deepEqual(messages, native.messages);
    assert.match(messages[0], /'4C3': wrote 'G5 for 480 ticks' instead/);
    await closePage(page);
  });

  test('the downloaded WAV has warblet-wav\'s bytes', async () => {
    const page = await openPage();
    const wav = await downloadOf(page, 'WAV');
    assert.equal(wav.name, 'ode-to-joy.wav');
    const [ode] = exampleTunes(sourceDir).filter((t) => t.name === 'ode-to-joy.txt');
    const native = await nativeWav(nativeBuild, ode);
    assert.ok(Buffer.from(wav.bytes).equals(Buffer.from(native.image)));
    await closePage(page);
  });

  test('a tune is text, never markup, and no inline script runs', async () => {
    const attack = '<img src=x onerror="document.title=\'pwned\'"> 4C <b>8D</b>';
    const page = await openPage(shareHash(ascii(attack)));
    assert.equal(await editorText(page), attack);
    await playToEnd(page);
    const {text} = await consoleOf(page);
    assert.ok(text.includes("  !Wrong note '<img'"));
    assert.equal(await page.locator('main img, main b').count(), 0);
    assert.notEqual(await page.title(), 'pwned');
    const csp = await page.locator('meta[http-equiv="Content-Security-Policy"]')
        .getAttribute('content');
    assert.match(csp, /script-src 'self' 'wasm-unsafe-eval'/);
    const inline = await page.evaluate(() => new Promise((done) => {
      document.addEventListener('securitypolicyviolation',
                                (event) => done(event.violatedDirective));
      const script = document.createElement('script');
      script.textContent = 'window.inlineRan = true';
      document.body.append(script);
      setTimeout(() => done(window.inlineRan ? 'ran' : 'silent'), 2000);
    }));
    assert.match(inline, /^script-src/);
    await closePage(page);
  });

  const paste = pasteTune;
  const outlineMade = (page) => waitInPage(page,
      () => document.body.dataset.outline === 'made', null, {timeout: 60000});

  test('a 10 MB paste: the page answers while it is outlined, loses no edit, ' +
       'and plays the player\'s refusal', async () => {
    const page = await openPage();
    // 10 MB of notes: far too long for one image, refused as the player
    // refuses it.
    const big = '4C '.repeat(3500000);
    await page.evaluate(() => {
      window.outlineAtKey = [];
      document.getElementById('tune').addEventListener('keydown', () => {
        window.outlineAtKey.push(document.body.dataset.outline);
      });
    });
    await paste(page, big);
    await waitInPage(page, () => document.body.dataset.outline === 'making');
    // A key pressed while the outline is made is answered before it is done.
    await page.locator('#tune .cm-content').press('Control+End');
    await page.keyboard.type('4D');
    assert.equal((await page.evaluate(() => window.outlineAtKey))[0], 'making');
    await outlineMade(page);
    // Too long for a link: said so, and no link is made.
    await page.getByRole('button', {name: 'Share link'}).click();
    assert.match(await page.locator('#messages').textContent(),
                 new RegExp('^This tune is too long for a share link: 10500002 bytes, ' +
                            `a link holds at most ${longestShared()}\\. `));
    assert.equal(await page.locator('#share-link').isHidden(), true);
    assert.equal(await editorText(page), big + '4D');
    assert.equal(await page.locator('#roll').getAttribute('data-notes'), '3500001');
    await playToEnd(page);
    const tooLong = await consoleOf(page);
    const native = await nativePlayerLines(nativeBuild, {name: 'tune.txt',
                                                         bytes: ascii(big + '4D')});
    assert.deepEqual(tooLong.text, native);
    assert.equal(await editorText(page), big + '4D');
    await closePage(page);
  });

  test('100,000 wrong notes: every line shown, and the page answers while ' +
       'they come', async () => {
    const page = await openPage();
    const wrong = '4H '.repeat(100000);
    await paste(page, wrong);
    await outlineMade(page);
    // Pressed while the lines come in: answered before the last is shown.
    await page.evaluate(() => {
      window.shownAtClick = [];
      document.getElementById('examples').addEventListener('click', () => {
        window.shownAtClick.push(document.querySelector('[role="log"]').children.length);
      });
    });
    await page.getByRole('button', {name: 'Play', exact: true}).click();
    await waitInPage(page, () => document.querySelector('[role="log"]').children.length > 0,
                     null, {timeout: PLAY_BOUND_MS});
    await page.locator('#examples').click({position: {x: 1, y: 1}});
    await waitInPage(page, () =>
      (document.querySelector('[role="log"]').lastElementChild?.textContent || '')
          .includes('Time:'), null, {timeout: PLAY_BOUND_MS});
    const [shownAtClick] = await page.evaluate(() => window.shownAtClick);
    const {text} = await consoleOf(page);
    assert.ok(shownAtClick < text.length,
              `the click came when ${shownAtClick} of ${text.length} lines were shown`);
    assert.equal(text.filter((line) => line === "  !Wrong note '4H'").length, 100000);
    // 100,000 rests of 12 ms, each 529 frames: 1,199,546 ms, shown as 1200 s.
    assert.equal(text.at(-1), '  Time: 00:20:00');
    // The console follows its last line; scrolled back, it shows the first.
    const inView = (which) => page.locator('[role="log"]').evaluate((log, end) => {
      const line = end ? log.lastElementChild : log.firstElementChild;
      const box = line.getBoundingClientRect();
      const view = log.getBoundingClientRect();
      return box.height > 0 && box.top >= view.top && box.bottom <= view.bottom;
    }, which === 'last');
    await waitInPage(page, () => document.body.dataset.state === 'playing');
    assert.ok(await inView('last'), 'the last line is in view');
    await page.locator('[role="log"]').evaluate((log) => { log.scrollTop = 0; });
    await sleep(200);
    assert.ok(await inView('first'), 'the first line is in view');
    await page.locator('[role="log"]').evaluate((log) => {
      log.scrollTop = log.scrollHeight / 2;
    });
    await sleep(200);
    mkdirSync(screenshots, {recursive: true});
    await page.screenshot({path: join(screenshots, 'playground-long-console.png')});
    const middle = await page.locator('[role="log"]').evaluate((log) => {
      const view = log.getBoundingClientRect();
      return [...log.children].filter((line) => {
        const box = line.getBoundingClientRect();
        return box.height > 0 && box.top >= view.top && box.bottom <= view.bottom;
      }).length;
    });
    assert.ok(middle >= 10, `${middle} lines in view halfway down`);
    await page.getByRole('button', {name: 'Stop', exact: true}).click();
    await waitInPage(page, () => document.body.dataset.state === 'idle');
    assert.equal(await editorText(page), wrong);
    await closePage(page);
  });

  test('wrong tokens are marked where they stand, wherever the editor scrolls',
       async () => {
    const page = await openPage();
    // 50,000 lines of two notes and two wrong ones: 100,000 wrong notes.
    const line = (i) => `4C2 4H 8E2 8K${i % 10}\n`;
    const text = 'TEMPO=120\n' + Array.from({length: 50000}, (_, i) => line(i)).join('');
    await paste(page, text);
    await outlineMade(page);
    assert.match(await page.locator('#wrong-summary').textContent(),
                 /^100000 wrong notes: '4H', '8K0', '4H', '8K1', '4H', … \(played as short rests\)\.$/);
    assert.equal((await wrongMarksOf(page)).length, 100000);
    const expected = (at) => {
      const lineStart = text.lastIndexOf('\n', at - 1) + 1;
      const column = at - lineStart;
      const number = (lineStart - 'TEMPO=120\n'.length) / line(0).length;
      return column === 4 ? '4H' : `8K${number % 10}`;
    };
    for (const fraction of [0, 0.5, 1]) {
      await scrollEditor(page, fraction);
      await sleep(200);
      const shown = await marksInView(page);
      assert.ok(shown.length >= 10, `marks in view at ${fraction}: ${shown.length}`);
      for (const [at, token] of shown) {
        assert.equal(text.slice(at, at + token.length), token, `${fraction}: at ${at}`);
        assert.equal(token, expected(at), `${fraction}: at ${at}`);
      }
      if (fraction === 0.5) {
        mkdirSync(screenshots, {recursive: true});
        await page.screenshot({path: join(screenshots, 'playground-wrong-notes.png')});
      }
      if (fraction === 1) {
        assert.equal(shown.at(-1)[0], text.lastIndexOf('8K9'), 'the last one is marked');
      }
    }
    await closePage(page);
  });

  test('a wrong note is marked among the notes, never in the tempo header ' +
       'that holds the same letters', async () => {
    const page = await openPage();
    for (const [text, marked] of [
      ['TEMPO=120 O 4C2', [[10, 'O']]],
      ['TEMPO = 120 1 4C2 1', [[12, '1'], [18, '1']]],
      ['tempo\t=\n90 E 4C2', [[11, 'E']]],
      ['  TEMPO=90\nT 4C2', [[11, 'T']]],
    ]) {
      await paste(page, text);
      await outlineMade(page);
      assert.deepEqual(await marksInView(page), marked, JSON.stringify(text));
    }
    await closePage(page);
  });

  test('what is not marked is said under the editor', async () => {
    const page = await openPage();
    for (const [text, summary, marked] of [
      ['4C '.repeat(200000) + '4H 8Z 4H', /^3 wrong notes \(played as short rests\)\. 3 of them, after the first 200000 fields, are not marked in the text\.$/, 0],
      ['4H '.repeat(400000), /^400000 wrong notes: '4H', .* 200000 of them, after the first 200000 fields, are not marked in the text\. Lines longer than 3000 characters show no marks \(the pointer, the caret and F8 still find them\)\.$/, 200000],
      ['4C 4H 4C', /^1 wrong note: '4H' \(played as short rests\)\.$/, 1],
    ]) {
      await paste(page, text);
      await outlineMade(page);
      assert.match(await page.locator('#wrong-summary').textContent(), summary);
      assert.equal((await wrongMarksOf(page)).length, marked);
    }
    await closePage(page);
  });

  test('a wrong note says why it is wrong, under the pointer and at the caret',
       async () => {
    const page = await openPage();
    await paste(page, 'TEMPO=120 4C2 4H 8E2 C 0C');
    await outlineMade(page);
    const marks = await wrongMarksOf(page);
    assert.deepEqual(marks.map(([from, to]) => [from, to]), [[14, 16], [21, 22], [23, 25]]);
    assert.match(marks[0][2], /^Wrong note '4H': 'H' is no note name: the names are C #C D .* and - for a rest\. It plays as a short rest\.$/);
    assert.match(marks[1][2], /^Wrong note 'C': it has no length\./);
    assert.match(marks[2][2], /^Wrong note '0C': its length 0 is not a positive number/);
    const tooltip = page.locator('#tune .cm-tooltip:not([hidden])');
    const shown = () => page.evaluate(() => [...document.getElementById('tune').shadowRoot
        .querySelectorAll('.cm-tooltip:not([hidden])')].map((tip) => tip.textContent));
    // The pointer over the second one, the focus elsewhere.
    await page.getByRole('button', {name: 'Share link'}).focus();
    // The pointer rests on it (moved again while the tooltip has not come:
    // the editor waits for the pointer to stay still).
    const hovered = () => page.evaluate(() => document.getElementById('tune').shadowRoot
        .querySelector('.cm-tooltip-hover') !== null);
    for (let tries = 0; tries < 20 && !(await hovered()); ++tries) {
      const box = await page.locator('#tune .cm-wrong').nth(1).boundingBox();
      await page.mouse.move(box.x + box.width / 2 + (tries % 2), box.y + box.height / 2);
      await sleep(500);
    }
    assert.deepEqual(await shown(), [marks[1][2]]);
    await page.mouse.move(0, 0);
    await waitInPage(page, () => document.getElementById('tune').shadowRoot
        .querySelector('.cm-tooltip-hover') === null);
    // The caret: F8 goes to the next wrong note, and its reason shows, and
    // is the editor's description.
    await page.locator('#tune .cm-content').press('Control+Home');
    assert.deepEqual(await shown(), []);
    await page.locator('#tune .cm-content').press('F8');
    await sleep(100);
    assert.deepEqual(await shown(), [marks[0][2]]);
    assert.match(await page.locator('#tune .cm-content').getAttribute('aria-describedby'),
                 /^wrong-summary wrong-note-at-caret$/);
    await page.locator('#tune .cm-content').press('F8');
    await sleep(100);
    assert.deepEqual(await shown(), [marks[1][2]]);
    await page.locator('#tune .cm-content').press('Shift+F8');
    await page.locator('#tune .cm-content').press('Shift+F8');
    await sleep(100);
    assert.deepEqual(await shown(), [marks[2][2]], 'Shift+F8 goes round the start');
    // Away from the editor, the caret's tooltip is gone.
    await page.getByRole('button', {name: 'Share link'}).focus();
    await sleep(100);
    assert.deepEqual(await shown(), []);
    assert.equal(await tooltip.count(), 0);
    await closePage(page);
  });

  test('an example opened is one step that Ctrl+Z takes back', async () => {
    const page = await openPage();
    const mine = 'TEMPO=100 4C 4D 4E';
    await paste(page, mine);
    await page.locator('#examples button').nth(1).click();
    await waitInPage(page, (t) => document.getElementById('status').textContent
        .startsWith('Opened '), mine);
    const example = await editorText(page);
    assert.notEqual(example, mine);
    await page.locator('#tune .cm-content').press('Control+z');
    assert.equal(await editorText(page), mine);
    await page.locator('#tune .cm-content').press('Control+Shift+Z');
    assert.equal(await editorText(page), example);
    await closePage(page);
  });

  test('wrong notes of a link whose bytes are not all UTF-8: each marked, ' +
       'counted right', async () => {
    // 200,000 fields, every second one holding a byte that is no UTF-8:
    // '?' to the player, U+FFFD in the editor.
    const fields = [];
    for (let i = 0; i < 100000; ++i) fields.push('4C', '4\xffH');
    const bytes = new Uint8Array(Buffer.concat([
      Buffer.from([0xef, 0xbb, 0xbf]),
      Buffer.from('TEMPO=120 ' + fields.join(' '), 'latin1')]));
    const page = await openPage(shareHash(bytes));
    await outlineMade(page);
    assert.equal(await page.locator('#wrong-summary').textContent(),
                 "100000 wrong notes: '4?H', '4?H', '4?H', '4?H', '4?H', … " +
                 '(played as short rests). Lines longer than 3000 characters show ' +
                 'no marks (the pointer, the caret and F8 still find them).');
    const marks = await wrongMarksOf(page);
    assert.equal(marks.length, 100000);
    const text = await editorText(page);
    for (const at of [0, 1, 50000, 99999]) {
      const [from, to, reason] = marks[at];
      assert.equal(text.slice(from, to), '4\ufffdH', `mark ${at}`);
      assert.equal(from, 'TEMPO=120 '.length + 7 * at + 3, `mark ${at}`);
      assert.match(reason, /^Wrong note '4\?H'/);
    }
    await closePage(page);
  });

  test('the longest tune a share link holds opens from it; one byte more ' +
       'gets a message and no link', async () => {
    const most = longestShared();
    const tune = (length) => 'TEMPO=90\n' + '4C '.repeat(length / 3).slice(0, length - 9);
    const page = await openPage();
    await paste(page, tune(most + 1));
    await page.getByRole('button', {name: 'Share link'}).click();
    assert.match(await page.locator('#messages').textContent(),
                 new RegExp(`too long for a share link: ${most + 1} bytes, a link holds at most ${most}\\.`));
    assert.equal(await page.locator('#share-link').isHidden(), true);
    await paste(page, tune(most));
    await page.getByRole('button', {name: 'Share link'}).click();
    const link = await page.locator('#share-link').inputValue();
    assert.ok(link.length <= 1 << 21, `${link.length} characters`);
    await closePage(page);
    const opened = await openPage(new URL(link).hash);
    assert.equal(await editorText(opened), tune(most));
    assert.equal(await opened.locator('#status').textContent(), 'Ready.');
    await closePage(opened);
  });

  test('broken and oversized share links: a message, and the editor keeps ' +
       'what it had', async () => {
    const page = await openPage();
    const kept = 'TEMPO=90 4C 8E 4H';
    await pasteTune(page, kept);
    for (const [hash, message] of [
      ['#t=%%%', /^This share link is broken: its tune is not base64url text\.$/],
      ['#t=abcde', /^This share link is broken/],
      ['#t=ab+/', /^This share link is broken/],
      ['#t=' + 'A'.repeat((1 << 21) + 4), /^This share link is too long: 2097156 characters, at most 2097152\.$/],
    ]) {
      await page.evaluate((h) => { location.hash = h; }, hash);
      await waitInPage(page, (pattern) =>
        new RegExp(pattern).test(document.getElementById('status').textContent),
      message.source);
      assert.equal(await page.locator('#status').getAttribute('class'), 'status problem');
      assert.equal(await editorText(page), kept);
    }
    await closePage(page);
    const fresh = await openPage('#t=!!');
    assert.match(await fresh.locator('#status').textContent(), /broken/);
    assert.equal(await editorText(fresh), '');
    await closePage(fresh);
  });

  test('screenshots at desktop and phone widths', async () => {
    mkdirSync(screenshots, {recursive: true});
    const tune = ascii('TEMPO=140\n8E2 8E2 8F2 8G2 4H 8G2 8F2 8E2 8D2 8C2 8C2 ' +
                       '8D2 8E2 4.E2 16D2 4D2 8Bb 4G2 4E3 2C2');
    for (const [name, viewport] of [['desktop', {width: 1280, height: 860}],
                                    ['phone', {width: 390, height: 844}]]) {
      const page = await openPage(shareHash(tune), viewport);
      await playToEnd(page);
      // Within the room the page's own scroll bar leaves.
      const overflow = await page.evaluate(() =>
        document.documentElement.scrollWidth - document.documentElement.clientWidth);
      assert.ok(overflow <= 0, `${name}: nothing wider than the screen`);
      // A whole page is taken as tall as it is, with no scroll bar of its
      // own: the picture is as wide as the page then is.
      if (name === 'phone') {
        await page.evaluate(() => {
          document.documentElement.style.scrollbarWidth = 'none';
        });
      }
      await page.screenshot({path: join(screenshots, `playground-${name}.png`),
                             fullPage: name === 'phone'});
      await closePage(page);
    }
  });
});
