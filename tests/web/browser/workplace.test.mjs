// The playground as a place to work, in headless Chromium: nothing is lost
// (a reload, Back and Forward, a closed tab, two tabs, a link left on the
// first edit), files in (picked and dropped: text, RTTTL, MIDI, a
// collection) under their names, which the console, the downloads and the
// share link carry, the help and the note palette, the reports' places,
// and a tune of non-ASCII text played and converted as the native programs
// do with the same text saved as UTF-8.
//
// WARBLET_WEB_DIR: the built folder; WARBLET_NATIVE_BUILD: the native
// programs.
import assert from 'node:assert/strict';
import {readFileSync} from 'node:fs';
import {describe, test} from 'node:test';

import {nativeConvert, nativePlayerLines, nativeWav} from '../native.mjs';
import {editorText, pasteTune} from './editor.mjs';
import {servePageInChromium, sleep, waitInPage} from './harness.mjs';

const webDir = process.env.WARBLET_WEB_DIR;
const nativeBuild = process.env.WARBLET_NATIVE_BUILD;
assert.ok(webDir && nativeBuild,
          'WARBLET_WEB_DIR and WARBLET_NATIVE_BUILD name the builds');

const PLAY_BOUND_MS = 90000;
const utf8 = (text) => new Uint8Array(Buffer.from(text, 'utf8'));
// The bytes the page makes of an editor's text: UTF-8, with the byte-order
// mark when it holds anything but ASCII.
const pageBytes = (text) => (/^[\x00-\x7f]*$/.test(text) ? utf8(text) :
  new Uint8Array([0xef, 0xbb, 0xbf, ...utf8(text)]));

let server;
let browser;

servePageInChromium(webDir, (started) => ({server, browser} = started));

function watch(page) {
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(String(error)));
  return page;
}

async function ready(page) {
  await waitInPage(page, () => document.body.dataset.ready === 'true',
                   null, {timeout: 30000});
  return page;
}

async function openPage(hash = '', context = null) {
  const owner = context || await browser.newContext(
      {viewport: {width: 1280, height: 900}, acceptDownloads: true});
  const page = watch(await owner.newPage());
  await page.goto(server.url + hash);
  return ready(page);
}

async function closePage(page) {
  assert.deepEqual(page.problems, [], 'no error in the page');
  await page.context().close();
}

const outlineMade = (page) => waitInPage(page,
    () => document.body.dataset.outline === 'made', null, {timeout: 60000});
// The tune kept: the keeping runs a moment after the last edit.
const kept = (page) => waitInPage(page,
    () => document.getElementById('kept').textContent === 'Kept in this browser.');

async function playToEnd(page) {
  await page.getByRole('button', {name: 'Play', exact: true}).click();
  await waitInPage(page, () => document.body.dataset.state === 'idle',
                   null, {timeout: PLAY_BOUND_MS});
}

async function consoleText(page) {
  return page.locator('[role="log"]').evaluate(
      (log) => [...log.children].map((line) => line.textContent));
}

async function downloadOf(page, buttonName) {
  const [download] = await Promise.all([
    page.waitForEvent('download', {timeout: 30000}),
    page.getByRole('button', {name: buttonName, exact: true}).click(),
  ]);
  return {name: download.suggestedFilename(),
          bytes: new Uint8Array(readFileSync(await download.path()))};
}

const messagesOf = (page) => page.locator('#messages > div').allTextContents();

async function rename(page, name) {
  await page.locator('#tune-name').fill(name);
  await page.locator('#tune-name').press('Enter');
  await page.locator('#tune-name').evaluate((input) => input.blur());
}

// Drops a file of `bytes` named `name` on the editor, as a file dragged
// from the desktop is.
function dropFile(page, name, bytes) {
  return page.evaluate(([fileName, data]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(data)], fileName));
    const target = document.getElementById('tune');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, {dataTransfer: transfer,
                                                bubbles: true, cancelable: true,
                                                composed: true}));
    }
  }, [name, [...bytes]]);
}

