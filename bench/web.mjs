#!/usr/bin/env node
// The playground's figures against its goals, one line each ending in
// "holds" or "FALLS SHORT" (not part of the test suite: it times things):
// - Play -> first sound at a PulseAudio null sink against the floor
//   beneath it in the same browser: source.start() on a bare page's
//   AudioContext, suspended between the runs and resumed just before
//   start() as the page does (and, shown, one already running), and beside
//   the native player's exec -> first sound on the same tune; paired runs,
//   medians (a sound server of our own, stopped by its process id; the
//   first byte other than silence timed as bench/compare times it);
// - the wasm render (warblet-wav's flow in the module) in a Chromium page,
//   and under node as a second row, against the native warblet-wav on one
//   core (taskset), on a 20-minute tune;
// - the page ready (its "warblet-ready" mark) after navigation;
// - wasm + JavaScript + CSS compressed (gzip -9, and brotli);
// - under bad input (a 10 MB paste, typing in it, its share link, Play of
//   it, 100,000 wrong notes pasted and played): the longest task on the
//   page's thread (a PerformanceObserver on 'longtask'), a figure without a
//   goal;
// - the renderer's memory over forty Play-then-Stop cycles of a 20-minute
//   tune (the resident memory of Chromium's renderer processes, from
//   /proc, after a collection in the page): it comes back to about where
//   it was after the first cycle;
// - a key typed in the editor, in a short tune, a 1 MB one and a 10 MB one
//   (one line, and 350,000 lines): each key's time from its press to the
//   next frame painted (Event Timing, which reports only those of 16 ms
//   and more), against the goal of one frame.
//
//   bench/web.mjs [--runs N]
//                 [--only size|ready|render|first-sound|bad-input|play-stop|keys]
//                                  (after ./scripts/web --build-only, npm ci)
//
// WARBLET_WEB_DIR (build/web) and WARBLET_NATIVE_BUILD (build/web-native)
// name the builds.
import {spawn, spawnSync} from 'node:child_process';
import {webcrypto} from 'node:crypto';
import {mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {loadavg, tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

import {pasteTune} from '../tests/web/browser/editor.mjs';
import {launchChromium, rendererMegabytes, serveFolder, sleep,
        startPulseServer, waitInPage} from '../tests/web/browser/harness.mjs';

// Node 18 has Web Crypto only under a name of its own.
if (!globalThis.crypto) globalThis.crypto = webcrypto;
const root = resolve(new URL('..', import.meta.url).pathname);
const webDir = resolve(process.env.WARBLET_WEB_DIR || join(root, 'build/web'));
const nativeBuild = resolve(process.env.WARBLET_NATIVE_BUILD ||
                            join(root, 'build/web-native'));
const runsAt = process.argv.indexOf('--runs');
const runs = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 11;
const onlyAt = process.argv.indexOf('--only');
const only = onlyAt > 0 ? process.argv[onlyAt + 1] : null;
const RATE = 44100;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const verdict = (holds) => (holds ? 'holds' : 'FALLS SHORT');

// A tune of about `minutes` minutes at tempo 156, a note first.
function tuneText(minutes) {
  const names = ['C', '#C', 'D', '#D', 'E', 'F', '#F', 'G', '#G', 'A', '#A', 'B'];
  const tokens = ['8A2'];
  let seed = 30;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648);
  for (let ms = 0; ms < minutes * 60000; ms += 4 * 7500 / 156) {
    tokens.push(`8${names[next() % 12]}${1 + next() % 4}`);
  }
  return 'TEMPO=156\r\n' + tokens.join(' ') + '\r\n';
}

// The sink's monitor, as bench/compare reads it: a chunk's last byte is
// taken to have arrived when the chunk is read, each earlier byte one
// sample earlier.
function monitor(pulse) {
  const recorder = spawn('parec', ['-d', `${pulse.sink}.monitor`, '--format=u8',
                                   '--channels=1', `--rate=${RATE}`, '--raw',
                                   '--latency-msec=1'],
                         {env: pulse.env, stdio: ['ignore', 'pipe', 'ignore']});
  const state = {armed: false, first: null, lastSound: performance.now()};
  recorder.stdout.on('data', (chunk) => {
    const now = performance.now();
    let at = 0;
    while (at < chunk.length && chunk[at] === 128) ++at;
    if (at < chunk.length) {
      state.lastSound = now;
      if (state.armed && state.first === null) {
        state.first = now - ((chunk.length - at) / RATE) * 1000;
      }
    }
  });
  return {
    recorder,
    async timeToFirstSound(begin, end) {
      while (performance.now() - state.lastSound < 300) await sleep(10);
      state.first = null;
      state.armed = true;
      const start = performance.now();
      await begin();
      while (state.first === null) {
        if (performance.now() - start > 10000) throw new Error('no sound');
        await sleep(1);
      }
      state.armed = false;
      await end();
      return state.first - start;
    },
  };
}

// What Web Audio itself takes: on a page of its own, a context created and
// running long before, a buffer of sound made ahead, and only
// source.start() timed, through the same page calls as Play; with
// `resumed`, the context suspended between the runs and resumed just
// before start(), as the page does. Resolves to {time(), close()}, time()
// giving one run's milliseconds.
async function barePage(browser, watch, resumed) {
  const page = await (await browser.newContext()).newPage();
  await page.goto('about:blank');
  await page.evaluate(async () => {
    const context = new AudioContext({sampleRate: 44100, latencyHint: 'interactive'});
    await context.resume();
    const buffer = context.createBuffer(1, 44100, 44100);
    buffer.getChannelData(0).fill(0.25);
    globalThis.bare = {context, buffer, source: null};
  });
  await sleep(500);
  if (resumed) await page.evaluate(() => globalThis.bare.context.suspend());
  return {
    time: () => watch.timeToFirstSound(
        () => page.evaluate((resume) => {
          const {context, buffer} = globalThis.bare;
          if (resume) context.resume();
          const source = context.createBufferSource();
          source.buffer = buffer;
          source.connect(context.destination);
          source.start();
          globalThis.bare.source = source;
        }, resumed),
        () => page.evaluate(async (suspend) => {
          globalThis.bare.source.stop();
          if (suspend) await globalThis.bare.context.suspend();
        }, resumed)),
    close: () => page.context().close(),
  };
}

// `runs` runs of a bare page's time(), the median.
async function bareFloor(browser, watch, resumed) {
  const bare = await barePage(browser, watch, resumed);
  try {
    const times = [];
    for (let i = 0; i < runs; ++i) times.push(await bare.time());
    return median(times);
  } finally {
    await bare.close();
  }
}

async function firstSound(work) {
  // A sink that does not rewind, as bench/compare's: the monitor of one that
  // rewinds hides a stream's first bytes, and with them its first sound.
  const pulse = await startPulseServer({rewinds: false});
  const watch = monitor(pulse);
  const browser = await launchChromium(pulse.env);
  const server = await serveFolder(webDir);
  try {
    const tune = tuneText(0.5);
    const path = join(work, 'first.txt');
    writeFileSync(path, tune);
    const page = await (await browser.newContext()).newPage();
    await page.goto(`${server.url}#t=${Buffer.from(tune).toString('base64url')}`);
    await waitInPage(page, () => document.body.dataset.ready === 'true');
    // The page's floor is the bare page's path that its own takes: the
    // context suspended between the sounds and resumed at the start. Each
    // Play is paired with one of the floor's runs and one of the native
    // player's, one after the other.
    const bare = await barePage(browser, watch, true);
    const ours = [];
    const inPage = [];
    const floors = [];
    const native = [];
    try {
      for (let i = 0; i < runs; ++i) {
        ours.push(await watch.timeToFirstSound(
            () => page.evaluate(() => {
              performance.clearMarks('bench-play');
              performance.mark('bench-play');
              document.getElementById('play').click();
            }),
            async () => {
              await page.evaluate(() => document.getElementById('stop').click());
              await waitInPage(page, () => document.body.dataset.state === 'idle');
            }));
        inPage.push(await page.evaluate(() =>
          performance.getEntriesByName('warblet-sound-start')[0].startTime -
          performance.getEntriesByName('bench-play')[0].startTime));
        floors.push(await bare.time());
        let player;
        native.push(await watch.timeToFirstSound(
            () => { player = spawn(join(nativeBuild, 'warblet'), [path],
                                   {env: pulse.env, stdio: 'ignore'}); },
            async () => {
              process.kill(player.pid, 'SIGKILL');
              await new Promise((done) => player.once('exit', done));
            }));
      }
    } finally {
      await bare.close();
    }
    // Shown beside them: a bare context left running between its sounds.
    const runningFloor = await bareFloor(browser, watch, false);
    const mine = median(ours);
    const floor = median(floors);
    const theirs = median(native);
    const pairRatios = ours.map((time, i) => time / floors[i]);
    console.log(`Play -> first sound, 30-s ringtone: page ${mine.toFixed(1)} ms, ` +
                `native warblet exec ${theirs.toFixed(1)} ms (medians of ${runs})`);
    console.log(`of which Play -> the sound's start() in the page ` +
                `${median(inPage).toFixed(1)} ms (median)`);
    console.log(`the floor: a bare AudioContext suspended, resumed just before ` +
                `start() -> first sound ${floor.toFixed(1)} ms (median of ${runs}, ` +
                `each run paired with a Play); one left running: ` +
                `${runningFloor.toFixed(1)} ms (median of ${runs}, after them)`);
    console.log(`goal  Play -> first sound <= 1.1x the bare page's floor: ` +
                `${mine.toFixed(1)} / ${floor.toFixed(1)} ms = ` +
                `${(mine / floor).toFixed(2)}x (the pairs' own ratios: median ` +
                `${median(pairRatios).toFixed(2)}x)  ${verdict(mine / floor <= 1.1)}`);
    console.log(`      against the native player's exec -> first sound: ` +
                `${(mine / theirs).toFixed(2)}x`);
  } finally {
    await browser.close();
    await server.close();
    watch.recorder.kill('SIGKILL');
    await pulse.stop();
  }
}

// The module on a page of the served folder in Chromium, as the playground
// loads it: the time of each wav() of `tune` taken in the page itself.
async function pageRenderer(browser, server, tune) {
  const page = await (await browser.newContext()).newPage();
  // A page of the folder's origin that runs nothing of its own: the module
  // shown as text.
  await page.goto(`${server.url}warblet.mjs`);
  await page.evaluate(async (text) => {
    const {loadWarblet} = await import('/warblet.mjs');
    globalThis.bench = {warblet: await loadWarblet(),
                        bytes: new TextEncoder().encode(text)};
  }, tune);
  return {
    time: () => page.evaluate(() => {
      const start = performance.now();
      globalThis.bench.warblet.wav(globalThis.bench.bytes);
      return performance.now() - start;
    }),
    close: () => page.context().close(),
  };
}

async function render(work) {
  const tune = tuneText(20);
  const path = join(work, 'long.txt');
  writeFileSync(path, tune);
  const {loadWarblet} = await import(join(webDir, 'warblet.mjs'));
  const warblet = await loadWarblet({
    wasmBinary: readFileSync(join(webDir, 'warblet-core.wasm'))});
  const bytes = new Uint8Array(Buffer.from(tune));
  const browser = await launchChromium();
  const server = await serveFolder(webDir);
  try {
    const inPage = await pageRenderer(browser, server, tune);
    const inChromium = [];
    const inNode = [];
    const native = [];
    // The first run is the module's first: V8 runs its baseline code until
    // the optimised code is ready (compiled on background threads, which a
    // busy machine delays), and the heap grows. Shown, not in the median.
    const firstInPage = await inPage.time();
    let start = performance.now();
    const size = warblet.wav(bytes).bytes.length;
    const firstInNode = performance.now() - start;
    for (let i = 0; i < runs; ++i) {
      inChromium.push(await inPage.time());
      start = performance.now();
      warblet.wav(bytes);
      inNode.push(performance.now() - start);
      start = performance.now();
      spawnSync('taskset', ['-c', '0', join(nativeBuild, 'warblet-wav'), path,
                            '/dev/null'], {stdio: 'ignore'});
      native.push(performance.now() - start);
    }
    await inPage.close();
    const chromium = median(inChromium);
    const node = median(inNode);
    const theirs = median(native);
    console.log(`render, 20-minute tune (${(size / 1e6).toFixed(1)} MB): wasm in a ` +
                `Chromium page ${chromium.toFixed(0)} ms, under node ${node.toFixed(0)} ms, ` +
                `native warblet-wav on one core ${theirs.toFixed(0)} ms (medians of ` +
                `${runs} paired runs; the module's first run ${firstInPage.toFixed(0)} ms ` +
                `in the page, ${firstInNode.toFixed(0)} ms under node)`);
    console.log(`goal  wasm render in Chromium <= 2x native: ` +
                `${chromium.toFixed(0)} / ${theirs.toFixed(0)} ms = ` +
                `${(chromium / theirs).toFixed(2)}x  ${verdict(chromium / theirs <= 2)}`);
    console.log(`      the same under node: ${(node / theirs).toFixed(2)}x`);
  } finally {
    await browser.close();
    await server.close();
  }
}

async function ready() {
  const browser = await launchChromium();
  const server = await serveFolder(webDir);
  try {
    const times = [];
    for (let i = 0; i < runs; ++i) {
      const page = await (await browser.newContext()).newPage();
      await page.goto(server.url);
      await waitInPage(page, () => document.body.dataset.ready === 'true');
      times.push(await page.evaluate(() =>
        performance.getEntriesByName('warblet-ready')[0].startTime));
      await page.context().close();
    }
    const time = median(times);
    console.log(`page ready after navigation: ${time.toFixed(0)} ms ` +
                `(median of ${runs}, each in a fresh context)`);
    console.log(`goal  page ready <= 300 ms: ${verdict(time <= 300)}`);
  } finally {
    await browser.close();
    await server.close();
  }
}

function size() {
  const files = readdirSync(webDir).filter((name) => /\.(wasm|mjs|js|css)$/.test(name));
  let raw = 0;
  let gzip = 0;
  let brotli = 0;
  for (const name of files) {
    const bytes = readFileSync(join(webDir, name));
    raw += bytes.length;
    gzip += gzipSync(bytes, {level: 9}).length;
    brotli += brotliCompressSync(bytes, {params: {
      [constants.BROTLI_PARAM_QUALITY]: 11}}).length;
  }
  console.log(`wasm + JavaScript + CSS (${files.join(', ')}): ${(raw / 1024).toFixed(0)} KB, ` +
              `gzip ${(gzip / 1024).toFixed(0)} KB, brotli ${(brotli / 1024).toFixed(0)} KB`);
  console.log(`goal  <= 300 KB compressed: ${verdict(gzip <= 300 * 1024)}`);
}

// Runs `action` in the page and reports the longest task on its thread
// until `settleMs` after it, and how long the tasks over 50 ms took in all.
async function longestTask(page, label, action, settleMs) {
  await page.evaluate(() => { window.longTasks = []; });
  await action();
  await sleep(settleMs);
  const tasks = await page.evaluate(() => window.longTasks);
  const longest = Math.max(0, ...tasks);
  const total = tasks.reduce((sum, task) => sum + task, 0);
  console.log(`bad input: ${label}: longest task ${longest.toFixed(0)} ms ` +
              `(${tasks.length} over 50 ms, ${total.toFixed(0)} ms in all)`);
}

async function badInput() {
  const browser = await launchChromium();
  const server = await serveFolder(webDir);
  try {
    const page = await (await browser.newContext(
        {viewport: {width: 1280, height: 900}})).newPage();
    await page.goto(server.url);
    await waitInPage(page, () => document.body.dataset.ready === 'true');
    await page.evaluate(() => {
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) window.longTasks.push(entry.duration);
      }).observe({type: 'longtask'});
    });
    const paste = (text) => pasteTune(page, text);
    const click = (id) => page.evaluate((i) => document.getElementById(i).click(), id);
    const idle = () => waitInPage(page, () => document.body.dataset.state === 'idle',
                                  null, {timeout: 120000});
    const lastLine = () => waitInPage(page, () =>
      (document.querySelector('[role="log"]').lastElementChild?.textContent || '')
          .includes('Time:'), null, {timeout: 120000});
    await longestTask(page, 'a 10 MB paste', () => paste('4C '.repeat(3500000)), 3000);
    await longestTask(page, 'two keys typed at its end', async () => {
      await page.locator('#tune .cm-content').press('Control+End');
      await page.keyboard.type('4D');
    }, 3000);
    await longestTask(page, 'its share link', () => click('share'), 2000);
    await longestTask(page, 'Play of it (too long for one image)', async () => {
      await click('play');
      await idle();
    }, 1000);
    await longestTask(page, '100,000 wrong notes pasted',
                      () => paste('4H '.repeat(100000)), 3000);
    await longestTask(page, 'Play of them, to the last line', async () => {
      await click('play');
      await lastLine();
    }, 1000);
    await click('stop');
    await idle();
  } finally {
    await browser.close();
    await server.close();
  }
}

