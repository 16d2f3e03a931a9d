// The web page in a real browser: Debian's chromium, headless, driven by
// puppeteer-core against the built page served from 127.0.0.1. The canvas
// is read back into character codes with the PC font, so every check is on
// what a player sees.
//
//   HB_WEB_SITE=build-web/site HB_WEB_REFERENCE=build/tests/web_reference \
//     node --test --test-concurrency=1 web/tests/
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {
  chargeNear, defaultStepMs, instrument, launchBrowser, openWatched, paths, referenceImages,
  rowCodes, screenText, ship, shipColumn, siteFile, siteFiles, sleep, startServer, waitForScreen,
  watchPage,
} from './harness.mjs';

const {site, reference} = paths();
const {titleFrame, font} = referenceImages(reference);


let browser;
let origin;
let server;
before(async () => {
  ({server, origin} = await startServer(site));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

// The pass and the score at the top right.
function status(rows) {
  const numbers = rows[0].slice(69).trim().split(/\s+/).map(Number);
  return {pass: numbers[0], score: numbers[1]};
}

// Wait up to five seconds for the destroyer to stand at least `columns`
// away from `column`; where it is then, or 0.
async function shipMovedFrom(page, column, columns) {
  const start = Date.now();
  while (Date.now() - start < 5000) {
    const now = shipColumn(await rowCodes(page, 1));
    if (now > 0 && Math.abs(now - column) >= columns) return now;
    await sleep(20);
  }
  return 0;
}

async function dropAndFind(page, key) {
  const column = shipColumn(await rowCodes(page, 1));
  assert.ok(column > 0, 'the destroyer is on row 1');
  await page.keyboard.press(key);
  const start = Date.now();
  while (Date.now() - start < 1500) {
    const found = await chargeNear(page, column);
    if (found) return {column, found};
    await sleep(20);
  }
  return {column, found: null};
}

describe('the page at the default pace', () => {
  let page;
  let seen;
  before(async () => {
    ({page, seen} = await openWatched(browser, `${origin}/`, font));
  });
  after(async () => page?.close());

  test('the first frame is the title screen as the renderer draws it', async () => {
    const first = await page.evaluate(() => Array.from(window.__hb.firstFrame));
    assert.equal(first.length, titleFrame.length);
    const wrong = [];
    for (let row = 1; row <= 25; ++row)
      for (let column = 1; column <= 80; ++column) {
        let same = true;
        for (let y = 0; y < 16 && same; ++y)
          for (let x = 0; x < 9 && same; ++x) {
            const i = (((row - 1) * 16 + y) * 720 + (column - 1) * 9 + x) * 4;
            for (let k = 0; k < 4; ++k) same &&= first[i + k] === titleFrame[i + k];
          }
        if (!same) wrong.push(`${row},${column}`);
      }
    assert.deepEqual(wrong.slice(0, 10), [], `${wrong.length} cells differ`);
    const rows = await page.evaluate(() => Array.from(
        {length: 25}, (_, i) => window.__hb.reader.text(window.__hb.firstFrame, i + 1)));
    assert.ok(rows.some((r) => r.includes('RELEASE')), rows.join('\n'));
  });

  test('the screen fills the page at 4:3, sharp and centred on the border colour', async () => {
    for (const [viewWidth, viewHeight] of [[1024, 800], [700, 1000], [1600, 500]]) {
      await page.setViewport({width: viewWidth, height: viewHeight});
      await sleep(100);
      const box = await page.evaluate(() => {
        const canvas = document.getElementById('screen');
        const rect = (e) => {
          const r = e.getBoundingClientRect();
          return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
        };
        return {screen: rect(canvas), stage: rect(canvas.parentElement),
                rendering: getComputedStyle(canvas).imageRendering,
                surround: document.body.style.backgroundColor};
      });
      const {screen, stage} = box;
      const size = `${viewWidth} x ${viewHeight}: ${JSON.stringify(box)}`;
      const w = screen.right - screen.left;
      const h = screen.bottom - screen.top;
      assert.ok(Math.abs(w * 3 / 4 - h) <= 1, `not 4:3 at ${size}`);
      assert.ok(w >= stage.right - stage.left - 1 || h >= stage.bottom - stage.top - 1,
                `does not fill the page at ${size}`);
      assert.ok(Math.abs((screen.left - stage.left) - (stage.right - screen.right)) <= 1 &&
                Math.abs((screen.top - stage.top) - (stage.bottom - screen.bottom)) <= 1,
                `not centred at ${size}`);
      assert.equal(box.rendering, 'pixelated');
      assert.equal(box.surround, 'rgb(0, 0, 0)', 'the program\'s border colour, black');
    }
    await page.setViewport({width: 1024, height: 800});
  });

  test('the sound line shows until the first key, and the first key starts the sound', async () => {
    const hint = () => page.$eval('#sound-hint', (e) => (e.hidden ? '' : e.textContent));
    assert.equal(await hint(), 'click or press a key for sound');
    assert.equal(await page.evaluate(() => window.__hb.gains.length), 0, 'no sound before a key');
    await page.keyboard.press('Space');
    await page.waitForFunction(() => document.getElementById('sound-hint').hidden &&
                               window.__hb.gains.length === 1, {timeout: 5000});
  });

  test('a key and "n" start a game', async () => {
    // The key was the one that started the sound.
    await waitForScreen(page, (rows) => rows.some((r) => /instructions/i.test(r)),
                        'the instructions question');
    await page.keyboard.press('n');
    await page.waitForFunction(() => {
      const data = window.__hb.picture.getContext('2d').getImageData(0, 0, 720, 16).data;
      return window.__hb.reader.codes(data, 1).includes(0xCF);
    }, {timeout: 10000});
    const rows = await screenText(page);
    assert.deepEqual(status(rows), {pass: 1, score: 0}, rows[0]);
  });

  test('Mute silences the speaker and unmutes it again', async () => {
    const state = () => page.evaluate(() => ({
      gain: window.__hb.gains[0].gain.value,
      pressed: document.getElementById('mute').getAttribute('aria-pressed'),
    }));
    assert.deepEqual(await state(), {gain: 1, pressed: 'false'});
    await page.click('#mute');
    assert.deepEqual(await state(), {gain: 0, pressed: 'true'});
    await page.click('#mute');
    assert.deepEqual(await state(), {gain: 1, pressed: 'false'});
  });

  test('full screen by the button and by F11, and back', async () => {
    const full = () => page.evaluate(() => document.fullscreenElement !== null);
    await page.click('#full-screen');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 5000});
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 5000});
    assert.equal(await full(), false);
  });

  test('the destroyer moves one column per step at the default pace', async () => {
    const steps = await page.evaluate((shipCodes) => new Promise((done) => {
      const seenSteps = [];
      const hb = window.__hb;
      hb.watch = (data, at) => {
        const codes = hb.reader.codes(data, 1);
        let column = 0;
        for (let i = 0; i + shipCodes.length <= 80 && !column; ++i)
          if (shipCodes.every((c, k) => codes[i + k] === c)) column = i + 1;
        const last = seenSteps[seenSteps.length - 1];
        if (column && (!last || last.column !== column)) seenSteps.push({column, at});
        if (seenSteps.length > 41) {
          hb.watch = null;
          done(seenSteps);
        }
      };
    }), ship);
    // From the first change seen to the last: whole steps only.
    const moves = steps.slice(1);
    for (let i = 1; i < moves.length; ++i)
      assert.equal(moves[i].column, moves[i - 1].column - 1, 'one column left per step');
    const elapsed = moves[moves.length - 1].at - moves[0].at;
    const ratio = elapsed / ((moves.length - 1) * defaultStepMs);
    test.diagnostic?.(`step ratio ${ratio.toFixed(4)}`);
    assert.ok(Math.abs(ratio - 1) <= 0.02, `steps take ${ratio.toFixed(4)} of the pace`);
  });

  test('Down drops a charge under the destroyer', async () => {
    const {column, found} = await dropAndFind(page, 'ArrowDown');
    assert.ok(found, `no charge under column ${column}`);
  });

  test('the keypad\'s 2 drops a charge too', async () => {
    await sleep(8 * defaultStepMs); // the first charge sinks out of the way
    const {column, found} = await dropAndFind(page, 'Numpad2');
    assert.ok(found, `no charge under column ${column}`);
  });

  test('each automatic repeat of a held Down drops another charge', async () => {
    const first = shipColumn(await rowCodes(page, 1));
    await page.keyboard.down('ArrowDown');
    // The destroyer sails on, away from that charge (a hit may hold it a
    // while, a new pass may start it again at the right).
    const column = await shipMovedFrom(page, first, 3);
    assert.ok(column > 0, `the destroyer stayed at ${first}`);
    await page.keyboard.down('ArrowDown'); // the key repeats
    const start = Date.now();
    let found = null;
    while (!found && Date.now() - start < 3000) {
      // On a loaded machine the destroyer may sail on a column or more
      // before the repeat is taken, and the charge fall a few rows before
      // it is looked for: it is looked for where it may be by then (the
      // first charge is columns to the right, where the destroyer was).
      const now = shipColumn(await rowCodes(page, 1));
      found = await chargeNear(page, column, (now > 0 ? Math.min(now, column) : column) - 2,
                               12);
      if (!found) await sleep(20);
    }
    await page.keyboard.up('ArrowDown');
    assert.ok(found, `no charge under column ${column} after the repeat`);
    const repeats = await page.evaluate(() => window.__hb.keys.filter((k) => k.repeat).length);
    assert.ok(repeats >= 1, 'the page saw the repeat as such');
  });

  for (const [name, press] of [
    ['Pause', (p) => p.keyboard.press('Pause')],
    ['Ctrl+S', async (p) => {
      await p.keyboard.down('Control');
      await p.keyboard.press('s');
      await p.keyboard.up('Control');
    }],
  ]) {
    test(`${name} pauses with the mark on the bottom row, and the next key goes on`, async () => {
      await press(page);
      await waitForScreen(page, (rows) => rows[24].includes(' PAUSED '), 'the pause mark');
      const held = shipColumn(await rowCodes(page, 1));
      await sleep(5 * defaultStepMs);
      assert.equal(shipColumn(await rowCodes(page, 1)), held, 'the destroyer stands still');
      await page.keyboard.press('x');
      await waitForScreen(page, (rows) => !rows[24].includes('PAUSED'), 'the mark to go');
      assert.ok(await shipMovedFrom(page, held, 1) > 0, 'the destroyer moves on');
    });
  }

  test('the keys the game takes are kept from the browser, and the page does not scroll', async () => {
    const keys = await page.evaluate(() => window.__hb.keys);
    for (const code of ['Space', 'KeyN', 'ArrowDown', 'Numpad2', 'Pause', 'KeyS', 'KeyX', 'F11']) {
      const seen = keys.filter((k) => k.code === code);
      assert.ok(seen.length > 0, `${code} was pressed`);
      assert.ok(seen.every((k) => k.prevented), `${code} reached the browser`);
    }
    assert.deepEqual(await page.evaluate(() => [scrollX, scrollY]), [0, 0]);
  });

  test('the browser\'s own commands stay the browser\'s', async () => {
    const before = await page.evaluate(() => window.__hb.keys.length);
    await page.keyboard.press('F12');
    await page.keyboard.down('Control');
    await page.keyboard.press('d');
    await page.keyboard.up('Control');
    await page.keyboard.down('Meta');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.up('Meta');
    await page.waitForFunction((n) => window.__hb.keys.length >= n + 5, {timeout: 5000}, before);
    const keys = await page.evaluate((n) => window.__hb.keys.slice(n), before);
    for (const code of ['F12', 'KeyD', 'ArrowDown']) {
      const seen = keys.filter((k) => k.code === code);
      assert.ok(seen.length === 1 && !seen[0].prevented, `${code}: ${JSON.stringify(seen)}`);
    }
  });

  test('Ctrl+C twice ends the program at once, and the page says so', async () => {
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 5000});
    const said = await page.$eval('#ended', (e) => (e.hidden ? '' : e.textContent));
    assert.match(said, /HULL BREAKER has ended: \*Break\*/);
  });

  test('no request after the page has loaded, and no error', () => {
    assert.deepEqual(seen.afterLoad, []);
    assert.deepEqual(seen.errors, []);
  });
});

