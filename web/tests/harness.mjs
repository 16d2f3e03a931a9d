// What the browser tests and the figures share: Debian's chromium started
// headless through puppeteer-core, the built page served from 127.0.0.1 on
// a free port, a few hooks put into the page before its own script runs,
// and a reader that turns the canvas back into character codes with the PC
// font.
import {execFileSync, spawnSync} from 'node:child_process';
import {existsSync, mkdtempSync, readFileSync, readdirSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {delimiter, join, resolve} from 'node:path';
import puppeteer from 'puppeteer-core';

import {serve} from '../serve.mjs';

export const width = 720;
export const height = 400;

// Two clock ticks, as the console paces the destroyer by default.
export const defaultStepMs = 2 * 65536 / 1193180 * 1000;
export const ship = [0xCD, 0xCF, 0xCD, 0xF7, 0xF7]; // ═╧═≈≈
export const chargeCodes = new Set([0xF8, 0xEC]);   // ° and ∞

// The built page as it is hosted, its files as they were built before
// that (the folder "page" beside it), and the renderer's reference images
// (tests/web_reference).
export function paths() {
  const site = resolve(process.env.HB_WEB_SITE || 'build-web/site');
  const page = join(site, '..', 'page');
  const reference = process.env.HB_WEB_REFERENCE;
  if (!existsSync(join(site, 'index.html')))
    throw new Error(`no built page in ${site} (scripts/web.sh --build-only builds it)`);
  return {site, page, reference};
}

// The native program (HB_BINARY, else the build's) run with `args`: its
// exit status and what it wrote.
export function native(...args) {
  const binary = process.env.HB_BINARY || 'build/hull-breaker';
  const result = spawnSync(binary, args, {encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe']});
  return {status: result.status, out: result.stdout, err: result.stderr};
}

// The renderer's picture of the first frame and the PC font, written by
// the reference tool into a fresh directory.
export function referenceImages(tool) {
  const directory = mkdtempSync(join(tmpdir(), 'hb-web-reference-'));
  try {
    execFileSync(tool, [directory]);
    return {
      titleFrame: new Uint8Array(readFileSync(join(directory, 'title-frame.rgba'))),
      font: new Uint8Array(readFileSync(join(directory, 'pc-font.bin'))),
    };
  } finally {
    rmSync(directory, {recursive: true, force: true});
  }
}

// One of the page's files by the name it is built with: the hosted page
// has the file's content hash in its name (NAME.HASH.EXT).
export function siteFile(site, name) {
  const dot = name.lastIndexOf('.');
  const hashed = new RegExp(`^${name.slice(0, dot).replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}` +
                            `\\.[0-9a-f]{12}\\${name.slice(dot)}$`);
  const found = readdirSync(site).filter((file) => file === name || hashed.test(file));
  if (found.length !== 1) throw new Error(`${found.length} files for ${name} in ${site}`);
  return join(site, found[0]);
}

// The page's own files in the hosted page, without the copies compressed
// for the server.
export function siteFiles(site) {
  return readdirSync(site).filter((file) => !/\.(br|gz)$/.test(file)).sort();
}

export function findChromium() {
  if (process.env.HB_CHROMIUM) return process.env.HB_CHROMIUM;
  if (existsSync('/usr/bin/chromium')) return '/usr/bin/chromium';
  for (const directory of (process.env.PATH || '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = join(directory, name);
      if (existsSync(candidate)) return candidate;
    }
  throw new Error('no chromium found (Debian package chromium; or set HB_CHROMIUM)');
}

// A browser of its own: a fresh profile, nothing that talks to the network
// on its own, and sound allowed to start without a gesture so that the
// audio path runs as after a player's first key.
export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'hb-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--autoplay-policy=no-user-gesture-required',
    `--user-data-dir=${profile}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: findChromium(),
    headless: true,
    args,
    defaultViewport: {width: 1024, height: 800},
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

export async function startServer(site) {
  const server = await serve(site, 0);
  return {server, origin: `http://127.0.0.1:${server.address().port}`};
}

// Reads a 720 x 400 RGBA picture as the PC's text screen: for each cell the
// code page 437 code whose glyph the cell's pixels show, and its colours.
// Self-contained, so that it also runs inside the page.
export function makeScreenReader(font) {
  const glyphCode = new Map();
  const glyphKey = (code) => Array.from(font.subarray(code * 16, code * 16 + 16)).join(',');
  for (let code = 0; code < 256; ++code)
    if (!glyphCode.has(glyphKey(code))) glyphCode.set(glyphKey(code), code);
  // Of codes that look alike, the lowest printable one wins.
  for (let code = 126; code >= 32; --code) glyphCode.set(glyphKey(code), code);
  const pixel = (data, x, y) => {
    const i = (y * 720 + x) * 4;
    return (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
  };
  const maskWith = (data, row, column, colour) => {
    const rows = [];
    for (let line = 0; line < 16; ++line) {
      let bits = 0;
      for (let x = 0; x < 8; ++x)
        if (pixel(data, (column - 1) * 9 + x, (row - 1) * 16 + line) === colour)
          bits |= 0x80 >> x;
      rows.push(bits);
    }
    return rows.join(',');
  };
  function cell(data, row, column) {
    const colours = new Set();
    for (let line = 0; line < 16; ++line)
      for (let x = 0; x < 9; ++x)
        colours.add(pixel(data, (column - 1) * 9 + x, (row - 1) * 16 + line));
    const [a, b] = colours;
    if (colours.size === 1) return {code: 32, foreground: a, background: a};
    for (const [fg, bg] of [[a, b], [b, a]]) {
      const code = glyphCode.get(maskWith(data, row, column, fg));
      if (code !== undefined && colours.size === 2)
        return {code, foreground: fg, background: bg};
    }
    return {code: -1, foreground: a, background: b};
  }
  // The row's codes, columns first to last.
  function codes(data, row, first = 1, last = 80) {
    const result = [];
    for (let column = first; column <= last; ++column)
      result.push(cell(data, row, column).code);
    return result;
  }
  // The row as text: printable ASCII as itself, anything else as '?'.
  function text(data, row, first = 1, last = 80) {
    return codes(data, row, first, last)
        .map((c) => (c >= 32 && c < 127 ? String.fromCharCode(c) : '?'))
        .join('');
  }
  return {cell, codes, text};
}

// Hooks put into the page before its own script: each picture the program
// puts on the page's canvas is counted (the first kept whole), the screen
// is read from the program's own 720 x 400 picture (window.__hb.picture, a
// canvas made of it when asked for), each tone it sends to the speaker is
// kept, each key-down and the page's gain nodes are kept, and a watcher may
// read the screen at every frame.
export async function instrument(page, font) {
  await page.evaluateOnNewDocument(`(() => {
    const reader = (${makeScreenReader.toString()})(new Uint8Array(${JSON.stringify(Array.from(font))}));
    const hb = window.__hb = {reader, frames: 0, firstFrame: null, firstFrameAt: 0,
                              tones: [], watch: null, keys: [], gains: []};
    const program = () => window.hullBreakerPage && window.hullBreakerPage.program();
    Object.defineProperty(hb, 'picture', {get() {
      const canvas = document.createElement('canvas');
      canvas.width = 720;
      canvas.height = 400;
      canvas.getContext('2d').putImageData(program().screenPicture(), 0, 0);
      return canvas;
    }});
    const put = CanvasRenderingContext2D.prototype.putImageData;
    CanvasRenderingContext2D.prototype.putImageData = function (...args) {
      put.apply(this, args);
      if (this.canvas.id !== 'screen') return;
      hb.frames += 1;
      if (!hb.firstFrame || hb.watch) {
        const data = program().screenPicture().data;
        if (!hb.firstFrame) {
          hb.firstFrame = data;
          hb.firstFrameAt = performance.now();
        }
        if (hb.watch) hb.watch(data, performance.now());
      }
    };
    // Each key-down, and whether the page kept it from the browser, once
    // every listener has had it.
    addEventListener('keydown', (event) => setTimeout(() => hb.keys.push({
      code: event.code, control: event.ctrlKey, repeat: event.repeat,
      prevented: event.defaultPrevented})), true);
    const createGain = BaseAudioContext.prototype.createGain;
    BaseAudioContext.prototype.createGain = function (...args) {
      const gain = createGain.apply(this, args);
      hb.gains.push(gain);
      return gain;
    };
    // The page's audio context: each change of its state, each resume asked
    // for and when it came, and what its speaker sends to the output, kept
    // by a tap beside it (each quantum that is not silent, by its first
    // frame).
    const audio = hb.audio = {context: null, states: [], resumes: [], quanta: []};
    const tapSource = 'registerProcessor("hb-tap", class extends AudioWorkletProcessor {' +
        'process(inputs) { const x = inputs[0][0];' +
        'if (x && x.some((v) => v !== 0)) this.port.postMessage({frame: currentFrame, samples: x.slice()});' +
        'return true; } });';
    const tapUrl = URL.createObjectURL(new Blob([tapSource], {type: 'text/javascript'}));
    const addModule = AudioWorklet.prototype.addModule;
    AudioWorklet.prototype.addModule = async function (...args) {
      await addModule.apply(this, args);
      await addModule.call(this, tapUrl);
    };
    const resume = AudioContext.prototype.resume;
    AudioContext.prototype.resume = function (...args) {
      const asked = {at: performance.now(), frame: Math.round(this.currentTime * this.sampleRate), done: 0};
      audio.resumes.push(asked);
      return resume.apply(this, args).then((value) => {
        asked.done = performance.now();
        return value;
      });
    };
    const WorkletNode = window.AudioWorkletNode;
    window.AudioWorkletNode = class extends WorkletNode {
      constructor(context, name, options) {
        super(context, name, options);
        if (name !== 'hull-breaker-speaker' || !(context instanceof AudioContext)) return;
        audio.context = context;
        context.addEventListener('statechange', () =>
            audio.states.push({state: context.state, at: performance.now()}));
        const tap = new WorkletNode(context, 'hb-tap');
        tap.port.onmessage = (event) => audio.quanta.push(event.data);
        this.connect(tap).connect(context.destination);
      }
    };
    const post = MessagePort.prototype.postMessage;
    MessagePort.prototype.postMessage = function (message, ...rest) {
      if (message && message.type === 'tone')
        hb.tones.push(Object.assign({sentAt: performance.now()}, message));
      return post.call(this, message, ...rest);
    };
  })();`);
}

// Everything a page asked for and said, to check afterwards.
export function watchPage(page) {
  const seen = {requests: [], errors: [], loaded: false, afterLoad: []};
  page.on('request', (request) => {
    seen.requests.push(request.url());
    if (seen.loaded) seen.afterLoad.push(request.url());
  });
  page.on('requestfailed', (request) => seen.errors.push(`request failed: ${request.url()}`));
  page.on('console', (message) => {
    if (message.type() === 'error') seen.errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => seen.errors.push(`page error: ${error.message}`));
  return seen;
}

// Open the page and wait until it has loaded everything and shown its first
// frame.
export async function openPage(page, url, seen) {
  await page.goto(url, {waitUntil: 'load'});
  await page.waitForFunction(
      () => document.body.dataset.state === 'running' && window.__hb.frames > 0,
      {timeout: 20000});
  seen.loaded = true;
}

// A new page of `browser`, watched from its first request, its frames read
// back through `font`, opened at `url`; `prepare` readies the page before
// anything of it loads (a viewport, stand-ins for the browser's parts).
export async function openWatched(browser, url, font, prepare = async () => {}) {
  const page = await browser.newPage();
  const seen = watchPage(page);
  await prepare(page);
  await instrument(page, font);
  await openPage(page, url, seen);
  return {page, seen};
}

// The screen as it stands in the program's picture.
export async function screenText(page) {
  return page.evaluate(() => {
    const data = window.__hb.picture.getContext('2d').getImageData(0, 0, 720, 400).data;
    const rows = [];
    for (let row = 1; row <= 25; ++row) rows.push(window.__hb.reader.text(data, row));
    return rows;
  });
}

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Wait until `predicate(screenRows)` holds, polling the canvas.
export async function waitForScreen(page, predicate, what, timeoutMs = 20000) {
  const start = Date.now();
  let rows = [];
  while (Date.now() - start < timeoutMs) {
    rows = await screenText(page);
    if (predicate(rows)) return rows;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}; the screen:\n${rows.join('\n')}`);
}

// Where the destroyer's left end is on row 1, or 0.
export function shipColumn(codes) {
  for (let i = 0; i + ship.length <= codes.length; ++i)
    if (ship.every((code, k) => codes[i + k] === code)) return i + 1;
  return 0;
}

export async function rowCodes(page, row) {
  return page.evaluate((r) => window.__hb.reader.codes(
      window.__hb.picture.getContext('2d').getImageData(0, 0, 720, 400).data, r), row);
}

// A charge drawn in rows 2 to 5 within two columns left of `column`, or
// from `leftmost` on where the destroyer may have sailed further since.
// `lastRow`: how far down it may have fallen by the time it is looked for.
export async function chargeNear(page, column, leftmost = column - 2, lastRow = 5) {
  for (let row = 2; row <= lastRow; ++row) {
    const codes = await rowCodes(page, row);
    for (let c = Math.max(1, leftmost); c <= column; ++c)
      if (chargeCodes.has(codes[c - 1])) return {row, column: c};
  }
  return null;
}
