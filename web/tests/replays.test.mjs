// Replays in the page, against the native program: the kept replays check
// inside the page as they do natively (every checkpoint's digest equal); a
// game played in the page, saved by its button, checks natively; its link,
// made with the browser's CompressionStream, plays in another page and
// checks natively; a damaged file or link gets the terminal's one line.
//
//   HB_BINARY=build/hull-breaker HB_WEB_SITE=build-web/site \
//     HB_WEB_REFERENCE=build/tests/web_reference node --test web/tests/
import assert from 'node:assert/strict';
import {mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, describe, test} from 'node:test';

import {
  instrument, launchBrowser, native, openPage, openWatched, paths, referenceImages, sleep,
  startServer, waitForScreen, watchPage,
} from './harness.mjs';

const {site, reference} = paths();
const {font} = referenceImages(reference);
const keptDir = fileURLToPath(new URL('../../tests/data/replays/', import.meta.url));
const kept = readdirSync(keptDir).filter((name) => name.endsWith('.replay')).sort();

let browser;
let origin;
let server;
let work;
before(async () => {
  ({server, origin} = await startServer(site));
  browser = await launchBrowser();
  work = mkdtempSync(join(tmpdir(), 'hb-web-replays-'));
});
after(async () => {
  await browser?.close();
  server?.close();
  if (work) rmSync(work, {recursive: true, force: true});
});

async function newPage(url = `${origin}/`) {
  return openWatched(browser, url, font);
}

const note = (page) => page.$eval('#replay-note', (e) => e.textContent);