describe('the page\'s address', () => {
  // What the page says for an address, once it has either started the
  // program or refused; and how many frames the program drew.
  async function open(search) {
    const page = await browser.newPage();
    try {
      const seen = watchPage(page);
      await instrument(page, font);
      await page.goto(`${origin}/${search}`, {waitUntil: 'load'});
      await page.waitForFunction(() => document.body.dataset.state !== 'loading' &&
                                       (document.body.dataset.state !== 'running' ||
                                        window.__hb.frames > 0), {timeout: 20000});
      return await page.evaluate((errors) => ({
        state: document.body.dataset.state,
        said: document.getElementById('ended').hidden ? '' :
            document.getElementById('ended-text').textContent,
        frames: window.__hb.frames,
        again: document.getElementById('again').getClientRects().length > 0,
        errors,
      }), seen.errors);
    } finally {
      await page.close();
    }
  }

  test('a parameter the page does not know, or a value not of its form, is refused before the program starts', async () => {
    for (const [search, fault] of [
      ['?pace=20%0A--mono', /"pace" takes milliseconds, a whole number from 10 to 1000, not "20\\n--mono"/],
      ['?pace=20%20--mute', /"pace" takes milliseconds, a whole number from 10 to 1000, not "20 --mute"/],
      ['?pace=', /"pace" takes milliseconds, a whole number from 10 to 1000, not ""/],
      ['?pace=-20', /"pace" takes milliseconds, a whole number from 10 to 1000, not "-20"/],
      ['?pace=20&pace=30', /gives "pace" twice/],
      ['?mono', /asks for "mono", which the page does not know \(it knows pace, challenge, daily\)/],
      ['?challenge=3fa2c', /"challenge" takes a challenge code, six hexadecimal digits, not "3fa2c"/],
      ['?challenge=3fa2c1%0A--mute', /"challenge" takes a challenge code/],
      ['?daily=1', /"daily" takes no value, not "1"/],
      ['?challenge=3fa2c1&daily', /gives both "challenge" and "daily"/],
      ['?--mute=1', /asks for "--mute", which the page does not know/],
    ]) {
      const seen = await open(search);
      assert.equal(seen.state, 'failed', search);
      assert.match(seen.said, /^HULL BREAKER could not start: /, search);
      assert.match(seen.said, fault, search);
      assert.equal(seen.frames, 0, `${search}: the program drew`);
      assert.deepEqual(seen.errors, [], search);
    }
  });

  test('a whole number outside the pace\'s range is refused as the others are; its ends start the program', async () => {
    for (const value of ['5', '9', '1001', '99999999999999999999']) {
      const search = `?pace=${value}`;
      const seen = await open(search);
      assert.equal(seen.state, 'failed', search);
      assert.equal(seen.again, false, `${search}: a button to start the same address again`);
      assert.equal(seen.said, 'HULL BREAKER could not start: the address\'s "pace" takes ' +
                   `milliseconds, a whole number from 10 to 1000, not "${value}".`, search);
      assert.equal(seen.frames, 0, `${search}: the program drew`);
      assert.deepEqual(seen.errors, [], search);
    }
    for (const search of ['?pace=10', '?pace=1000']) {
      const seen = await open(search);
      assert.equal(seen.state, 'running', search);
      assert.ok(seen.frames > 0, `${search}: the program drew nothing`);
      assert.deepEqual(seen.errors, [], search);
    }
  });
});