describe('the playground as a place to work', {concurrency: false}, () => {
  test('nothing is lost: a reload, Back and Forward, a closed tab, two tabs',
       async () => {
    const context = await browser.newContext({viewport: {width: 1280, height: 900}});
    const first = await openPage('', context);
    const pressed = (page) => page.locator('#examples button[aria-pressed="true"]')
        .allTextContents();
    assert.deepEqual(await pressed(first), ['ode to joy']);
    const mine = 'TEMPO=100\n4C2 4D2 4E2\n';
    await pasteTune(first, mine);
    // Replaced whole: the example it was is no longer shown as open.
    assert.deepEqual(await pressed(first), []);
    assert.equal(await first.locator('#tune-name').inputValue(), 'tune.txt');
    await kept(first);
    await first.reload();
    await ready(first);
    assert.equal(await editorText(first), mine, 'after a reload');
    await first.goto(`${server.url}examples/index.json`);
    await first.goBack();
    await ready(first);
    assert.equal(await editorText(first), mine, 'after Back');
    await first.goForward();
    await first.goBack();
    await ready(first);
    assert.equal(await editorText(first), mine, 'after Forward and Back');
    // A second tab opens the last tune kept, then writes its own.
    const second = await openPage('', context);
    assert.equal(await editorText(second), mine);
    const theirs = 'TEMPO=90\n8E2 8G2\n';
    await pasteTune(second, theirs);
    await kept(second);
    await first.reload();
    await ready(first);
    assert.equal(await editorText(first), mine, 'the other tab wrote over it');
    await second.reload();
    await ready(second);
    assert.equal(await editorText(second), theirs);
    // Both closed: a new tab opens the newest, and the other is one pick
    // away, undoable.
    await first.close();
    await second.close();
    const third = await openPage('', context);
    assert.equal(await editorText(third), theirs);
    const offered = await third.locator('#recent option').allTextContents();
    assert.ok(offered.some((label) => label.startsWith('tune.txt, ')), offered.join('|'));
    await third.locator('#recent').selectOption({index: offered.length - 1});
    await waitInPage(third, () => document.getElementById('status').textContent
        .startsWith('Opened tune.txt, kept'));
    assert.equal(await editorText(third), mine, 'the oldest, the first tab\'s');
    await third.locator('#tune .cm-content').press('Control+z');
    assert.equal(await editorText(third), theirs);
    assert.deepEqual(third.problems, []);
    await context.close();
  });

  test('a link\'s address and box are left at the first edit, and the edit ' +
       'is what a reload opens', async () => {
    const shared = 'TEMPO=120 4C2 4E2';
    const page = await openPage(`#t=${Buffer.from(shared).toString('base64url')}`);
    assert.equal(await editorText(page), shared);
    await page.getByRole('button', {name: 'Share link'}).click();
    assert.equal(await page.locator('#share-link').isHidden(), false);
    await page.locator('#tune .cm-content').press('Control+End');
    await page.keyboard.type(' 4G2');
    assert.equal(new URL(page.url()).hash, '');
    assert.equal(await page.locator('#share-link').isHidden(), true);
    await kept(page);
    await page.reload();
    await ready(page);
    assert.equal(await editorText(page), shared + ' 4G2');
    await closePage(page);
  });

  test('files in: picked and dropped text, RTTTL, MIDI and a collection, each ' +
       'under its name, one undoable step', async () => {
    const page = await openPage();
    const before = await editorText(page);
    // A text file, picked: its name is the tune's, in the console's open
    // line and the downloads, and the WAV's messages name the file saved.
    const song = 'TEMPO=120\n4C2 4H 8E2\n';
    await page.locator('#file-input').setInputFiles(
        {name: 'my-song.txt', mimeType: 'text/plain', buffer: Buffer.from(song)});
    await waitInPage(page, () => document.getElementById('status').textContent ===
        'Opened my-song.txt.');
    assert.equal(await editorText(page), song);
    assert.equal(await page.locator('#tune-name').inputValue(), 'my-song.txt');
    await playToEnd(page);
    assert.deepEqual(await consoleText(page), await nativePlayerLines(
        nativeBuild, {name: 'my-song.txt', bytes: utf8(song)}));
    const wav = await downloadOf(page, 'WAV');
    assert.equal(wav.name, 'my-song.wav');
    const native = await nativeWav(nativeBuild, {name: 'my-song.txt', bytes: utf8(song)},
                                   'my-song.wav');
    assert.ok(Buffer.from(wav.bytes).equals(Buffer.from(native.image)));
    assert.deepEqual(await messagesOf(page), native.messages);
    assert.ok(native.messages.at(-1).includes('"my-song.wav"'), native.messages.at(-1));
    await page.locator('#tune .cm-content').press('Control+z');
    assert.equal(await editorText(page), before, 'the file opened is one step');
    // RTTTL, dropped.
    const rtttl = 'Beep:d=8,o=5,b=160:c,e,g,4c6';
    await dropFile(page, 'beep.rtttl', utf8(rtttl));
    await waitInPage(page, () => document.getElementById('status').textContent ===
        'Opened beep.rtttl.');
    assert.equal(await editorText(page), rtttl);
    assert.equal(await page.locator('#tune-name').inputValue(), 'beep.rtttl');
    // MIDI, dropped: read through the converter into Warblet's notation,
    // with its reports.
    const made = await nativeConvert(nativeBuild, {name: 'made.txt',
      bytes: utf8('TEMPO=120\n4C2 8E2 8G2 4.C3 4-\n')}, 'made.mid', ['--to', 'midi']);
    assert.equal(made.code, 0);
    await dropFile(page, 'made.mid', made.output);
    await waitInPage(page, () => document.getElementById('status').textContent ===
        'Opened made.mid as made.txt.');
    const back = await nativeConvert(nativeBuild, {name: 'made.mid', bytes: made.output},
                                     'made.txt', ['--to', 'warblet']);
    assert.equal(await editorText(page), Buffer.from(back.output).toString());
    assert.equal(await page.locator('#tune-name').inputValue(), 'made.txt');
    assert.deepEqual(await messagesOf(page), back.messages.length ? back.messages :
                     ['Read made.mid as MIDI exactly.']);
    // A collection: one is picked.
    const collection = 'One:d=4,o=5,b=100:c,d\nTwo Tone:d=8,o=6,b=140:e,f,g\n' +
        'Three:d=4,o=5,b=90:a,b\n';
    await page.locator('#file-input').setInputFiles(
        {name: 'ringtones.txt', mimeType: 'text/plain', buffer: Buffer.from(collection)});
    await waitInPage(page, () => !document.getElementById('collection').hidden);
    assert.equal(await page.locator('#collection-count').textContent(), '3');
    await page.locator('#collection-tunes').selectOption({index: 1});
    await page.getByRole('button', {name: 'Open', exact: true}).click();
    assert.equal(await editorText(page), 'Two Tone:d=8,o=6,b=140:e,f,g');
    assert.equal(await page.locator('#tune-name').inputValue(), 'Two-Tone.rtttl');
    assert.match(await page.locator('#status').textContent(), /line 2 of ringtones\.txt/);
    await closePage(page);
  });

  test('help is one key or click away; the palette puts a token at the caret, ' +
       'by pointer, keyboard and touch', async () => {
    const context = await browser.newContext(
        {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true});
    const page = await openPage('', context);
    const help = page.getByRole('region', {name: 'Notation help'});
    assert.equal(await help.isVisible(), false);
    await page.keyboard.press('F1');
    assert.equal(await help.isVisible(), true);
    assert.match(await help.textContent(), /TEMPO=120.*4C2.*#.*4\.E2.*4-/s);
    await page.keyboard.press('F1');
    assert.equal(await help.isVisible(), false);
    await page.getByRole('button', {name: 'Help (F1)'}).click();
    assert.equal(await help.isVisible(), true);
    assert.equal(await page.getByRole('button', {name: 'Help (F1)'})
        .getAttribute('aria-expanded'), 'true');
    await page.keyboard.press('Escape');
    assert.equal(await help.isVisible(), false);
    await pasteTune(page, 'TEMPO=120 4C2');
    await page.locator('#tune .cm-content').press('Control+End');
    const palette = page.getByRole('toolbar', {name: /Note palette/});
    // Touch: an eighth, dotted, octave 3, F sharp.
    await palette.getByRole('button', {name: 'length 1/8'}).tap();
    await palette.getByRole('button', {name: 'dotted'}).tap();
    await palette.getByRole('button', {name: 'octave 3'}).tap();
    await palette.getByRole('button', {name: '#F', exact: true}).tap();
    assert.equal(await editorText(page), 'TEMPO=120 4C2 8.#F3');
    assert.equal(await palette.getByRole('button', {name: 'dotted'})
        .getAttribute('aria-pressed'), 'true');
    // Keyboard: the dot off, a rest, then a note, each after the one before.
    await palette.getByRole('button', {name: 'dotted'}).press('Enter');
    await palette.getByRole('button', {name: 'rest'}).press('Space');
    await palette.getByRole('button', {name: 'octave 1'}).press('Enter');
    await palette.getByRole('button', {name: 'A', exact: true}).press('Enter');
    assert.equal(await editorText(page), 'TEMPO=120 4C2 8.#F3 8- 8A');
    // Put between two notes, it stands apart from both.
    await page.locator('#tune .cm-content').press('Control+Home');
    for (let i = 0; i < 'TEMPO=120 4C2'.length; ++i) {
      await page.locator('#tune .cm-content').press('ArrowRight');
    }
    await palette.getByRole('button', {name: 'B', exact: true}).click();
    assert.equal(await editorText(page), 'TEMPO=120 4C2 8B 8.#F3 8- 8A');
    await closePage(page);
  });

  test('a report\'s place takes the caret to its token', async () => {
    const page = await openPage();
    const tune = 'TEMPO=120\n4C2 4H\n  8Z2 4E2\n';
    await pasteTune(page, tune);
    await downloadOf(page, 'WAV');
    const places = page.locator('#messages button.place');
    assert.deepEqual(await places.allTextContents(), ['tune.txt:2:5:', 'tune.txt:3:3:']);
    const selection = () => page.evaluate(async () => {
      const {editorViewOf} = await import('./tune-editor.mjs');
      const {main} = editorViewOf(document.getElementById('tune')).state.selection;
      return [main.from, main.to];
    });
    await places.nth(1).click();
    assert.deepEqual(await selection(), [tune.indexOf('8Z2'), tune.indexOf('8Z2') + 3]);
    await places.nth(0).press('Enter');
    assert.deepEqual(await selection(), [tune.indexOf('4H'), tune.indexOf('4H') + 2]);
    await closePage(page);
  });

  // Für Elise ♪ where the tune allows words: in its name (the console's
  // open line, the RTTTL's name, the share link) and among its fields
  // (wrong notes, quoted by the player), and in an RTTTL tune's name.
  const elise = 'TEMPO=140\n8E3 8#D3 8E3 8#D3 8E3 8B2 8D3 8C3 4A2 Für Elise ♪\n';
  const eliseName = 'Für Elise ♪.txt';

  test('a tune of non-ASCII text plays and converts as the native programs ' +
       'do with it saved as UTF-8', async () => {
    const page = await openPage();
    await pasteTune(page, elise);
    await rename(page, eliseName);
    const tune = {name: eliseName, bytes: pageBytes(elise)};
    await playToEnd(page);
    const lines = await consoleText(page);
    assert.deepEqual(lines, await nativePlayerLines(nativeBuild, tune));
    assert.ok(lines.includes("  !Wrong note 'Für'") && lines.includes("  !Wrong note '♪'"),
              lines.join('\n'));
    assert.ok(lines.some((line) => line.includes(eliseName)), lines.join('\n'));
    const wav = await downloadOf(page, 'WAV');
    assert.equal(wav.name, 'Für Elise ♪.wav');
    const nativeImage = await nativeWav(nativeBuild, tune, 'Für Elise ♪.wav');
    assert.ok(Buffer.from(wav.bytes).equals(Buffer.from(nativeImage.image)));
    assert.deepEqual(await messagesOf(page), nativeImage.messages);
    for (const [button, outName, options] of [
      ['RTTTL', 'Für Elise ♪.rtttl', []],
      ['MIDI', 'Für Elise ♪.mid', ['--to', 'midi']],
    ]) {
      const file = await downloadOf(page, button);
      const native = await nativeConvert(nativeBuild, tune, outName, options);
      assert.equal(file.name, outName);
      assert.ok(Buffer.from(file.bytes).equals(Buffer.from(native.output)),
                `${button}: ${Buffer.from(file.bytes)} against ${Buffer.from(native.output)}`);
      assert.deepEqual(await messagesOf(page), native.messages.length ?
                       native.messages : ['Converted exactly.']);
    }
    // The share link holds the UTF-8 bytes and the name, and opens as the
    // same tune.
    await page.getByRole('button', {name: 'Share link'}).click();
    const link = new URL(await page.locator('#share-link').inputValue());
    assert.equal(link.hash, `#t=${Buffer.from(tune.bytes).toString('base64url')}` +
                 `&n=${encodeURIComponent(eliseName)}`);
    await closePage(page);
    const opened = await openPage(link.hash);
    assert.equal(await editorText(opened), elise);
    assert.equal(await opened.locator('#tune-name').inputValue(), eliseName);
    await playToEnd(opened);
    assert.deepEqual(await consoleText(opened), lines);
    await closePage(opened);
  });

  test('an RTTTL tune named in non-ASCII text converts as the native ' +
       'converter does', async () => {
    const page = await openPage();
    const rtttl = 'Für Elise ♪:d=8,o=5,b=125:e6,d#6,e6,d#6,e6,b,d6,c6,4a';
    await pasteTune(page, rtttl);
    const tune = {name: 'tune.txt', bytes: pageBytes(rtttl)};
    await playToEnd(page);
    assert.deepEqual(await consoleText(page), await nativePlayerLines(nativeBuild, tune));
    const text = await downloadOf(page, 'Warblet text');
    const native = await nativeConvert(nativeBuild, tune, 'out.txt');
    assert.ok(Buffer.from(text.bytes).equals(Buffer.from(native.output)));
    assert.deepEqual(await messagesOf(page), native.messages.length ?
                     native.messages : ['Converted exactly.']);
    await closePage(page);
  });
});
