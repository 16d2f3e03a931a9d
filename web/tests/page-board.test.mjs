// The page playing for the real score board, which serves it (--site) from
// a SQLite file of the test's own: a game ended in the page and sent gets
// the board's reason (its pace does not rank), a best game sent is ranked,
// is on the board's entry page and in the Board view, plays from there,
// and sent again is refused with the board's reason; a game sent while the
// board is stopped waits and goes when it answers again; a name another
// key owns, and a board's rate, get their lines; today's game is the
// board's code. The board ranks games at the game's own pace only, a
// game of minutes: the ranked one is a kept replay at that pace, put in the
// page's best scores as a game of the player's would be.
//
//   HB_BOARD=build/hull-breaker-board HB_WEB_SITE=build-web/site \
//     HB_WEB_REFERENCE=build/tests/web_reference node --test web/tests/page-board.test.mjs
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {pack} from '../pack.mjs';
import {serve} from '../serve.mjs';
import {keptReplays, startBoardIn} from './board-harness.mjs';
import {
  launchBrowser, openWatched, paths, referenceImages, siteFile, waitForScreen,
} from './harness.mjs';

const boardBinary = process.env.HB_BOARD;
const {site, reference} = paths();
const kept = (name) => readFileSync(join(keptReplays, `${name}.replay`), 'utf8');
// The table's module as the hosted page names it, beside the page.
const tableModule = basename(siteFile(site, 'best-scores.js'));

const boardJson = async (board, path) => (await fetch(`${board.origin}/api/v1/${path}`)).json();

// A kept replay put in the page's best scores as a finished run's games
// are; their scores.
async function keepInTable(page, replay, run) {
  return page.evaluate(async (module, text, name) => {
    const table = await import(new URL(module, location.href).href);
    const {kind, entries} = table.entriesOfRun(text, name, Date.now(), 1);
    await table.offerGames(await table.openTable(indexedDB), kind, entries);
    return entries.map((e) => e.score);
  }, tableModule, replay, run);
}

// The Submit button of the best scores' entry with `score`, the panel open.
async function submitBest(page, score, how = 'tap') {
  if (!await page.$eval('#scores', (d) => d.open)) {
    await page.click('#best-scores');
    await page.waitForFunction(() => document.getElementById('scores').open);
  }
  const button = await page.evaluateHandle((wanted) => {
    for (const row of document.querySelectorAll('#scores tbody tr'))
      if (Number(row.querySelector('.score').textContent) === wanted)
        return [...row.querySelectorAll('button')]
            .find((b) => b.textContent === 'Submit to the board');
    return null;
  }, score);
  assert.ok(await button.evaluate((b) => !!b), `no Submit button for the best game of ${score}`);
  if (how === 'tap') await button.tap();
  else {
    await button.focus();
    await page.keyboard.press('Enter');
  }
}
const noteSays = (page, selector, pattern) => page.waitForFunction(
    (s, p) => new RegExp(p).test(document.querySelector(s).textContent),
    {timeout: 20000}, selector, pattern.source);