async function playStop() {
  const browser = await launchChromium();
  const server = await serveFolder(webDir);
  try {
    const tune = tuneText(20);
    const page = await (await browser.newContext()).newPage();
    await page.goto(`${server.url}#t=${Buffer.from(tune).toString('base64url')}`);
    await waitInPage(page, () => document.body.dataset.ready === 'true');
    const client = await page.context().newCDPSession(page);
    const settled = async () => {
      await client.send('HeapProfiler.collectGarbage');
      await sleep(1000);
      return rendererMegabytes(browser);
    };
    const figures = [[0, await settled()]];
    for (let cycle = 1; cycle <= 40; ++cycle) {
      await page.evaluate(() => document.getElementById('play').click());
      await waitInPage(page, () => document.body.dataset.state === 'playing');
      // The whole image is made and handed over within the first second.
      await sleep(1500);
      await page.evaluate(() => document.getElementById('stop').click());
      await waitInPage(page, () => document.body.dataset.state === 'idle');
      if (cycle === 1 || cycle % 10 === 0) figures.push([cycle, await settled()]);
    }
    console.log('renderer memory over Play-then-Stop cycles of a 20-minute tune: ' +
                figures.map(([cycle, mb]) => `${cycle}: ${mb.toFixed(0)} MB`).join(', '));
    const first = figures[1][1];
    const last = figures[figures.length - 1][1];
    console.log(`goal  memory after 40 cycles within 100 MB of after 1: ` +
                `${(last - first).toFixed(0)} MB more  ${verdict(last - first <= 100)}`);
  } finally {
    await browser.close();
    await server.close();
  }
}