// A challenge's game in the page: its code in the bar, in the run's replay,
// and the same game as the program plays for that code.
describe('a challenge in the page', () => {
  test('?challenge= plays the code\'s game: shown in the bar, kept in the replay, checked natively', async () => {
    const {page} = await openWatched(browser, `${origin}/?challenge=3FA2C1`, font);
    try {
      await page.waitForFunction(() => !document.getElementById('challenge').hidden,
                                 {timeout: 20000});
      const shown = await page.$eval('#challenge', (e) => {
        const box = e.getBoundingClientRect();
        return {text: e.textContent, height: box.height};
      });
      assert.equal(shown.text, 'challenge 3fa2c1');
      assert.ok(shown.height > 0, 'the code takes no room in the bar');
      await page.keyboard.press('KeyX');
      await waitForScreen(page, (rows) => rows.some((r) => /instructions/i.test(r)), 'the question');
      await page.keyboard.press('KeyN');
      await waitForScreen(page, (rows) => /^\s*\d+\s+\d+\s*$/.test(rows[0].slice(69)), 'play');
      await page.keyboard.press('ArrowDown');
      await sleep(1500);
      const text = await page.evaluate(() => window.hullBreakerPage.replayText());
      assert.match(text, /^hull-breaker replay 3\n(.*\n){2}seed none *\nchallenge 3fa2c1\n/, text);
      const dir = mkdtempSync(join(tmpdir(), 'hb-challenge-'));
      try {
        writeFileSync(join(dir, 'c.replay'), text);
        const check = spawnSync(process.env.HB_BINARY, ['--replay', join(dir, 'c.replay'), '--check'],
                                {encoding: 'utf8'});
        assert.equal(check.status, 0, check.stderr + text);
      } finally {
        rmSync(dir, {recursive: true, force: true});
      }
    } finally {
      await page.close();
    }
  });

  test('"Today\'s game" is a link to the day\'s address, by keyboard too', async () => {
    const {page} = await openWatched(browser, `${origin}/`, font);
    try {
      const link = await page.$eval('#todays-game', (e) => ({href: e.getAttribute('href'),
                                                              text: e.textContent}));
      assert.deepEqual(link, {href: '?daily', text: 'Today\'s game'});
      await page.focus('#todays-game');
      await Promise.all([page.waitForNavigation(), page.keyboard.press('Enter')]);
      await page.waitForFunction(() => !document.getElementById('challenge').hidden,
                                 {timeout: 20000});
      // The README's rule for the day's code, worked out here apart from
      // the program: FNV-1a over the UTC date, the top byte folded on.
      let hash = 2166136261;
      for (const ch of new Date().toISOString().slice(0, 10))
        hash = Math.imul(hash ^ ch.charCodeAt(0), 16777619) >>> 0;
      const code = ((hash >>> 24) ^ (hash & 0xffffff)).toString(16).padStart(6, '0');
      assert.equal(await page.$eval('#challenge', (e) => e.textContent), `challenge ${code}`);
    } finally {
      await page.close();
    }
  });
});