describe('the page playing for the board that serves it', {
  skip: !boardBinary && 'no board program (HB_BOARD)',
}, () => {
  let work;
  let board;
  let browser;
  let font;
  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'hb-web-board-'));
    writeFileSync(join(work, 'config.json'), JSON.stringify(
        {secret: 'the-page-test-board-s-secret', submission_burst: 100000}));
    board = await startBoardIn(work, site);
    browser = await launchBrowser();
    ({font} = referenceImages(reference));
  });
  after(async () => {
    await browser?.close();
    await board?.stop();
    if (work) rmSync(work, {recursive: true, force: true});
  });

  let page;
  let seen;
  test('a game ended in the page goes to the board by keyboard, the name asked once; ' +
       'the board says why it does not rank it', async () => {
    ({page, seen} = await openWatched(browser, `${board.page}?pace=10`, font));
    await page.waitForFunction(() => window.hullBreakerPage.board.ready, {timeout: 10000});
    assert.equal(await page.$eval('#board-open', (b) => b.hidden), false);
    // A short game, to its end and the run's.
    await page.keyboard.press('KeyX');
    await waitForScreen(page, (rows) => rows.some((r) => /instructions/i.test(r)), 'the question');
    await page.keyboard.press('KeyN');
    await waitForScreen(page, (r) => /PLAY AGAIN \[y\/n\]/.test(r[0]), 'the end of the game', 60000);
    await page.keyboard.press('KeyN');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 10000});
    assert.equal(await page.$eval('#submit-run', (b) => b.hidden), false);
    // From "Start again", which has the focus, to Submit, and Enter.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'submit-run');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('board-name').open);
    // A name the board would refuse is not taken.
    await page.keyboard.type('no spaces');
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval('#board-name', (d) => d.open), true);
    await page.$eval('#board-name-input', (i) => { i.value = ''; });
    await page.keyboard.type('Tester');
    await page.keyboard.press('Enter');
    await noteSays(page, '#ended-note', /the board did not rank it: .*pace is 10000000ns/);
    // The key: 32 random bytes, in the browser's store only.
    const key = await page.evaluate(() => new Promise((done) => {
      indexedDB.open('hull-breaker-board').onsuccess = (event) => {
        event.target.result.transaction('settings').objectStore('settings')
            .get('identity').onsuccess = (got) => done(got.target.result);
      };
    }));
    assert.equal(key.name, 'Tester');
    assert.match(key.key, /^[0-9a-f]{64}$/);
    const html = await page.evaluate(() => document.documentElement.outerHTML + location.href);
    assert.ok(!html.includes(key.key), 'the key shows in the page or its address');
    assert.ok(!seen.requests.some((url) => url.includes(key.key)), 'the key went into an address');
  });

  let ranked;
  test('a best game is ranked, on its entry page and in the Board view, and plays from there; ' +
       'sent again, the board says why not', async () => {
    const [score] = await keepInTable(page, kept('every-submarine-and-towers'), 'kept-run');
    assert.equal((await boardJson(board, 'boards/all')).entries.length, 0);
    await submitBest(page, score, 'tap');
    // The name is not asked again.
    await noteSays(page, '#scores-note', /^Ranked: \d+ is 1st on the board/);
    assert.equal(await page.$eval('#board-name', (d) => d.open), false);
    const link = await page.$eval('#scores-note a', (a) => a.href);
    assert.match(link, new RegExp(`^${board.origin}/entries/\\d+$`));
    const entryPage = await (await fetch(link)).text();
    assert.match(entryPage, /Tester/);
    const all = await boardJson(board, 'boards/all');
    assert.deepEqual(all.entries.map((e) => [e.name, e.rank]), [['Tester', 1]]);
    ranked = all.entries[0];
    assert.ok(new RegExp(`^Ranked: ${ranked.score} is 1st`).test(
        await page.$eval('#scores-note', (n) => n.textContent)));
    // Sent again: the same inputs are on the board already.
    await submitBest(page, score, 'keyboard');
    await noteSays(page, '#scores-note', /the board did not rank it: these inputs are on the board already/);
    await page.click('#scores-close');

    // The Board view, by touch: the entry of all time; Watch plays it.
    await (await page.$('#board-open')).tap();
    await page.waitForFunction(() => document.getElementById('board').open);
    const rows = await page.$$eval('#board section', (sections) => sections.map((s) => ({
      heading: s.querySelector('h3').textContent,
      rows: Array.from(s.querySelectorAll('tbody tr'), (r) => r.textContent),
    })));
    assert.equal(rows[0].heading, 'All time');
    assert.equal(rows[0].rows.length, 1);
    assert.match(rows[0].rows[0], new RegExp(`^1Tester${ranked.score}${ranked.passes}WatchEntry$`));
    assert.match(rows[1].heading, /^Today \(\d{4}-\d\d-\d\d, UTC\)$/);
    assert.equal(rows[1].rows.length, 0);
    const watch = await page.$('#board tbody tr button');
    await watch.focus();
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.body.dataset.replay === 'watching' &&
                               !document.getElementById('board').open, {timeout: 10000});
    // What plays is the board's replay of the entry, as it holds it.
    const entry = await boardJson(board, `entries/${ranked.id}`);
    assert.equal(await page.evaluate(() => window.hullBreakerPage.replayText()), entry.replay);
  });

  test('a game sent while the board is stopped waits and goes when it answers again', async () => {
    const port = new URL(board.origin).port;
    await board.stop();
    const best = Math.max(...await keepInTable(page, kept('two-games-typed-ahead'), 'kept-run-2'));
    await submitBest(page, best, 'tap');
    await noteSays(page, '#scores-note', /does not answer: the game is kept \(1 waiting\)/);
    await page.click('#scores-close');
    assert.equal(await page.$eval('#board-open', (b) => b.textContent), 'Board (1 waiting)');
    board = await startBoardIn(work, site, port);
    // Back online: the browser's word, as a phone's on its network again.
    await page.setOfflineMode(true);
    await page.setOfflineMode(false);
    await page.waitForFunction(() => document.getElementById('board-open').textContent === 'Board',
                               {timeout: 20000});
    const all = await boardJson(board, 'boards/all');
    assert.equal(all.entries.length, 3);
    assert.deepEqual([...new Set(all.entries.map((e) => e.name))], ['Tester']);
    assert.equal(await page.evaluate(() => window.hullBreakerPage.board.sent.length), 1);
    await page.close();
  });

  test('a name another key owns is refused with the board\'s reason, and asked again', async () => {
    // Another browser: another key.
    const other = await browser.createBrowserContext();
    const elsewhere = await other.newPage();
    await elsewhere.goto(board.page);
    await elsewhere.waitForFunction(() => window.hullBreakerPage.board &&
                                    window.hullBreakerPage.board.ready, {timeout: 20000});
    const [score] = await keepInTable(elsewhere, kept('scoreless'), 'elsewhere');
    await submitBest(elsewhere, score, 'keyboard');
    await elsewhere.waitForFunction(() => document.getElementById('board-name').open);
    await elsewhere.keyboard.type('tester'); // names are one whatever their case
    await elsewhere.keyboard.press('Enter');
    await noteSays(elsewhere, '#scores-note', /the board did not rank it: the name belongs to another key/);
    await submitBest(elsewhere, score, 'keyboard');
    await elsewhere.waitForFunction(() => document.getElementById('board-name').open &&
        /gave "tester" to another player/.test(document.getElementById('board-name-why').textContent));
    await elsewhere.keyboard.type('Other');
    await elsewhere.keyboard.press('Enter');
    await noteSays(elsewhere, '#scores-note', /^Ranked: /);
    await other.close();
  });

  test('over the board\'s rate, the page says how long to wait; the name asked by touch', async () => {
    const strict = mkdtempSync(join(tmpdir(), 'hb-web-board-rate-'));
    writeFileSync(join(strict, 'config.json'), JSON.stringify(
        {secret: 'the-page-test-board-s-secret', submission_burst: 1,
         submissions_per_second: 0.01}));
    const slow = await startBoardIn(strict, site);
    const phone = await browser.newPage();
    try {
      await phone.setViewport({width: 390, height: 844, hasTouch: true, isMobile: true});
      await phone.goto(slow.page);
      await phone.waitForFunction(() => window.hullBreakerPage.board &&
                                  window.hullBreakerPage.board.ready, {timeout: 20000});
      const [score] = await keepInTable(phone, kept('quick-presses'), 'rate');
      await submitBest(phone, score, 'tap');
      // This board's origin is another: the name is asked here too.
      await phone.waitForFunction(() => document.getElementById('board-name').open);
      await (await phone.$('#board-name-input')).tap();
      await phone.keyboard.type('Tapper');
      await (await phone.$('#board-name button[value="ok"]')).tap();
      await noteSays(phone, '#scores-note', /^Ranked: /);
      await submitBest(phone, score, 'tap');
      await noteSays(phone, '#scores-note',
                     /the board takes no more from here for now: try again in \d+ s$/);
    } finally {
      await phone.close();
      await slow.stop();
      rmSync(strict, {recursive: true, force: true});
    }
  });

  test('today\'s game plays the board\'s code of the day', async () => {
    const day = await boardJson(board, 'day');
    const {page: today} = await openWatched(browser, board.page, font);
    await today.waitForFunction((code) => document.getElementById('todays-game')
        .getAttribute('href') === `?challenge=${code}`, {timeout: 10000}, day.code);
    await Promise.all([today.waitForNavigation(), today.click('#todays-game')]);
    await today.waitForFunction((code) => document.getElementById('challenge').textContent ===
                                `challenge ${code}`, {timeout: 20000}, day.code);
    // The address of today's game plays the board's code too.
    await today.goto(`${board.page}?daily`);
    await today.waitForFunction((code) => location.search === `?challenge=${code}` &&
        document.getElementById('challenge').textContent === `challenge ${code}`,
        {timeout: 20000}, day.code);
    await today.close();
  });

  test('the Board view fits a phone, upright and on its side', async () => {
    const phone = await browser.newPage();
    for (const [width, height] of [[390, 844], [844, 390]]) {
      await phone.setViewport({width, height, hasTouch: true, isMobile: true});
      await phone.goto(board.page);
      await phone.waitForFunction(() => window.hullBreakerPage && window.hullBreakerPage.board &&
                                  window.hullBreakerPage.board.ready, {timeout: 20000});
      await (await phone.$('#board-open')).tap();
      await phone.waitForFunction(() => document.querySelectorAll('#board tbody tr').length > 0);
      const outside = await phone.evaluate(() => {
        const panel = document.getElementById('board');
        const out = [];
        if (panel.scrollWidth > panel.clientWidth) out.push('the panel scrolls sideways');
        for (const control of panel.querySelectorAll('button, a')) {
          const box = control.getBoundingClientRect();
          if (box.left < 0 || box.right > innerWidth) out.push(control.textContent);
          if (box.height < 24) out.push(`${control.textContent} is ${box.height}px high`);
        }
        return out;
      });
      assert.deepEqual(outside, [], `${width}×${height}`);
      await (await phone.$('#board-close')).tap();
      await phone.waitForFunction(() => !document.getElementById('board').open);
    }
    await phone.close();
  });
});

