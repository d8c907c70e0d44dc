// The playground's playback around the text, in headless Chromium: the
// roll names pitches and seconds and says where it stops drawing, keeps the
// tune that plays while the text changes, the token sounding is lit up in
// the editor, Play starts from the caret or a click on the roll, Loop plays
// again, the tempo field writes the header, the focus goes to Stop and
// back, and what a sound holds is let go when it stops.
//
// WARBLET_WEB_DIR: the built folder.
import assert from 'node:assert/strict';
import {describe, test} from 'node:test';

import {editorText, pasteTune} from './editor.mjs';
import {nativeWav} from '../native.mjs';
import {launchChromium, recordSink, rendererMegabytes, servePageInChromium,
        sleep, startPulseServer, waitInPage} from './harness.mjs';

const webDir = process.env.WARBLET_WEB_DIR;
const nativeBuild = process.env.WARBLET_NATIVE_BUILD;
assert.ok(webDir && nativeBuild,
          'WARBLET_WEB_DIR and WARBLET_NATIVE_BUILD name the builds');

let server;
let browser;

servePageInChromium(webDir, (started) => ({server, browser} = started));

const shareHash = (text) => `#t=${Buffer.from(text).toString('base64url')}`;

// A tune of about `minutes` minutes at tempo 156.
function longTune(minutes) {
  const names = ['C', 'D', 'E', 'F', 'G', 'A', 'B'];
  const tokens = [];
  for (let i = 0; i * 4 * 7500 / 156 < minutes * 60000; ++i) {
    tokens.push(`8${names[i % 7]}${1 + (i >> 3) % 3}`);
  }
  return `TEMPO=156\n${tokens.join(' ')}\n`;
}

async function openPage(hash = '', {viewport = {width: 1280, height: 900},
                                    on = browser, colorScheme = 'light'} = {}) {
  const context = await on.newContext({viewport, colorScheme});
  const page = await context.newPage();
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(String(error)));
  await page.goto(server.url + hash);
  await waitInPage(page, () => document.body.dataset.ready === 'true');
  await waitInPage(page, () => document.body.dataset.outline === 'made');
  return page;
}

async function closePage(page) {
  assert.deepEqual(page.problems, [], 'no error in the page');
  await page.context().close();
}

const outlineMade = (page) =>
  waitInPage(page, () => document.body.dataset.outline === 'made');
const rollData = (page, name) =>
  page.evaluate((key) => document.getElementById('roll').dataset[key], name);
const status = (page) =>
  page.evaluate(() => document.getElementById('status').textContent);

// The text lit up in the editor as the one sounding, or ''.
const litToken = (page) => page.evaluate(() => {
  const host = document.getElementById('tune');
  const lit = (host.shadowRoot || host).querySelector('.cm-playing');
  return lit ? lit.textContent : '';
});

// Puts the editor's caret at `offset`.
const putCaret = (page, offset) => page.evaluate(async (at) => {
  const {editorViewOf} = await import('./tune-editor.mjs');
  const view = editorViewOf(document.getElementById('tune'));
  view.focus();
  view.dispatch({selection: {anchor: at}});
}, offset);

// Pixels of the roll that are not its background, within [x0, x1) of its
// width (fractions), all rows or only the bottom `rows` ones.
const paintedIn = (page, x0, x1, rows = null) => page.evaluate(([a, b, r]) => {
  const canvas = document.getElementById('roll');
  const context = canvas.getContext('2d');
  const left = Math.floor(a * canvas.width);
  const width = Math.max(1, Math.floor(b * canvas.width) - left);
  const top = r === null ? 0 : canvas.height - r;
  const data = context.getImageData(left, top, width, canvas.height - top).data;
  let painted = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (data[i] > 0x40 || data[i + 1] > 0x40 || data[i + 2] > 0x50) ++painted;
  }
  return painted;
}, [x0, x1, rows]);

const click = (page, id) =>
  page.evaluate((name) => document.getElementById(name).click(), id);
const idle = (page) =>
  waitInPage(page, () => document.body.dataset.state === 'idle', null,
             {timeout: 60000});