// The page as the screen shows it (a screenshot, in the screen's own
// pixels), read at the cells of the program's picture: for every vertical
// stroke of a glyph (a run of lit pixels on three lines of the glyph, with
// unlit pixels either side), its width on the screen, in the screen's
// pixels, as the share of the foreground colour summed across it, and how
// many pixels of each of its two edges are blended.
async function strokesOnScreen(page, font) {
  const shot = await page.screenshot({encoding: 'base64'});
  return page.evaluate(async (png, fontBytes) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const screen = context.getImageData(0, 0, bitmap.width, bitmap.height);
    const rect = document.getElementById('screen').getBoundingClientRect();
    const left = rect.left * devicePixelRatio;
    const top = rect.top * devicePixelRatio;
    const sx = rect.width * devicePixelRatio / 720;
    const sy = rect.height * devicePixelRatio / 400;
    const hb = window.__hb;
    const picture = hb.picture.getContext('2d').getImageData(0, 0, 720, 400).data;
    const rgb = (c) => [(c >> 16) & 255, (c >> 8) & 255, c & 255];
    const lit = (code, line, x) => x >= 0 && x < 8 && ((fontBytes[code * 16 + line] >> (7 - x)) & 1) === 1;
    const strokes = [];
    for (let row = 1; row <= 25; ++row)
      for (let column = 1; column <= 80; ++column) {
        const cell = hb.reader.cell(picture, row, column);
        if (cell.code < 0 || cell.foreground === cell.background) continue;
        const fg = rgb(cell.foreground);
        const bg = rgb(cell.background);
        const span = fg.reduce((sum, v, k) => sum + (v - bg[k]) ** 2, 0);
        const share = (x, y) => {
          const i = (y * screen.width + x) * 4;
          const p = [screen.data[i], screen.data[i + 1], screen.data[i + 2]];
          const s = p.reduce((sum, v, k) => sum + (v - bg[k]) * (fg[k] - bg[k]), 0) / span;
          return Math.min(1, Math.max(0, s));
        };
        for (let line = 1; line < 15; ++line)
          for (let x0 = 1; x0 <= 6; ++x0) {
            let x1 = x0;
            while (x1 + 1 <= 6 && lit(cell.code, line, x1 + 1)) ++x1;
            const same = (l) => !lit(cell.code, l, x0 - 1) && !lit(cell.code, l, x1 + 1) &&
                Array.from({length: x1 - x0 + 1}, (_, k) => lit(cell.code, l, x0 + k)).every(Boolean);
            if (!lit(cell.code, line, x0) || lit(cell.code, line, x0 - 1) || lit(cell.code, line, x1 + 1) ||
                !same(line - 1) || !same(line) || !same(line + 1)) {
              x0 = x1;
              continue;
            }
            const px = (column - 1) * 9;
            const y = Math.floor(top + ((row - 1) * 16 + line + 0.5) * sy);
            // The screen's pixels whose centres lie within half a pixel of
            // the stroke, where nothing but the stroke blends in.
            const from = Math.ceil(left + (px + x0 - 0.5) * sx - 0.5);
            const to = Math.ceil(left + (px + x1 + 1.5) * sx - 0.5);
            let width = 0;
            const blended = [0, 0]; // left and right of the stroke's middle
            const middle = left + (px + (x0 + x1 + 1) / 2) * sx;
            for (let x = from; x < to; ++x) {
              const s = share(x, y);
              width += s;
              if (s > 0.05 && s < 0.95) blended[x + 0.5 < middle ? 0 : 1] += 1;
            }
            strokes.push({code: cell.code, row, column, pixels: x1 - x0 + 1, width, blended});
            x0 = x1;
          }
      }
    return {strokes, scale: sx};
  }, shot, Array.from(font));
}

