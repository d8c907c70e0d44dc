// What the page tests share: a static server for the built folder (in this
// process, closed at the end), Debian's Chromium driven by playwright-core
// (no browser downloaded), a private PulseAudio server with a null sink to
// record the page's sound, and the processes' ends by their own ids.
import {spawn, spawnSync} from 'node:child_process';
import {mkdirSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {extname, join, normalize, resolve} from 'node:path';
import {after, before} from 'node:test';

import {chromium} from 'playwright-core';

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.mjs': 'text/javascript',
  '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  '.json': 'application/json', '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

// For the tests of one file: serves `folder` and starts Chromium before
// them, hands both to `started` as {server, browser}, and closes both after
// them.
export function servePageInChromium(folder, started) {
  const session = {server: null, browser: null};
  before(async () => {
    session.server = await serveFolder(folder);
    session.browser = await launchChromium();
    started(session);
  });
  after(async () => {
    if (session.browser) await session.browser.close();
    if (session.server) await session.server.close();
  });
}

// Serves `folder` on 127.0.0.1 at a free port; resolves to {url, close()}.
export function serveFolder(folder) {
  const root = resolve(folder);
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = readFileSync(file);
      response.writeHead(200, {'Content-Type': TYPES[extname(file)] ||
                                               'application/octet-stream'});
      response.end(body);
    } catch (error) {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => {
    server.listen(0, '127.0.0.1', () => {
      done({url: `http://127.0.0.1:${server.address().port}/`,
            close: () => new Promise((closed) => {
              server.closeAllConnections();
              server.close(closed);
            })});
    });
  });
}

// Chromium as the tests need it: sound without a click, not muted, with
// its scroll bars as a reader sees them (they take room from what they
// scroll), and without the sandbox only where it cannot run (as root).
export function launchChromium(env = {}) {
  return chromium.launch(chromiumOptions(env));
}

