// The playground as an app, in headless Chromium: axe-core finds no
// violation in it, light or dark, wide or narrow, idle or after a run and a
// download; its focus ring stands out; it follows the system's dark scheme;
// its example pills are a labelled group that shows the tune loaded; the
// status and the reports show where the action was, on a phone too; the
// empty console says what comes there. It installs (its manifest read
// without errors, nothing in the way of installing), opens and plays
// without a network once it has been opened, and served by the development
// server (scripts/serve-web) it carries its policy as a header and refuses
// to be framed.
//
// WARBLET_WEB_DIR: the built folder.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createRequire} from 'node:module';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {describe, test} from 'node:test';

import {endProcess, launchChromium, launchChromiumProfile,
        servePageInChromium, sleep, waitInPage} from './harness.mjs';

const sourceDir = resolve(new URL('../../..', import.meta.url).pathname);
const webDir = process.env.WARBLET_WEB_DIR;
assert.ok(webDir, 'WARBLET_WEB_DIR names the built folder');

const axeSource = readFileSync(
    createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const DESKTOP = {width: 1366, height: 768};
const PHONE = {width: 390, height: 844};

let server;
let browser;

servePageInChromium(webDir, (started) => ({server, browser} = started));

const shareHash = (text) => `#t=${Buffer.from(text).toString('base64url')}`;

async function openPage(hash = '', {viewport = DESKTOP, colorScheme = 'light'} = {}) {
  const context = await browser.newContext({viewport, colorScheme,
                                            acceptDownloads: true});
  const page = await context.newPage();
  page.problems = [];
  page.on('pageerror', (error) => page.problems.push(String(error)));
  await page.goto(server.url + hash);
  await ready(page);
  await waitInPage(page, () => document.body.dataset.outline === 'made');
  return page;
}

async function closePage(page) {
  assert.deepEqual(page.problems, [], 'no error in the page');
  await page.context().close();
}

// axe-core's violations in the page as it is now (its script evaluated
// through the browser's protocol: the page's policy runs no inline one).
async function axeViolations(page) {
  await page.evaluate(axeSource + '\n;0');
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, {resultTypes: ['violations']});
    return result.violations.map((v) => ({
      id: v.id, nodes: v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary}`)}));
  });
  return violations;
}

// The contrast ratio of two CSS colours "rgb(r, g, b)".
function contrast(one, other) {
  const luminance = (colour) => {
    const [r, g, b] = colour.match(/[\d.]+/g).slice(0, 3).map((c) => {
      const v = Number(c) / 255;
      return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [high, low] = [luminance(one), luminance(other)].sort((a, b) => b - a);
  return (high + 0.05) / (low + 0.05);
}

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

describe('the playground\'s looks and reach', {concurrency: false}, () => {
  for (const colorScheme of ['light', 'dark']) {
    for (const [size, viewport] of [['desktop', DESKTOP], ['phone', PHONE]]) {
      test(`axe-core finds no violation: ${colorScheme}, ${size}`, async () => {
        const page = await openPage(shareHash('TEMPO=120\n4C2 4H 8E2 4X'),
                                    {viewport, colorScheme});
        assert.deepEqual(await axeViolations(page), [], 'idle');
        await page.evaluate(() => document.getElementById('play').click());
        await waitInPage(page, () => document.body.dataset.state === 'playing');
        assert.deepEqual(await axeViolations(page), [], 'playing');
        await waitInPage(page, () => document.body.dataset.state === 'idle', null,
                         {timeout: 30000});
        // A download's reports, and the share link.
        const [download] = await Promise.all([
          page.waitForEvent('download', {timeout: 30000}),
          page.getByRole('button', {name: 'RTTTL', exact: true}).click()]);
        await download.path();
        await page.getByRole('button', {name: 'Share link', exact: true}).click();
        assert.deepEqual(await axeViolations(page), [], 'after a run, a download, a link');
        await closePage(page);
      });
    }
  }

  test('the focus ring stands out 3:1 against what is behind it, and the ' +
       'page follows the system\'s dark scheme', async () => {
    const backs = {};
    for (const colorScheme of ['light', 'dark']) {
      const page = await openPage('', {colorScheme});
      backs[colorScheme] = await page.evaluate(() =>
        getComputedStyle(document.body).backgroundColor);
      for (const selector of ['#play', '#examples button', '#download-wav', '#console',
                              '#tempo', '#loop']) {
        await page.locator(selector).first().focus();
        await page.keyboard.press('Shift');  // keyboard focus: the ring shows
        const [ring, style, behind] = await page.locator(selector).first().evaluate((element) => {
          const own = getComputedStyle(element);
          // The first box around it with a background of its own.
          let around = element.parentElement;
          while (around && getComputedStyle(around).backgroundColor === 'rgba(0, 0, 0, 0)') {
            around = around.parentElement;
          }
          return [own.outlineColor, own.outlineStyle,
                  getComputedStyle(around || document.body).backgroundColor];
        });
        assert.notEqual(style, 'none', `${selector} has a ring (${colorScheme})`);
        assert.ok(contrast(ring, behind) >= 3,
                  `${selector} (${colorScheme}): ring ${ring} on ${behind}: ` +
                  `${contrast(ring, behind).toFixed(2)}:1`);
      }
      await closePage(page);
    }
    assert.ok(contrast(backs.light, 'rgb(255, 255, 255)') < 1.2, `light: ${backs.light}`);
    assert.ok(contrast(backs.dark, 'rgb(0, 0, 0)') < 1.3, `dark: ${backs.dark}`);
  });

  test('the example pills: a labelled group that shows the tune loaded', async () => {
    const page = await openPage();
    const group = page.getByRole('group', {name: 'Examples'});
    const pressed = () => group.getByRole('button', {pressed: true}).allTextContents();
    assert.deepEqual(await pressed(), ['ode to joy']);
    await group.getByRole('button', {name: 'drift'}).click();
    await waitInPage(page, () => document.getElementById('status').textContent.includes('drift'));
    assert.deepEqual(await pressed(), ['drift']);
    await page.evaluate((hash) => { location.hash = hash; }, shareHash('TEMPO=90 4C2'));
    await waitInPage(page, () => document.getElementById('status').textContent.includes('share link'));
    assert.deepEqual(await pressed(), [], 'a shared tune is no example');
    await closePage(page);
  });

  test('the status and the reports show where the action was, on a phone too',
       async () => {
    for (const viewport of [DESKTOP, PHONE]) {
      const page = await openPage('', {viewport});
      // The empty console says what comes there.
      const placeholder = await page.locator('#console').evaluate(
          (log) => getComputedStyle(log, '::before').content);
      assert.match(placeholder, /Press Play/);
      await page.getByRole('button', {name: 'Play', exact: true}).click();
      const play = await page.locator('#play').boundingBox();
      const shown = await page.locator('#status').boundingBox();
      assert.ok(shown.y + shown.height <= viewport.height, 'the status is on the first screen');
      assert.ok(Math.abs(shown.y - (play.y + play.height)) < 120,
                `the status is by the Play button: ${shown.y} and ${play.y}`);
      await page.getByRole('button', {name: 'Stop', exact: true}).click();
      await waitInPage(page, () => document.body.dataset.state === 'idle');
      // A download's reports come into view under its button; the next tune
      // has none.
      const [download] = await Promise.all([
        page.waitForEvent('download', {timeout: 30000}),
        page.getByRole('button', {name: 'MIDI', exact: true}).click()]);
      await download.path();
      await waitInPage(page, () => document.getElementById('messages').textContent !== '');
      const box = await page.locator('#messages').boundingBox();
      const button = await page.locator('#download-midi').boundingBox();
      assert.ok(box.y >= button.y && box.y - (button.y + button.height) < 120,
                'the reports are under the downloads');
      assert.ok(box.y >= 0 && box.y + Math.min(box.height, 40) <= viewport.height,
                `the reports are in view: ${box.y} of ${viewport.height}`);
      await page.getByRole('button', {name: 'drift'}).click();
      await waitInPage(page, () => document.getElementById('messages').textContent === '');
      // Share's answer comes under its button too, in view.
      await page.getByRole('button', {name: 'Share link', exact: true}).click();
      assert.equal(await page.locator('#messages').textContent(),
                   'The share link holds the tune; it is in the address bar too.');
      const answer = await page.locator('#messages').boundingBox();
      const shareButton = await page.locator('#share').boundingBox();
      assert.ok(answer.y > shareButton.y && answer.y - shareButton.y < 200 &&
                answer.y + answer.height <= viewport.height,
                `the share answer is by its button and in view: ${answer.y}`);
      await closePage(page);
    }
  });
});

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