describe('the screen at several sizes', () => {
  let page;
  let seen;
  before(async () => {
    ({page, seen} = await openWatched(browser, `${origin}/`, font));
    // The instructions: a still screen full of letters.
    await page.keyboard.press('Space');
    await waitForScreen(page, (rows) => rows.some((r) => /instructions/i.test(r)),
                        'the instructions question');
    await page.keyboard.press('y');
    await waitForScreen(page, (rows) => rows.some((r) => r.includes('INSTRUCTIONS')),
                        'the instructions');
  });
  after(async () => page?.close());

  for (const [viewWidth, viewHeight, ratio] of [[1366, 768, 1], [1920, 1200, 1], [800, 600, 1.5]]) {
    test(`at ${viewWidth} x ${viewHeight}, ${ratio} screen pixels a pixel, every vertical stroke of a glyph has one width`, async () => {
      await page.setViewport({width: viewWidth, height: viewHeight, deviceScaleFactor: ratio});
      // Laid out again, and the canvas as large as it is shown.
      await page.waitForFunction(() => {
        const canvas = document.getElementById('screen');
        const box = canvas.getBoundingClientRect();
        const stage = canvas.parentElement.getBoundingClientRect();
        return Math.abs(box.width - Math.min(stage.width, stage.height * 4 / 3)) <= 1 &&
               canvas.width === Math.round(box.width * devicePixelRatio);
      }, {timeout: 5000});
      await sleep(200);
      const {strokes, scale} = await strokesOnScreen(page, font);
      const byPixels = new Map();
      for (const stroke of strokes) {
        if (!byPixels.has(stroke.pixels)) byPixels.set(stroke.pixels, []);
        byPixels.get(stroke.pixels).push(stroke);
      }
      assert.ok(byPixels.size > 0 && strokes.length > 100, `${strokes.length} strokes found`);
      for (const [pixels, group] of byPixels) {
        const widths = group.map((s) => s.width);
        const widest = group.reduce((a, b) => (b.width > a.width ? b : a));
        const narrowest = group.reduce((a, b) => (b.width < a.width ? b : a));
        const what = `strokes ${pixels} pixels wide (${group.length}, scale ${scale.toFixed(3)}): ` +
            `${JSON.stringify(narrowest)} against ${JSON.stringify(widest)}`;
        assert.ok(Math.max(...widths) - Math.min(...widths) <= 0.5, what);
        assert.ok(Math.abs(widths.reduce((a, b) => a + b) / widths.length - pixels * scale) <= 0.5,
                  `not ${(pixels * scale).toFixed(2)} screen pixels wide: ${what}`);
        // Sharp: an edge blends over at most two of the screen's pixels.
        const blurred = group.find((s) => s.blended[0] > 2 || s.blended[1] > 2);
        assert.equal(blurred, undefined, `a blurred edge: ${JSON.stringify(blurred)}`);
      }
    });
  }

  test('no error', () => {
    assert.deepEqual(seen.errors, []);
  });
});