function chromiumOptions(env) {
  // A container's small /dev/shm is no place for the renderer's memory.
  const args = ['--autoplay-policy=no-user-gesture-required',
                '--disable-dev-shm-usage'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return {
    executablePath: process.env.WARBLET_CHROMIUM || '/usr/bin/chromium',
    headless: true, args, ignoreDefaultArgs: ['--mute-audio', '--hide-scrollbars'],
    env: {...process.env, ...env}, timeout: 60000,
  };
}

// The same Chromium with a profile of its own in `folder` (not a private
// window: an app installs only from a profile that keeps it), as one
// context; its close() ends the browser.
export function launchChromiumProfile(folder, options = {}) {
  return chromium.launchPersistentContext(folder,
                                          {...chromiumOptions({}), ...options});
}

export function sleep(ms) {
  return new Promise((done) => setTimeout(done, ms));
}

// Ends a child by its id: `signal`, then SIGKILL after five seconds.
export async function endProcess(child, signal = 'SIGTERM') {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((done) => child.once('exit', done));
  process.kill(child.pid, signal);
  const timer = setTimeout(() => {
    try {
      process.kill(child.pid, 'SIGKILL');
    } catch (error) {
      // already gone
    }
  }, 5000);
  await ended;
  clearTimeout(timer);
}

// A PulseAudio server of the test's own with a null sink in 8-bit mono at
// 44100 Hz that always exists; {env, sink, stop()}. The sink rewinds, as a
// server's sinks do by default; {rewinds: false} gives one that does not,
// for a check of a stream's first bytes, which the monitor of a sink that
// rewinds hides (the caller says why).
export async function startPulseServer({rewinds = true} = {}) {
  const work = mkdtempSync(join(tmpdir(), 'warblet-pulse-'));
  const home = join(work, 'home');
  const runtime = join(work, 'runtime');
  mkdirSync(home, {mode: 0o700});
  mkdirSync(runtime, {mode: 0o700});
  const env = {...process.env, HOME: home, XDG_RUNTIME_DIR: runtime,
               PULSE_SERVER: `unix:${runtime}/pulse/native`};
  const sink = 'warblet_test';
  const server = spawn('pulseaudio', [
    '--daemonize=no', '--exit-idle-time=-1', '-n',
    '--load=module-native-protocol-unix auth-anonymous=1',
    `--load=module-null-sink sink_name=${sink} rate=44100 channels=1 format=u8` +
        (rewinds ? '' : ' norewinds=1'),
    '--load=module-always-sink',
  ], {env, stdio: 'ignore'});
  const stop = async () => {
    await endProcess(server);
    rmSync(work, {recursive: true, force: true});
  };
  for (let tries = 0; tries < 100; ++tries) {
    if (spawnSync('pactl', ['info'], {env, timeout: 5000}).status === 0) {
      spawnSync('pactl', ['set-default-sink', sink], {env, timeout: 5000});
      return {env, sink, stop};
    }
    await sleep(100);
  }
  await stop();
  throw new Error('the sound server did not start');
}

// Records the sink's monitor as 8-bit mono at 44100 Hz until stop(), which
// resolves to the bytes. connected() resolves once the recorder is there and
// the sink mixes no more than 50 ms ahead of the clock: a null sink that
// rewinds mixes up to two seconds ahead while no client asks it for a
// latency, and takes nothing of a new stream until the recorder's 20 ms
// have taken effect, once that stretch has played out.
export function recordSink(pulse) {
  const chunks = [];
  const recorder = spawn('parec', [
    '-d', `${pulse.sink}.monitor`, '--format=u8', '--channels=1',
    '--rate=44100', '--raw', '--latency-msec=20',
  ], {env: pulse.env, stdio: ['ignore', 'pipe', 'ignore']});
  recorder.stdout.on('data', (chunk) => chunks.push(chunk));
  return {
    async connected() {
      for (let tries = 0; tries < 100; ++tries) {
        const outputs = spawnSync('pactl', ['list', 'short', 'source-outputs'],
                                  {env: pulse.env, timeout: 5000});
        if (String(outputs.stdout).trim() !== '') break;
        if (tries === 99) throw new Error('the recorder did not connect');
        await sleep(100);
      }
      for (let tries = 0; tries < 100; ++tries) {
        const latency = sinkLatencyMicroseconds(pulse);
        if (latency !== null && latency < 50000) return;
        await sleep(100);
      }
      throw new Error('the sink still mixes ahead after 10 s');
    },
    async stop() {
      await endProcess(recorder);
      return Buffer.concat(chunks);
    },
  };
}

// How far ahead of the clock the test's sink has mixed, in microseconds;
// null when the server did not say.
function sinkLatencyMicroseconds(pulse) {
  const listed = spawnSync('pactl', ['list', 'sinks'],
                           {env: pulse.env, timeout: 5000});
  let here = false;
  for (const line of String(listed.stdout).split('\n')) {
    const words = line.trim().split(/\s+/);
    if (words[0] === 'Name:') here = words[1] === pulse.sink;
    else if (here && words[0] === 'Latency:') return Number(words[1]);
  }
  return null;
}

// Waits until `predicate(arg)`, evaluated in the page, is true: polled from
// here, since the page's policy refuses the string evaluation that
// playwright's own waitForFunction does inside it.
export async function waitInPage(page, predicate, arg = null,
                                 {timeout = 30000} = {}) {
  const deadline = Date.now() + timeout;
  while (!(await page.evaluate(predicate, arg))) {
    if (Date.now() > deadline) {
      throw new Error(`waited ${timeout} ms in vain for ${predicate}`);
    }
    await sleep(25);
  }
}

// The resident memory of the browser's renderer processes, in MB (from
// /proc, their ids from the browser's own protocol): the page, its worker
// and its audio worklet are threads of one of them, so the memory of every
// isolate and of Web Audio is in it (a collection asked through the page's
// protocol reaches only the page's own isolate).
export async function rendererMegabytes(browser) {
  const session = await browser.newBrowserCDPSession();
  try {
    const {processInfo} = await session.send('SystemInfo.getProcessInfo');
    let kB = 0;
    for (const info of processInfo) {
      if (info.type !== 'renderer') continue;
      try {
        const status = readFileSync(`/proc/${info.id}/status`, 'utf8');
        kB += Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
      } catch (error) {
        // ended meanwhile
      }
    }
    return kB / 1024;
  } finally {
    await session.detach();
  }
}
