// The playground as an app, in headless Chromium: it installs (its
// manifest read without errors, nothing in the way of installing), opens
// and plays without a network once it has been opened, and served by the
// development server (scripts/serve-web) it carries its policy as a header
// and refuses to be framed.
//
// WARBLET_WEB_DIR: the built folder.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {endProcess, launchChromium, launchChromiumProfile, serveFolder,
        sleep, waitInPage} from './harness.mjs';

const sourceDir = resolve(new URL('../../..', import.meta.url).pathname);
const webDir = process.env.WARBLET_WEB_DIR;
assert.ok(webDir, 'WARBLET_WEB_DIR names the built folder');

let server;

before(async () => {
  server = await serveFolder(webDir);
});

after(async () => {
  if (server) await server.close();
});

const ready = (page) =>
  waitInPage(page, () => document.body.dataset.ready === 'true');

async function playToEnd(page) {
  await page.evaluate(() => document.getElementById('play').click());
  await waitInPage(page, () => document.body.dataset.state === 'playing');
  await waitInPage(page, () => document.body.dataset.state === 'idle', null,
                   {timeout: 60000});
  return page.evaluate(() => document.querySelector('[role="log"]').innerText);
}

// scripts/serve-web on the folder, at a free port; {url, stop()}.
async function startDevServer(folder) {
  const child = spawn('/usr/bin/python3',
                      [join(sourceDir, 'scripts/serve-web'), folder, '0'],
                      {stdio: ['ignore', 'pipe', 'ignore']});
  let output = '';
  const url = await new Promise((done, failed) => {
    const timer = setTimeout(() => failed(new Error('serve-web did not start')),
                             20000);
    child.stdout.on('data', (chunk) => {
      output += chunk;
      const found = /http:\/\/127\.0\.0\.1:\d+/.exec(output);
      if (found) {
        clearTimeout(timer);
        done(`${found[0]}/`);
      }
    });
    child.once('exit', () => failed(new Error('serve-web ended')));
  });
  return {url, stop: () => endProcess(child, 'SIGINT')};
}

describe('the playground as an app', {concurrency: false}, () => {
  test('it installs, and opens and plays without a network', async () => {
    const profile = mkdtempSync(join(tmpdir(), 'warblet-profile-'));
    const context = await launchChromiumProfile(profile);
    try {
      const page = context.pages()[0] || await context.newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(String(error)));
      await page.goto(server.url);
      await ready(page);
      await waitInPage(page, () => navigator.serviceWorker.controller !== null);
      const client = await context.newCDPSession(page);
      const manifest = await client.send('Page.getAppManifest');
      assert.deepEqual(manifest.errors, [], 'the manifest reads without errors');
      const {installabilityErrors} =
          await client.send('Page.getInstallabilityErrors');
      assert.deepEqual(installabilityErrors, [], 'nothing keeps it from installing');

      await context.setOffline(true);
      const refused = await page.evaluate(() =>
        fetch('https://example.invalid/', {mode: 'no-cors'})
            .then(() => false, () => true));
      assert.ok(refused, 'the browser is offline');
      // Reopened offline, with a share link: the page, its module, its
      // worker and its examples all come from what the service worker kept.
      const tune = 'TEMPO=240 16C2 16E2';
      await page.goto(`${server.url}#t=${Buffer.from(tune).toString('base64url')}`);
      await page.reload();
      await ready(page);
      const console = await playToEnd(page);
      assert.match(console, /Playing\.\. OK/, console);
      assert.match(console, /Done/, console);
      await waitInPage(page, () =>
        document.querySelectorAll('#examples button').length > 0);
      await page.evaluate(() =>
        document.querySelector('#examples button[data-example="drift.txt"]').click());
      await waitInPage(page, () =>
        document.getElementById('status').textContent.includes('drift.txt'));
      assert.deepEqual(problems, [], 'no error in the page');
    } finally {
      await context.close();
      rmSync(profile, {recursive: true, force: true});
    }
  });

  test('served by scripts/serve-web: the policy is a header, and the page ' +
       'refuses to be framed', async () => {
    const dev = await startDevServer(webDir);
    const browser = await launchChromium();
    try {
      const page = await (await browser.newContext()).newPage();
      const problems = [];
      page.on('pageerror', (error) => problems.push(String(error)));
      const response = await page.goto(dev.url);
      const headers = response.headers();
      assert.match(headers['content-security-policy'],
                   /^default-src 'self'; script-src 'self' 'wasm-unsafe-eval';.*; frame-ancestors 'none'$/);
      assert.equal(headers['x-content-type-options'], 'nosniff');
      await ready(page);
      await playToEnd(page);
      assert.deepEqual(problems, [], 'no error in the page under its header');

      // Framed by another page: Chromium shows its own error page instead.
      const framing = await (await browser.newContext()).newPage();
      await framing.goto(server.url + 'examples/index.json');
      await framing.evaluate((url) => {
        const frame = document.createElement('iframe');
        frame.src = url;
        document.body.append(frame);
      }, dev.url);
      await sleep(2000);
      const frame = framing.frames().find((f) => f !== framing.mainFrame());
      const framed = frame ? await frame.evaluate(
          () => document.getElementById('play') !== null).catch(() => false) : false;
      assert.equal(framed, false, 'the page does not open in a frame');
    } finally {
      await browser.close();
      await dev.stop();
    }
  });
});