describe('a whole game, fast', () => {
  let page;
  let seen;
  before(async () => {
    ({page, seen} = await openWatched(browser, `${origin}/?pace=20`, font));
    await page.keyboard.press('Space');
    await waitForScreen(page, (rows) => rows.some((r) => /instructions/i.test(r)),
                        'the instructions question');
    await page.keyboard.press('n');
    await waitForScreen(page, (rows) => rows[0].includes('1') && !Number.isNaN(status(rows).score),
                        'the play field');
  });
  after(async () => page?.close());

  let hitTones = [];
  test('a hit scores and sounds six tones', async () => {
    let rows = [];
    const start = Date.now();
    while (Date.now() - start < 60000) {
      await page.keyboard.press('ArrowDown');
      rows = await screenText(page);
      if (status(rows).score > 0 || rows.some((r) => r.includes('PLAY AGAIN'))) break;
      await sleep(30);
    }
    assert.ok(status(rows).score > 0, `no hit scored:\n${rows.join('\n')}`);
    await page.waitForFunction(() => window.__hb.tones.length >= 6, {timeout: 10000});
    hitTones = await page.evaluate(() => window.__hb.tones.slice(0, 6));
    assert.equal(hitTones.length, 6);
  });

  test('the speaker renders the six hit tones at the timer\'s pitch, for their ticks, with no gap', async () => {
    assert.equal(hitTones.length, 6, 'the hit was heard');
    const worklet = readFileSync(siteFile(site, 'speaker-worklet.js'), 'utf8');
    const speaker = readFileSync(siteFile(site, 'speaker.wasm')).toString('base64');
    const rate = 48000;
    const samples = await page.evaluate(async (source, wasm, tones, sampleRate) => {
      const bytes = Uint8Array.from(atob(wasm), (c) => c.charCodeAt(0)).buffer;
      const url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
      const context = new OfflineAudioContext(1, 2 * sampleRate, sampleRate);
      await context.audioWorklet.addModule(url);
      const node = new AudioWorkletNode(context, 'hull-breaker-speaker', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1],
        processorOptions: {speaker: bytes},
      });
      node.connect(context.destination);
      const synced = new Promise((done) => {
        node.port.onmessage = (event) => event.data.type === 'synced' && done();
      });
      context.suspend(128 / sampleRate).then(async () => {
        for (const tone of tones)
          node.port.postMessage({type: 'tone', start: tone.start, end: tone.end,
                                 frequency: tone.frequency});
        node.port.postMessage({type: 'sync', id: 1});
        await synced;
        context.resume();
      });
      const rendered = await context.startRendering();
      return Array.from(rendered.getChannelData(0));
    }, worklet, speaker, hitTones, rate);
    assertHitSound(samples, rate);
  });

  test('the audio thread rests while no tone is left, and the hit wakes it on time, whole and with no gap', async () => {
    assert.equal(hitTones.length, 6, 'the hit was heard');
    const first = hitTones[0];
    // The context asked to resume for the hit, and had rested before it.
    const {states, resume, rate} = await page.evaluate((sentAt) => {
      const audio = window.__hb.audio;
      return {
        states: audio.states,
        resume: audio.resumes.filter((r) => r.at <= sentAt).pop(),
        rate: audio.context.sampleRate,
      };
    }, first.sentAt);
    assert.ok(resume, 'the first tone resumed the context');
    assert.ok(states.some((s) => s.state === 'suspended' && s.at <= resume.at),
              `no rest before the hit: ${JSON.stringify(states)}`);
    // At rest again once the hit has sounded.
    await page.waitForFunction((at) => window.__hb.audio.states.some(
        (s) => s.state === 'suspended' && s.at > at), {timeout: 10000}, resume.at);
    // What reached the output from the resume on, until the next resume.
    const samples = await page.evaluate((from) => {
      const audio = window.__hb.audio;
      const next = audio.resumes.find((r) => r.frame > from);
      const quanta = audio.quanta.filter((q) => q.frame >= from && (!next || q.frame < next.frame));
      const last = quanta[quanta.length - 1];
      const x = new Array(last.frame + last.samples.length - from).fill(0);
      for (const q of quanta) q.samples.forEach((v, i) => { x[q.frame - from + i] = v; });
      return x;
    }, resume.frame);
    assertHitSound(samples, rate);
    // Soon: the resume and the rendering up to the first tone take about
    // what a tone takes from a running context, its message's margin (here
    // 40 to 45 ms in all, against 57 to 63 ms when the tone is not told how
    // late it came); a tenth of a second is allowed for a loaded machine.
    const onset = samples.findIndex((v) => v !== 0);
    const tookMs = resume.done - resume.at + onset / rate * 1000;
    assert.ok(tookMs <= 100, `the first tone came ${tookMs.toFixed(1)} ms after it was handed over ` +
              `(the resume took ${(resume.done - resume.at).toFixed(1)} ms)`);
  });

  let ended = null; // the game's score and last pass, as its end line showed them
  test('the end line comes after the fourth pass, and "n" ends the program', async () => {
    let lastPass = 0;
    const rows = await waitForScreen(page, (r) => {
      const s = status(r);
      if (s.pass > lastPass) lastPass = s.pass;
      return r.some((line) => line.includes('PLAY AGAIN'));
    }, 'the end line', 90000);
    assert.ok(lastPass >= 4, `the game ended in pass ${lastPass}`);
    assert.match(rows.join('\n'), /score= *\d+ +high score= *\d+ +PLAY AGAIN \[y\/n\]/);
    ended = {score: Number(/score= *(\d+)/.exec(rows[0])[1]), passes: status(rows).pass};
    await page.keyboard.press('n');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 10000});
    const said = await page.$eval('#ended', (e) => (e.hidden ? '' : e.textContent));
    assert.match(said, /HULL BREAKER has ended/);
    assert.match(said, /Start again/);
  });

  test('"Start again" shows the title again', async () => {
    const framesBefore = await page.evaluate(() => window.__hb.frames);
    await page.click('#again');
    await page.waitForFunction((n) => window.__hb.frames > n &&
                                      document.body.dataset.state === 'running',
                               {timeout: 10000}, framesBefore);
    const rows = await waitForScreen(page, (r) => r.some((line) => line.includes('RELEASE')),
                                     'the title');
    assert.ok(rows.length === 25);
  });

  test('Ctrl+Break twice ends the new run, and the page says so', async () => {
    await page.keyboard.down('Control');
    await page.keyboard.press('Pause');
    await page.keyboard.press('Pause');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 5000});
    const said = await page.$eval('#ended', (e) => (e.hidden ? '' : e.textContent));
    assert.match(said, /HULL BREAKER has ended: \*Break\*/);
  });

  test('after a whole game nothing is stored but the page\'s own files in one cache and that game in the best scores, no request after the page has loaded, and no error', async () => {
    const stored = await page.evaluate(async () => {
      await navigator.serviceWorker.ready;
      const names = await caches.keys();
      const files = [];
      for (const name of names)
        for (const request of await (await caches.open(name)).keys()) {
          const response = await caches.match(request);
          files.push({url: request.url, bytes: (await response.arrayBuffer()).byteLength});
        }
      // Every record of every store of every database.
      const databases = [];
      for (const {name} of await indexedDB.databases()) {
        const database = await new Promise((done, fail) => {
          const request = indexedDB.open(name);
          request.onsuccess = () => done(request.result);
          request.onerror = () => fail(request.error);
        });
        const stores = {};
        for (const store of database.objectStoreNames)
          stores[store] = await new Promise((done) => {
            const request = database.transaction(store).objectStore(store).getAll();
            request.onsuccess = () => done(request.result.map((record) => ({
              kind: record.kind,
              entries: record.entries.map((e) => ({score: e.score, passes: e.passes})),
            })));
          });
        database.close();
        databases.push({name, stores});
      }
      return {local: localStorage.length, session: sessionStorage.length,
              cookies: document.cookie, databases, caches: names, files};
    });
    assert.ok(ended, 'the game came to its end line');
    assert.deepEqual({...stored, caches: stored.caches.length, files: []},
                     {local: 0, session: 0, cookies: '', caches: 1, files: [], databases: [
                       {name: 'hull-breaker', stores: {'best-scores': [
                         {kind: 'pace 20000000ns', entries: [ended]}]}}]});
    assert.match(stored.caches[0], /^hull-breaker /);
    // Every file of the page but the service worker, each whole, and
    // nothing else; the page by its folder's address.
    const expected = siteFiles(site).filter((file) => file !== 'service-worker.js')
        .map((file) => ({url: `${origin}/${file === 'index.html' ? '' : file}`,
                         bytes: statSync(join(site, file)).size}));
    const byUrl = (a, b) => a.url.localeCompare(b.url);
    assert.deepEqual(stored.files.sort(byUrl), expected.sort(byUrl));
    assert.deepEqual(seen.afterLoad, []);
    assert.deepEqual(seen.errors, []);
  });
});

