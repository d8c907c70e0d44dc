// The native programs as the web tests' reference: warblet-wav's image and
// messages, the player's redirected output and its terminal output (through
// script(1), for the colours). Every child runs under a time bound and is
// ended by its own id when it overruns it.
import {execFile} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';

const CHILD_BOUND_MS = 90000;

function run(file, args, options = {}) {
  return new Promise((resolve, reject) => {
    execFile(file, args, {encoding: 'buffer', timeout: CHILD_BOUND_MS,
                          killSignal: 'SIGKILL', maxBuffer: 1 << 28,
                          ...options},
             (error, stdout, stderr) => {
               if (error && error.killed) {
                 reject(new Error(`${file} overran ${CHILD_BOUND_MS} ms`));
                 return;
               }
               resolve({code: error ? error.code : 0, stdout, stderr});
             });
  });
}

// A folder of its own holding the tune under its name, for one native run.
function withTuneFile(tune, use) {
  const folder = mkdtempSync(join(tmpdir(), 'warblet-web-'));
  const path = join(folder, tune.name);
  writeFileSync(path, tune.bytes);
  return use(folder, path).finally(
      () => rmSync(folder, {recursive: true, force: true}));
}

export function nativeWav(build, tune, outName = 'out.wav') {
  return withTuneFile(tune, async (folder, path) => {
    const out = join(folder, outName);
    const result = await run(join(resolve(build), 'warblet-wav'),
                             [tune.name, outName], {cwd: folder});
    let image = new Uint8Array(0);
    try {
      image = new Uint8Array(readFileSync(out));
    } catch (error) {
      // nothing written
    }
    const messages = result.stderr.toString('utf8').split('\n');
    if (messages.at(-1) === '') messages.pop();
    return {code: result.code, image, messages};
  });
}

const playerEnvironment = () => ({
  ...process.env, SDL_AUDIODRIVER: 'dummy', TERM: 'xterm', NO_COLOR: '',
});

// The player's lines as it writes them to a file: UTF-16 LE, CR LF.
export function nativePlayerLines(build, tune) {
  return withTuneFile(tune, async (folder, path) => {
    const result = await run(join(resolve(build), 'warblet'), [tune.name],
                             {env: playerEnvironment(), cwd: folder});
    const text = result.stdout.toString('utf16le');
    const lines = text.split('\r\n');
    if (lines.at(-1) === '') lines.pop();
    return lines;
  });
}

// The player on a terminal: its lines as runs of [colour, text], the
// colour the console index its SGR sequence stands for.
export function nativePlayerColours(build, tune) {
  return withTuneFile(tune, async (folder, path) => {
    const command = `'${join(resolve(build), 'warblet')}' '${tune.name}'`;
    const result = await run('script', ['-qefc', command, '/dev/null'],
                             {env: playerEnvironment(), cwd: folder});
    return terminalRuns(result.stdout.toString('utf8'));
  });
}

// ANSI colour numbers to console indices: ANSI's bit 1 is red, console's
// blue.
const consoleIndexOfAnsi = (ansi) =>
  ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);

export function terminalRuns(output) {
  const lines = [[]];
  let colour = 7;
  // eslint-disable-next-line no-control-regex
  const pattern = /\x1b\[([0-9;]*)m|\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)|\x1b\[[0-9;]*t|\r?\n|[^\x1b\r\n]+|\r/g;
  for (const match of output.matchAll(pattern)) {
    const piece = match[0];
    if (match[1] !== undefined) {
      const codes = match[1].split(';').map(Number);
      for (const code of codes) {
        if (code >= 30 && code <= 37) colour = consoleIndexOfAnsi(code - 30);
        if (code >= 90 && code <= 97) colour = 8 | consoleIndexOfAnsi(code - 90);
      }
    } else if (piece === '\n' || piece === '\r\n') {
      lines.push([]);
    } else if (!piece.startsWith('\x1b') && piece !== '\r') {
      appendRun(lines.at(-1), colour, piece);
    }
  }
  if (lines.at(-1).length === 0) lines.pop();
  return lines;
}

export function appendRun(line, colour, text) {
  if (text === '') return;
  const last = line.at(-1);
  if (last && last[0] === colour) {
    last[1] += text;
  } else {
    line.push([colour, text]);
  }
}

// As the terminal console shows text that comes from outside.
export function caretText(text) {
  let shown = '';
  for (const character of text) {
    const code = character.codePointAt(0);
    if (code < 0x20) shown += '^' + String.fromCharCode(code + 0x40);
    else if (code === 0x7f) shown += '^?';
    else if (code >= 0x80 && code < 0xa0) {
      shown += `<U+${code.toString(16).toUpperCase().padStart(4, '0')}>`;
    } else shown += character;
  }
  return shown;
}


// warblet-convert's output and messages for a tune (OUT named `outName`).
export function nativeConvert(build, tune, outName, options = []) {
  return withTuneFile(tune, async (folder) => {
    const result = await run(join(resolve(build), 'warblet-convert'),
                             [...options, tune.name, outName], {cwd: folder});
    let output = new Uint8Array(0);
    try {
      output = new Uint8Array(readFileSync(join(folder, outName)));
    } catch (error) {
      // nothing written
    }
    const messages = result.stderr.toString('utf8').split('\n');
    if (messages.at(-1) === '') messages.pop();
    return {code: result.code, output, messages};
  });
}