describe('replays in the page', () => {
  let page;
  let seen;
  before(async () => ({page, seen} = await newPage()));
  after(async () => page?.close());

  test('every kept replay checks in the page as it does natively', async () => {
    for (const name of kept) {
      const text = readFileSync(join(keptDir, name), 'utf8');
      const inPage = await page.evaluate((t) => window.hullBreakerPage.check(t), text);
      const natively = native('--replay', join(keptDir, name), '--check');
      assert.equal(natively.status, 0, natively.err);
      assert.deepEqual(inPage, {status: 0, lines: natively.out.trim().split('\n')}, name);
    }
    // A changed screen digest parts in the page too.
    const text = readFileSync(join(keptDir, kept[0]), 'utf8')
        .replace(/ screen ([0-9a-f])/, (_, d) => ` screen ${d === '0' ? '1' : '0'}`);
    const changed = await page.evaluate((t) => window.hullBreakerPage.check(t), text);
    assert.equal(changed.status, 1, JSON.stringify(changed));
  });

  let saved = '';
  test('a game played in the page, saved by "Save replay", checks natively', async () => {
    const client = await page.createCDPSession();
    await client.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: work});
    await page.keyboard.press('KeyX');
    await waitForScreen(page, (rows) => rows.some((r) => /instructions/i.test(r)), 'the question');
    await page.keyboard.press('KeyN');
    await waitForScreen(page, (rows) => /^\s*\d+\s+\d+\s*$/.test(rows[0].slice(69)), 'play');
    for (let i = 0; i < 12; ++i) {
      await page.keyboard.press('ArrowDown');
      await sleep(250 + 90 * (i % 4));
    }
    await page.click('#save-replay');
    const start = Date.now();
    let files = [];
    while (Date.now() - start < 10000) {
      files = readdirSync(work).filter((f) => f.endsWith('.replay'));
      if (files.length) break;
      await sleep(100);
    }
    assert.equal(files.length, 1, `downloads: ${readdirSync(work)}`);
    assert.match(files[0], /^hull-breaker-\d{4}-\d\d-\d\d-\d{6}-\d+\.replay$/);
    assert.match(await note(page), new RegExp(files[0].replace(/\./g, '\\.')));
    saved = join(work, files[0]);
    const text = readFileSync(saved, 'utf8');
    assert.ok((text.match(/ key down/g) || []).length >= 10, text);
    const check = native('--replay', saved, '--check');
    assert.equal(check.status, 0, check.err + text);
    assert.match(check.out, /^game 1 \(broken off\): score \d+/);
  });

  test('its link, made in the page, plays in another page and checks natively', async () => {
    assert.ok(saved, 'a game was saved');
    // Ctrl+C twice ends the run: the file saved now and the link are the
    // whole run, to its end.
    await page.keyboard.down('Control');
    await page.keyboard.press('KeyC');
    await sleep(100);
    await page.keyboard.press('KeyC');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 20000});
    // (Saved within the same second, the file would have the same name.)
    rmSync(saved);
    await page.click('#save-replay');
    let whole = [];
    for (const start = Date.now(); !whole.length && Date.now() - start < 10000; await sleep(100))
      whole = readdirSync(work).filter((f) => f.endsWith('.replay'));
    assert.equal(whole.length, 1, `${readdirSync(work)}; ${await note(page)}; ${await page.$eval("#ended-text", (e) => e.textContent)}`);
    saved = join(work, whole[0]);
    assert.match(readFileSync(saved, 'utf8'), /\d+ end break\n$/);
    await page.click('#copy-link');
    await page.waitForFunction(() => document.getElementById('copy-link').dataset.link);
    const link = await page.$eval('#copy-link', (e) => e.dataset.link);
    assert.ok(link.startsWith(`${origin}/#replay=`), link);
    assert.ok(link.length < 2000, `${link.length} characters`);
    const check = native('--replay', link, '--check');
    assert.equal(check.status, 0, check.err);
    assert.equal(check.out, native('--replay', saved, '--check').out);
    assert.match(check.out, /^game 1 \(broken off\): score \d+/);

    const other = await browser.newPage();
    try {
      const otherSeen = watchPage(other);
      await instrument(other, font);
      await openPage(other, link, otherSeen);
      assert.equal(await other.evaluate(() => document.body.dataset.replay), 'watching');
      // The recorded game shows: the questions answered without a key, the
      // destroyer sailing, and at the recorded end the page says so.
      await waitForScreen(other, (rows) => /^\s*\d+\s+\d+\s*$/.test(rows[0].slice(69)),
                          'the replayed game', 30000);
      await other.waitForFunction(() => document.body.dataset.state === 'ended',
                                  {timeout: 60000});
      const ended = await other.$eval('#ended-text', (e) => e.textContent);
      assert.match(ended, /the replay has ended|closed/, ended);
      assert.deepEqual(otherSeen.errors, []);
    } finally {
      await other.close();
    }
  });

  test('Pause holds a replay watched from a file and another key stops it; a damaged file gets the terminal\'s line', async () => {
    const input = await page.$('#replay-file');
    await input.uploadFile(join(keptDir, 'two-games-typed-ahead.replay'));
    await page.waitForFunction(() => document.body.dataset.replay === 'watching' &&
                               document.body.dataset.state === 'running', {timeout: 20000});
    // It plays on by itself, into the game, until a key stops it.
    await waitForScreen(page, (rows) => /^\s*\d+\s+\d+\s*$/.test(rows[0].slice(69)),
                        'the replayed game', 30000);
    // What the page shares meanwhile is the replay it shows.
    await page.$eval('#copy-link', (e) => delete e.dataset.link);
    await page.click('#copy-link');
    await page.waitForFunction(() => document.getElementById('copy-link').dataset.link);
    const shown = native('--replay', await page.$eval('#copy-link', (e) => e.dataset.link),
                         '--check');
    assert.equal(shown.status, 0, shown.err);
    assert.equal(shown.out,
                 native('--replay', join(keptDir, 'two-games-typed-ahead.replay'), '--check').out);
    assert.equal(await page.evaluate(() => document.body.dataset.replay), 'watching');

    // Pause holds it; the key that ends the pause goes on with it.
    await page.keyboard.press('Pause');
    const held = await waitForScreen(page, (rows) => rows[24].includes(' PAUSED '), 'the pause');
    await sleep(1000);
    assert.deepEqual((await waitForScreen(page, () => true, 'a screen')).slice(0, 24),
                     held.slice(0, 24), 'the replay went on while paused');
    await page.keyboard.press('KeyQ');
    await waitForScreen(page, (rows) => !rows[24].includes(' PAUSED '), 'the end of the pause');
    assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
    await page.keyboard.press('KeyQ');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 20000});
    assert.match(await page.$eval('#ended-text', (e) => e.textContent), /the replay was stopped/);

    const damaged = join(work, 'damaged.replay');
    writeFileSync(damaged, readFileSync(join(keptDir, 'break.replay'), 'utf8')
        .replace(/^pace .*$/m, 'pace 5ns'));
    await input.uploadFile(damaged);
    await page.waitForFunction(() => document.getElementById('replay-note').textContent);
    const natively = native('--replay', damaged, '--check');
    assert.equal(natively.status, 2);
    assert.equal(await note(page), natively.err.trim().replace(damaged, 'damaged.replay'));

    // The page reads a file's bytes as the program does: a good replay
    // with a NUL and junk after it, or one written as UTF-16, gets the
    // same verdict in both.
    const good = readFileSync(join(keptDir, 'break.replay'));
    for (const [name, bytes] of [
      ['trailing.replay', Buffer.concat([good, Buffer.from('\0\0junk\n')])],
      ['utf16.replay', Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(good.toString('utf8'), 'utf16le')])],
    ]) {
      const file = join(work, name);
      writeFileSync(file, bytes);
      await page.$eval('#replay-note', (e) => { e.textContent = ''; });
      await input.uploadFile(file);
      await page.waitForFunction(() => document.getElementById('replay-note').textContent);
      const verdict = native('--replay', file, '--check');
      assert.equal(verdict.status, 2, name);
      assert.equal(await note(page), verdict.err.trim().replace(file, name), name);
    }

    // A file larger than the page takes is not read.
    const large = join(work, 'large.replay');
    writeFileSync(large, 'x'.repeat(2 << 20));
    await input.uploadFile(large);
    await page.waitForFunction(() => /large\.replay/.test(
        document.getElementById('replay-note').textContent));
    assert.match(await note(page), /larger than any replay the page takes/);
    assert.notEqual(await page.evaluate(() => document.body.dataset.replay), 'watching');
  });

  test('a replay whose recorded run crashed plays up to the crash and ends with the terminal\'s line', async () => {
    // The title, the question and the first charges, then the crash.
    const lines = readFileSync(join(keptDir, 'every-submarine-and-towers.replay'), 'utf8')
        .split('\n');
    const crashed = join(work, 'crashed.replay');
    writeFileSync(crashed, [...lines.slice(0, lines.indexOf('47 key down') + 1),
      '48 end crashed signal 11', ''].join('\n'));
    const natively = native('--replay', crashed, '--check');
    assert.equal(natively.status, 0, natively.err);
    const crashLine = natively.out.trim().split('\n').pop();
    assert.match(crashLine, /^the recorded run crashed at input point 48 /);
    await (await page.$('#replay-file')).uploadFile(crashed);
    await page.waitForFunction(() => document.body.dataset.state === 'ended' &&
                               /crashed/.test(document.getElementById('ended-text').textContent),
                               {timeout: 30000});
    assert.equal(await page.$eval('#ended-text', (e) => e.textContent),
                 'HULL BREAKER has ended: ' + crashLine);
  });

  test('no error', () => assert.deepEqual(seen.errors, []));
});