// The six tones of a hit, each at the timer's pitch for its ticks, with no
// gap between them.
function assertHitSound(samples, rate) {
  const measured = measureTones(samples, rate);
  const hit = [[37, 3], [70, 4], [150, 7], [267, 5], [100, 3], [37, 5]];
  assert.equal(measured.tones.length, 6, JSON.stringify(measured));
  const tick = 65536 / 1193180 * rate; // samples
  hit.forEach(([frequency, ticks], i) => {
    const pitch = 1193180 / Math.floor(1193180 / frequency);
    const tone = measured.tones[i];
    assert.ok(Math.abs(tone.frequency - pitch) <= 0.005 * pitch,
              `tone ${i}: ${tone.frequency.toFixed(2)} Hz, not ${pitch.toFixed(2)}`);
    const half = rate / (2 * pitch);
    assert.ok(Math.abs(tone.length - ticks * tick) <= half,
              `tone ${i}: ${tone.length.toFixed(0)} samples, not ${(ticks * tick).toFixed(0)}`);
  });
  assert.ok(measured.longestQuiet <= rate / 1000, `a gap of ${measured.longestQuiet} samples`);
}

// Tones told apart by their zero crossings: each run of crossings at one
// spacing is a tone; it starts high, so its first falling crossing is half a
// period after its start.
function measureTones(x, rate) {
  const level = 0.316;
  let first = x.findIndex((v) => Math.abs(v) > level / 8);
  let last = x.length - 1;
  while (last > first && Math.abs(x[last]) <= level / 2) --last;
  const crossings = [];
  for (let k = first + 1; k <= last; ++k) {
    if ((x[k - 1] < 0 && x[k] >= 0) || (x[k - 1] > 0 && x[k] <= 0))
      crossings.push({at: k - 1 + x[k - 1] / (x[k - 1] - x[k]), rising: x[k] > x[k - 1]});
  }
  const runs = [];
  let run = null;
  for (let k = 1; k < crossings.length; ++k) {
    const spacing = crossings[k].at - crossings[k - 1].at;
    if (run && Math.abs(spacing - run.spacing) <= 0.03 * run.spacing) {
      run.last = k;
      run.spacing = (crossings[k].at - crossings[run.first].at) / (k - run.first);
    } else {
      run = {first: k - 1, last: k, spacing};
      runs.push(run);
    }
  }
  const tones = runs.filter((r) => r.last - r.first >= 2).map((r) => {
    let falling = r.first;
    while (crossings[falling].rising) ++falling;
    return {start: crossings[falling].at - r.spacing, frequency: rate / (2 * r.spacing)};
  });
  tones.forEach((tone, i) => {
    tone.length = (i + 1 < tones.length ? tones[i + 1].start : last) - tone.start;
  });
  let quiet = 0;
  let longestQuiet = 0;
  for (let k = first; k < last; ++k) {
    quiet = Math.abs(x[k]) < level / 4 ? quiet + 1 : 0;
    longestQuiet = Math.max(longestQuiet, quiet);
  }
  return {tones, longestQuiet};
}