// Keys typed one at a time at the end of each tune, each given time to be
// painted: the longest key-to-paint time of them (Event Timing's duration:
// from the key's press to the next frame painted after it was handled).
async function keys() {
  const browser = await launchChromium();
  const server = await serveFolder(webDir);
  const typed = 20;
  let floor = 0;  // a short tune's: the browser's own frame
  let worst = 0;
  let worstHandled = 0;
  try {
    for (const [label, tune] of [
      ['a short tune', 'TEMPO=120 4C2 8E2 8G2 4C3\n'],
      ['1 MB, one line', '4C '.repeat(350000)],
      ['10 MB, one line', '4C '.repeat(3500000)],
      ['10 MB, 350,000 lines', '4C 4D 4E 4F 4G 4A 4B 4C 4D 4E\n'.repeat(350000)],
    ]) {
      const page = await (await browser.newContext(
          {viewport: {width: 1280, height: 900}})).newPage();
      await page.goto(server.url);
      await waitInPage(page, () => document.body.dataset.ready === 'true');
      await pasteTune(page, tune);
      await waitInPage(page, () => document.body.dataset.outline === 'made', null,
                       {timeout: 120000});
      await page.locator('#tune .cm-content').press('Control+End');
      await sleep(500);
      await page.evaluate(() => {
        window.keyTimes = [];
        new PerformanceObserver((list) => {
          for (const entry of list.getEntries()) {
            if (entry.name.startsWith('key')) {
              window.keyTimes.push([entry.duration,
                                    entry.processingEnd - entry.processingStart]);
            }
          }
        }).observe({type: 'event', durationThreshold: 16});
      });
      for (let i = 0; i < typed; ++i) {
        await page.keyboard.type(i % 3 === 2 ? ' ' : '4');
        await sleep(120);
      }
      await sleep(500);
      const times = await page.evaluate(() => window.keyTimes);
      const longest = Math.max(0, ...times.map(([duration]) => duration));
      const handled = Math.max(0, ...times.map(([, processing]) => processing));
      if (label === 'a short tune') floor = longest;
      else worst = Math.max(worst, longest);
      worstHandled = Math.max(worstHandled, handled);
      console.log(`key typed, ${label}: ${typed} keys, ${times.length} key events of ` +
                  `16 ms or more to the next paint` +
                  (times.length ? `, the longest ${longest.toFixed(0)} ms (its ` +
                   `handlers ${handled.toFixed(1)} ms at most)` : '') +
                  ` (load average ${loadavg()[0].toFixed(1)})`);
      await page.context().close();
    }
    // Within a frame: its handlers take less than one, and it is painted
    // in the same frame as a key in a short tune is (Event Timing rounds
    // to 8 ms; a headless Chromium's frames under load come late).
    console.log(`goal  a key handled within a frame, up to 10 MB: ` +
                verdict(worstHandled < 16 && worst <= Math.max(floor, 16)));
  } finally {
    await browser.close();
    await server.close();
  }
}

const work = mkdtempSync(join(tmpdir(), 'warblet-bench-web-'));
try {
  const steps = {size, ready, render, 'first-sound': firstSound,
                 'bad-input': badInput, 'play-stop': playStop, keys};
  for (const [name, step] of Object.entries(steps)) {
    if (!only || only === name) await step(work);
  }
} finally {
  rmSync(work, {recursive: true, force: true});
}