describe('a crafted or damaged link', () => {
  // The same messages as the native program's for the same links.
  const big = async (page) => page.evaluate(async () => {
    const stream = new Blob([new Uint8Array(40 << 20)]).stream()
        .pipeThrough(new CompressionStream('deflate-raw'));
    const bytes = new Uint8Array(await new Response(stream).arrayBuffer());
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  });
  test('gets the native program\'s one line on the page, and no game is read from it', async () => {
    const probe = await browser.newPage();
    await probe.goto(`${origin}/index.html`, {waitUntil: 'load'});
    const bomb = await big(probe);
    await probe.close();
    for (const data of ['***', 'AAAA', bomb]) {
      const {page} = await newPage(`${origin}/#replay=${data}`);
      try {
        const message = await note(page);
        const natively = native('--replay', `#replay=${data}`, '--check');
        assert.equal(natively.status, 2);
        // The page takes less than the native program (its memory is
        // fixed), and says so; otherwise it says what the program says.
        if (data === bomb) {
          assert.match(natively.err, /holds more than 16777216 bytes/);
          assert.match(message, /^hull-breaker: the replay link holds more than 1048576 bytes/);
        } else {
          assert.equal(message, natively.err.trim());
        }
        assert.notEqual(await page.evaluate(() => document.body.dataset.replay), 'watching');
      } finally {
        await page.close();
      }
    }
  });
});