// A page hosted elsewhere, its archive naming the board: the board lets it
// in only when its config names the page's origin.
describe('a hosted page playing for the board its archive names', {
  skip: !boardBinary && 'no board program (HB_BOARD)',
}, () => {
  let work;
  let host;
  let browser;
  before(async () => {
    work = mkdtempSync(join(tmpdir(), 'hb-web-hosted-'));
    mkdirSync(join(work, 'www'));
    host = await serve(join(work, 'www'), 0);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    host?.close();
    if (work) rmSync(work, {recursive: true, force: true});
  });

  for (const allowed of [true, false]) {
    test(allowed ? 'allowed: the page ranks a game on the board and shows its view' :
                   'not allowed: the browser keeps the board\'s answers from the page', async () => {
      const origin = `http://127.0.0.1:${host.address().port}`;
      const boardFolder = join(work, allowed ? 'allowed' : 'refused');
      mkdirSync(boardFolder);
      writeFileSync(join(boardFolder, 'config.json'), JSON.stringify({
        secret: 'the-hosted-test-board-s-secret', submission_burst: 100000,
        origins: allowed ? [origin] : ['https://another.example'],
      }));
      const board = await startBoardIn(boardFolder, site);
      const page = await browser.newPage();
      try {
        const at = allowed ? 'a' : 'b';
        pack(join(site, '..', 'page'), join(work, 'www', at), '0.0.0', `${board.origin}/`);
        await page.goto(`${origin}/${at}/`);
        await page.waitForFunction(() => window.hullBreakerPage.board &&
                                   window.hullBreakerPage.board.ready, {timeout: 20000});
        const shown = await page.$eval('#board-open', (b) => !b.hidden);
        const href = await page.$eval('#todays-game', (a) => a.getAttribute('href'));
        const day = await boardJson(board, 'day');
        if (!allowed) {
          assert.equal(shown, false);
          assert.equal(href, '?daily');
          return;
        }
        assert.equal(shown, true);
        assert.equal(href, `?challenge=${day.code}`);
        const [score] = await keepInTable(page, kept('every-submarine-and-towers'), 'hosted');
        await submitBest(page, score, 'keyboard');
        await page.waitForFunction(() => document.getElementById('board-name').open);
        await page.keyboard.type('Hosted');
        await page.keyboard.press('Enter');
        await noteSays(page, '#scores-note', /^Ranked: \d+ is 1st on the board/);
        assert.equal(await page.$eval('#scores-note a', (a) => a.href),
                     `${board.origin}/entries/${(await boardJson(board, 'boards/all')).entries[0].id}`);
        await page.click('#scores-close');
        await page.click('#board-open');
        await page.waitForFunction(() => document.querySelectorAll('#board tbody tr').length === 1);
      } finally {
        await page.close();
        await board.stop();
      }
    });
  }
});
