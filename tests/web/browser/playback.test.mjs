// The playground's playback around the text, in headless Chromium: what a
// sound holds is let go when it stops.
//
// WARBLET_WEB_DIR: the built folder.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {launchChromium, rendererMegabytes, serveFolder, sleep,
        waitInPage} from './harness.mjs';

const webDir = process.env.WARBLET_WEB_DIR;
assert.ok(webDir, 'WARBLET_WEB_DIR names the built folder');

let server;
let browser;

before(async () => {
  server = await serveFolder(webDir);
  browser = await launchChromium();
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
});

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

const click = (page, id) =>
  page.evaluate((name) => document.getElementById(name).click(), id);
const idle = (page) =>
  waitInPage(page, () => document.body.dataset.state === 'idle', null,
             {timeout: 60000});

describe('playback', {concurrency: false}, () => {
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