describe('what the replay controls say', () => {
  const phone = (width, height) => ({width, height, deviceScaleFactor: 3, isMobile: true,
                                     hasTouch: true});
  const layouts = [
    {width: 1280, height: 800}, {width: 1920, height: 1080}, {width: 1366, height: 768},
    {width: 1024, height: 700}, phone(390, 844), phone(844, 390),
  ];
  test('is on the screen and whole on every layout', async () => {
    const damaged = join(work, 'damaged-for-the-note.replay');
    writeFileSync(damaged, readFileSync(join(keptDir, 'break.replay'), 'utf8')
        .replace(/^pace .*$/m, 'pace 5ns'));
    for (const layout of layouts) {
      const {page} = await newPage(`${origin}/`);
      try {
        await page.setViewport(layout);
        await (await page.$('#replay-file')).uploadFile(damaged);
        await page.waitForFunction(() => document.getElementById('replay-note').textContent);
        // Inside the page, and inside every box around it that clips.
        const seen = await page.$eval('#replay-note', (note) => {
          const box = note.getBoundingClientRect();
          const inside = (outer) => box.left >= outer.left - 0.5 && box.right <= outer.right + 0.5 &&
                                    box.top >= outer.top - 0.5 && box.bottom <= outer.bottom + 0.5;
          const clippedBy = [];
          for (let e = note.parentElement; e; e = e.parentElement) {
            const style = getComputedStyle(e);
            if ((style.overflowX !== 'visible' || style.overflowY !== 'visible') &&
                !inside(e.getBoundingClientRect()))
              clippedBy.push(e.id || e.tagName);
          }
          return {
            width: box.width, height: box.height,
            inView: inside({left: 0, top: 0, right: innerWidth, bottom: innerHeight}),
            clippedBy, whole: note.scrollWidth <= note.clientWidth + 1,
            visible: getComputedStyle(note).visibility === 'visible',
          };
        });
        const where = `${layout.width} x ${layout.height}: ${JSON.stringify(seen)}`;
        assert.ok(seen.width > 0 && seen.height > 0, where);
        assert.ok(seen.inView, where);
        assert.deepEqual(seen.clippedBy, [], where);
        assert.ok(seen.whole && seen.visible, where);
      } finally {
        await page.close();
      }
    }
  });
});

describe('quick presses in the page', () => {
  test('four presses 30 ms apart, and a held key repeating every 33 ms, are each served as they come', async () => {
    for (const [presses, apartMs] of [[4, 30], [10, 33]]) {
      const {page, seen} = await newPage(`${origin}/`);
      try {
        await page.keyboard.press('KeyX');
        await waitForScreen(page, (rows) => rows.some((r) => /instructions/i.test(r)), 'the question');
        await page.keyboard.press('KeyN');
        await waitForScreen(page, (rows) => /^\s*1\s+0\s*$/.test(rows[0].slice(69)), 'play');
        for (let n = 0; n < presses; ++n) {
          await page.keyboard.press('ArrowDown');
          await sleep(apartMs);
        }
        await sleep(300);
        const text = await page.evaluate(() => window.hullBreakerPage.replayText());
        // Each press at an input point of its own, though the first four
        // come within about one destroyer step: waiting for the step, they
        // would share one or two.
        const points = [...text.matchAll(/^(\d+) key down$/gm)].map((m) => Number(m[1]));
        assert.ok(points.length >= 4, text);
        assert.equal(new Set(points.slice(0, 4)).size, 4, `${presses} presses: ${points}`);
        const file = join(work, `quick-${presses}.replay`);
        writeFileSync(file, text);
        const check = native('--replay', file, '--check');
        assert.equal(check.status, 0, check.err);
        assert.deepEqual(seen.errors, []);
      } finally {
        await page.close();
      }
    }
  });
});