describe('playback', {concurrency: false}, () => {
  // A sink at the server's defaults rewinds: a sound let go before the
  // server has played it loses its end there. The end of the image, its
  // last tenth of a second, is heard in every run, and nothing after it.
  test('the end of the tune is heard at a sink that rewinds', async () => {
    const pulse = await startPulseServer();
    const sounding = await launchChromium(pulse.env);
    try {
      for (const text of ['TEMPO=120\n4C2 8D2', 'TEMPO=120\n4C2 1E3 4G 8A2']) {
        const image = (await nativeWav(nativeBuild,
                                       {name: 'a.txt', bytes: Buffer.from(text)})).image;
        const samples = Buffer.from(image.subarray(44));
        const tail = samples.subarray(samples.length - 4410);
        const page = await openPage(shareHash(text), {on: sounding});
        for (let run = 1; run <= 3; ++run) {
          const recording = recordSink(pulse);
          await recording.connected();
          await click(page, 'play');
          await waitInPage(page, () => document.body.dataset.state === 'playing');
          await idle(page);
          await sleep(300);
          const recorded = await recording.stop();
          const at = recorded.indexOf(tail);
          assert.ok(at >= 0, `${text}, run ${run}: the last 0.1 s of the image ` +
                    `was not heard (${recorded.filter((b) => b !== 128).length} ` +
                    'bytes off silence recorded)');
          assert.ok(recorded.subarray(at + tail.length).every((b) => b === 128),
                    `${text}, run ${run}: only silence after the end`);
        }
        await closePage(page);
      }
    } finally {
      await sounding.close();
      await pulse.stop();
    }
  });

  test('the roll names the pitches and the seconds', async () => {
    const page = await openPage(shareHash('TEMPO=120\n4C2 4E2 4G2 2C3 4-'));
    assert.equal(await page.locator('#roll').getAttribute('aria-label'),
                 'Piano roll: 4 notes from C5 to G5 over 3.0 s');
    // The names at the left, the seconds below, the notes between.
    assert.ok(await paintedIn(page, 0, 0.04) > 20, 'pitch names drawn');
    assert.ok(await paintedIn(page, 0.1, 0.9, 10) > 20, 'seconds drawn');
    assert.equal(await page.locator('#roll-note').textContent(), '');
    await closePage(page);
  });

  test('a roll that stops drawing says where', async () => {
    const page = await openPage(shareHash(`TEMPO=960\n${'32C2 '.repeat(250000)}`));
    const total = Number(await rollData(page, 'totalMs'));
    const drawn = Number(await rollData(page, 'drawnMs'));
    assert.ok(Math.abs(drawn / total - 0.8) < 1e-6, `${drawn} of ${total} ms`);
    assert.equal(await page.locator('#roll-note').textContent(),
                 'The roll draws the first 200,000 of 250,000 fields: up to 23:21 ' +
                 'of 29:12. The whole tune plays.');
    assert.match(await page.locator('#roll').getAttribute('aria-label'),
                 /^Piano roll: 200,000 notes from C5 to C5 over 29:12, drawn up to 23:21$/);
    // Nothing past it but the seconds.
    // (the roll's notes start past its names at the left)
    const from = drawn / total + 0.03;
    assert.ok(await paintedIn(page, 0.1, from - 0.05) > 100, 'notes before');
    const height = await page.evaluate(() => document.getElementById('roll').height);
    const past = await page.evaluate(([a]) => {
      const canvas = document.getElementById('roll');
      const left = Math.floor(a * canvas.width);
      const data = canvas.getContext('2d').getImageData(
          left, 0, canvas.width - left, canvas.height - 20).data;
      let green = 0;
      for (let i = 0; i < data.length; i += 4) {
        if (data[i] < 0x40 && data[i + 1] > 0x90 && data[i + 2] < 0x40) ++green;
      }
      return green;
    }, [from]);
    assert.ok(height > 40);
    assert.equal(past, 0, 'no note drawn past where the roll stops');
    await closePage(page);
  });

  test('the token sounding is lit up in the editor, in order, until the end',
       async () => {
    const tokens = ['4C2', '4D2', '4E2', '4F2', '4G2', '4A2'];
    const page = await openPage(shareHash(`TEMPO=120\n${tokens.join(' ')}`));
    await click(page, 'play');
    const seen = [];
    const playing = [];
    while (await page.evaluate(() => document.body.dataset.state) !== 'idle') {
      const lit = await litToken(page);
      if (lit && seen[seen.length - 1] !== lit) seen.push(lit);
      const field = Number(await rollData(page, 'playingField'));
      if (field >= 0 && playing[playing.length - 1] !== field) playing.push(field);
      await sleep(40);
    }
    assert.deepEqual(seen, tokens.filter((t) => seen.includes(t)), 'in order');
    assert.ok(seen.length >= 5, `lit up: ${seen}`);
    assert.equal(seen[seen.length - 1], '4A2', 'the last token is lit to its end');
    assert.deepEqual(playing, playing.slice().sort((a, b) => a - b));
    assert.equal(await litToken(page), '', 'nothing lit after the end');
    assert.equal(await page.locator('#now-playing').textContent(), '');
    await closePage(page);
  });

  test('edits while it plays: the roll keeps the tune that plays, nothing is ' +
       'lit in the new text, and the new roll comes after', async () => {
    const page = await openPage(shareHash('TEMPO=120\n4C2 4D2 4E2 4F2 4G2 4A2 4B2 4C3'));
    assert.equal(await rollData(page, 'notes'), '8');
    await click(page, 'play');
    await waitInPage(page, () => Number(document.getElementById('roll').dataset.playingField) >= 0);
    assert.notEqual(await litToken(page), '');
    await pasteTune(page, 'TEMPO=120\n8C2 8D2');
    await outlineMade(page);
    await sleep(300);
    assert.equal(await rollData(page, 'notes'), '8', 'the roll of the tune playing');
    assert.ok(Number(await rollData(page, 'playingField')) >= 0, 'its playhead goes on');
    assert.equal(await litToken(page), '', 'nothing lit in a text that is not the tune');
    await click(page, 'stop');
    await idle(page);
    assert.equal(await rollData(page, 'notes'), '2', 'the new roll after the end');
    await closePage(page);
  });

  test('Play from the caret, and from a click on the roll', async () => {
    const text = 'TEMPO=120\n4C2 4D2 4E2 4F2 4G2 4A2 4B2 4C3';
    const page = await openPage(shareHash(text));
    await putCaret(page, text.indexOf('4F2') + 1);
    await page.getByRole('button', {name: 'Play from caret', exact: true}).click();
    await waitInPage(page, () => Number(document.getElementById('roll').dataset.playingField) >= 0);
    assert.equal(await status(page), 'Playing from 1.5 s…');
    assert.equal(await rollData(page, 'playingField'), '3');
    assert.equal(await litToken(page), '4F2');
    await click(page, 'stop');
    await idle(page);
    // The keys: Ctrl+Shift+Enter.
    await putCaret(page, text.indexOf('4B2'));
    await page.keyboard.press('Control+Shift+Enter');
    await waitInPage(page, () => Number(document.getElementById('roll').dataset.playingField) >= 0);
    assert.equal(await rollData(page, 'playingField'), '6');
    await click(page, 'stop');
    await idle(page);
    // A click at 2.2 s of 4 s on the roll: from the note at 2 s on.
    const box = await page.locator('#roll').boundingBox();
    const gutter = 38;
    await page.mouse.click(box.x + gutter + (box.width - gutter) * (2.2 / 4), box.y + 20);
    await waitInPage(page, () => Number(document.getElementById('roll').dataset.playingField) >= 0);
    assert.equal(await status(page), 'Playing from 2.0 s…');
    assert.equal(await rollData(page, 'playingField'), '4');
    // The console shows the run of what plays.
    await idle(page);
    const console = await page.evaluate(() => document.querySelector('[role="log"]').innerText);
    assert.match(console, /Setting tempo to 120/);
    // Two seconds of the four: its time as the player shows it (the whole
    // tune shows 00:00:05).
    assert.match(console, /Time: 00:00:03/);
    await closePage(page);
  });

  test('Loop plays the tune again until Stop', async () => {
    const page = await openPage(shareHash('TEMPO=240 8C2 8E2'));
    await page.getByRole('checkbox', {name: 'Loop'}).check();
    await click(page, 'play');
    await waitInPage(page, () =>
      document.getElementById('status').textContent.includes('Playing it again'));
    await waitInPage(page, () => document.body.dataset.state === 'playing');
    await click(page, 'stop');
    await idle(page);
    await sleep(1500);
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'idle');
    assert.equal(await status(page), 'Stopped.');
    await closePage(page);
  });

  test('the tempo field writes the tune\'s tempo', async () => {
    const page = await openPage(shareHash('TEMPO = 120\n4C2 8D2'));
    const tempo = page.getByRole('spinbutton', {name: 'Tempo'});
    assert.equal(await tempo.inputValue(), '120');
    for (const [text, typed, written] of [
      ['TEMPO = 120\n4C2 8D2', '200', 'TEMPO=200\n4C2 8D2'],
      ['4C2 8D2', '90', 'TEMPO=90 4C2 8D2'],
      ['tune:d=4,o=5,b=100:c,e', '150', 'tune:d=4,o=5,b=150:c,e'],
      ['tune:d=4,o=5:c,e', '150', 'tune:b=150,d=4,o=5:c,e'],
    ]) {
      await pasteTune(page, text);
      await outlineMade(page);
      await tempo.fill(typed);
      await tempo.press('Enter');
      await waitInPage(page, () => document.getElementById('status').textContent.startsWith('The tempo is'));
      assert.equal(await editorText(page), written);
      await outlineMade(page);
      assert.equal(await tempo.inputValue(), typed, 'the field shows the tempo written');
    }
    await tempo.fill('0');
    await tempo.press('Enter');
    assert.equal(await status(page), 'The tempo is a whole number from 1 to 999.');
    assert.equal(await editorText(page), 'tune:b=150,d=4,o=5:c,e');
    await closePage(page);
  });

  test('Play takes the focus to Stop, and the end brings it back', async () => {
    const page = await openPage(shareHash('TEMPO=240 8C2 8E2'));
    await page.locator('#play').focus();
    await page.keyboard.press('Enter');
    await waitInPage(page, () => document.body.dataset.state === 'playing');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'stop');
    await idle(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'play');
    await page.keyboard.press('Enter');
    await waitInPage(page, () => document.body.dataset.state === 'playing');
    await page.keyboard.press('Escape');
    await idle(page);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'play');
    await closePage(page);
  });

  // A 20-minute sound is handed to the worklet within a second or so of
  // Play: some 200 MB of samples, which a stopped sound used to keep until
  // the worklet's scope collected its garbage (seldom: ten cycles took the
  // renderers 330 MB up). Measured as the renderers' resident memory, the
  // only figure that holds the worklet's isolate; after the first cycle the
  // module's heap has grown to the image and stays.
  test('Play then Stop of a long tune, ten times: the memory comes back',
       async () => {
    const own = await launchChromium();
    try {
      const page = await openPage(shareHash(longTune(20)), {on: own});
      const client = await page.context().newCDPSession(page);
      const settled = async () => {
        await client.send('HeapProfiler.collectGarbage');
        await sleep(1000);
        return rendererMegabytes(own);
      };
      let first = 0;
      for (let cycle = 1; cycle <= 10; ++cycle) {
        await click(page, 'play');
        await waitInPage(page, () => document.body.dataset.state === 'playing');
        await sleep(1500);
        await click(page, 'stop');
        await idle(page);
        if (cycle === 1) first = await settled();
      }
      const last = await settled();
      assert.ok(last - first < 150,
                `the renderers took ${first.toFixed(0)} MB after one cycle, ` +
                `${last.toFixed(0)} MB after ten`);
      await closePage(page);
    } finally {
      await own.close();
    }
  });
});
