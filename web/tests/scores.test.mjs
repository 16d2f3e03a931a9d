// The best scores in the page: games played in the browser land in the
// table the browser keeps (IndexedDB), each kind apart, as the game's own
// end-of-game line and status give them; each entry's replay, saved or
// shared from the panel, checks natively, and watched plays the game again;
// two tabs finishing at once both land; the panel works by keyboard and by
// touch, at a phone's sizes too.
//
//   HB_BINARY=build/hull-breaker HB_WEB_SITE=build-web/site \
//     HB_WEB_REFERENCE=build/tests/web_reference node --test web/tests/scores.test.mjs
import assert from 'node:assert/strict';
import {mkdtempSync, readdirSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {basename, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, describe, test} from 'node:test';

import {kindKey, mergeTable, normalPaceNs, tableSize} from '../best-scores.js';
import {
  launchBrowser, native, openWatched, paths, referenceImages, screenText, siteFile, sleep,
  startServer, waitForScreen,
} from './harness.mjs';

const {site, reference} = paths();
const {font} = referenceImages(reference);
const keptDir = fileURLToPath(new URL('../../tests/data/replays/', import.meta.url));
// The table's module as the hosted page names it.
const tableModule = `/${basename(siteFile(site, 'best-scores.js'))}`;

let browser;
let origin;
let server;
let work;
before(async () => {
  ({server, origin} = await startServer(site));
  browser = await launchBrowser();
  work = mkdtempSync(join(tmpdir(), 'hb-web-scores-'));
});
after(async () => {
  await browser?.close();
  server?.close();
  if (work) rmSync(work, {recursive: true, force: true});
});

const fastPaceNs = 10 * 1000 * 1000;
const endLine = /score=\s*(-?\d+)\s+high score=\s*-?\d+\s+PLAY AGAIN \[y\/n\]/;

// One game from its set-up to its end-of-game line, with a few charges
// dropped (each hit's sound holds the game for its own time, whatever the
// pace): what the line and the status beside it say then.
async function playGame(page, drops = 4) {
  await waitForScreen(page, (rows) => /^\s*1\s+0\s*$/.test(rows[0].slice(69)), 'a new game');
  for (let i = 0; i < drops; ++i) {
    await page.keyboard.press('ArrowDown');
    await sleep(150);
  }
  const rows = await waitForScreen(page, (r) => endLine.test(r[0]), 'the end of the game', 60000);
  const [pass, score] = rows[0].slice(69).trim().split(/\s+/).map(Number);
  return {score: Number(endLine.exec(rows[0])[1]), status: {pass, score}};
}

async function startPlaying(page) {
  await page.keyboard.press('KeyX');
  await waitForScreen(page, (rows) => rows.some((r) => /instructions/i.test(r)), 'the question');
  await page.keyboard.press('KeyN');
}

// Games the page has kept so far (each offer's outcome).
const keptCount = (page, n) => page.waitForFunction(
    (count) => window.hullBreakerPage.bestScores.kept.length >= count, {timeout: 10000}, n);

// The panel as a player reads it: per kind its heading and its entries.
async function openPanel(page) {
  await page.click('#best-scores');
  await page.waitForFunction(() => document.getElementById('scores').open);
  return page.$$eval('#scores section', (sections) => sections.map((section) => ({
    kind: section.dataset.kind,
    heading: section.querySelector('h3').textContent,
    entries: Array.from(section.querySelectorAll('tbody tr'), (row) => ({
      rank: Number(row.querySelector('.rank').textContent),
      score: Number(row.querySelector('.score').textContent),
      passes: Number(row.querySelector('.passes').textContent),
      date: row.querySelector('time').dateTime,
      buttons: Array.from(row.querySelectorAll('button'), (b) => b.textContent),
    })),
  })));
}

// The entry's button, by its kind and rank.
const entryButton = (kind, rank, label) =>
  `#scores section[data-kind="${kind}"] tbody tr:nth-child(${rank}) button:nth-child(${
    ['Watch', 'Save replay', 'Copy link'].indexOf(label) + 1})`;

async function downloaded(page, action) {
  const folder = mkdtempSync(join(work, 'download-'));
  const client = await page.createCDPSession();
  await client.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: folder});
  await action();
  for (const start = Date.now(); Date.now() - start < 10000; await sleep(100)) {
    const files = readdirSync(folder).filter((f) => f.endsWith('.replay'));
    if (files.length) return join(folder, files[0]);
  }
  assert.fail(`nothing downloaded: ${readdirSync(folder)}`);
}

describe('games played in the page', () => {
  let page;
  let seen;
  const games = [];
  before(async () => {
    ({page, seen} = await openWatched(browser, `${origin}/?pace=10`, font));
  });
  after(async () => page?.close());
  const kind = kindKey({paceNs: fastPaceNs, challenge: null});

  test('each finished game lands in its kind\'s panel with the score and passes the game showed', async () => {
    await startPlaying(page);
    games.push(await playGame(page));
    // Each end line read a while before the answer, as a player reads it
    // (a replay shows it for as long, and a frame or two may not).
    await keptCount(page, 1);
    await sleep(500);
    await page.keyboard.press('KeyY');
    games.push(await playGame(page));
    await keptCount(page, 2);
    await sleep(500);
    await page.keyboard.press('KeyN');
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 10000});
    for (const g of games) assert.equal(g.score, g.status.score, JSON.stringify(g));

    const panel = await openPanel(page);
    const table = panel.find((k) => k.kind === kind);
    assert.ok(table, JSON.stringify(panel));
    assert.equal(table.heading, 'Ordinary games, pace 10 ms');
    const best = [...games].sort((a, b) => b.score - a.score);
    assert.deepEqual(table.entries.map(({rank, score, passes}) => ({rank, score, passes})),
                     best.map((g, i) => ({rank: i + 1, score: g.score, passes: g.status.pass})));
    for (const entry of table.entries) {
      assert.match(entry.date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
      assert.ok(Math.abs(Date.parse(entry.date) - Date.now()) < 120000, entry.date);
      assert.deepEqual(entry.buttons, ['Watch', 'Save replay', 'Copy link']);
    }
  });

  test('an entry\'s replay, saved and shared from the panel, checks natively as that game', async () => {
    const top = Math.max(...games.map((g) => g.score));
    const file = await downloaded(page, () => page.click(entryButton(kind, 1, 'Save replay')));
    assert.match(basename(file), new RegExp(`^hull-breaker-\\d{4}-\\d\\d-\\d\\d-\\d{6}-${top}\\.replay$`));
    assert.match(await page.$eval('#scores-note', (e) => e.textContent), /^saved hull-breaker-/);
    const check = native('--replay', file, '--check');
    assert.equal(check.status, 0, check.err + readFileSync(file, 'utf8'));
    // The whole run, both games as they were played.
    const finished = [...check.out.matchAll(/^game \d+: score (-?\d+),/gm)].map((m) => Number(m[1]));
    assert.deepEqual(finished, games.map((g) => g.score), check.out);

    await page.click(entryButton(kind, 1, 'Copy link'));
    await page.waitForFunction((selector) => document.querySelector(selector).dataset.link,
                               {}, entryButton(kind, 1, 'Copy link'));
    const link = await page.$eval(entryButton(kind, 1, 'Copy link'), (b) => b.dataset.link);
    assert.ok(link.startsWith(`${origin}/?pace=10#replay=`), link);
    const linked = native('--replay', link, '--check');
    assert.equal(linked.status, 0, linked.err);
    assert.equal(linked.out, check.out);
  });

  test('Watch plays the entry\'s game in the page to its end line, and is not kept again', async () => {
    // The run's second game (its replay holds both); of equal scores the
    // earlier stands first.
    const second = games[1].score > games[0].score ? 1 : 2;
    // Its entries took the run's replay as far as the answers after each game.
    await page.waitForFunction(() => window.hullBreakerPage.bestScores.updated >= 2,
                               {timeout: 10000});
    // Every end line the page draws from here on, as each frame shows it
    // (the recorded answer may follow one within a frame or two).
    await page.evaluate(() => {
      const hb = window.__hb;
      hb.endLines = [];
      hb.watch = (data) => {
        const row = hb.reader.text(data, 1);
        if (/PLAY AGAIN/.test(row) && hb.endLines.at(-1) !== row) hb.endLines.push(row);
      };
    });
    await page.click(entryButton(kind, second, 'Watch'));
    await page.waitForFunction(() => !document.getElementById('scores').open &&
                               document.body.dataset.replay === 'watching', {timeout: 10000});
    await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 60000});
    // The run's first game, then its second, each to its own end line.
    const shown = await page.evaluate(() => window.__hb.endLines);
    assert.deepEqual(shown.map((row) => {
      const [pass, score] = row.slice(69).trim().split(/\s+/).map(Number);
      return {score: Number(endLine.exec(row)?.[1]), status: {pass, score}};
    }), games, shown.join('\n'));
    assert.match(await page.$eval('#ended-text', (e) => e.textContent), /the replay has ended/);
    const panel = await openPanel(page);
    assert.equal(panel.find((k) => k.kind === kind).entries.length, games.length);
    await page.keyboard.press('Escape');
    assert.deepEqual(seen.errors, []);
  });
});

describe('a challenge\'s game', () => {
  test('is kept apart from ordinary games, under its code', async () => {
    const {page, seen} = await openWatched(browser, `${origin}/?pace=10&challenge=3fa2c1`, font);
    try {
      await startPlaying(page);
      const game = await playGame(page);
      await keptCount(page, 1);
      const panel = await openPanel(page);
      const kind = kindKey({paceNs: fastPaceNs, challenge: '3fa2c1'});
      const table = panel.find((k) => k.kind === kind);
      assert.ok(table, JSON.stringify(panel));
      assert.equal(table.heading, 'Challenge 3fa2c1, pace 10 ms');
      assert.deepEqual(table.entries.map(({score, passes}) => ({score, passes})),
                       [{score: game.score, passes: game.status.pass}]);
      // The ordinary games' table (from the tests before, in the same
      // browser) has none of it.
      const ordinary = panel.find((k) => k.kind === kindKey({paceNs: fastPaceNs, challenge: null}));
      assert.ok(!ordinary || ordinary.entries.every((e) => e.date !== table.entries[0].date ||
                                                           e.score !== game.score));
      assert.deepEqual(seen.errors, []);
    } finally {
      await page.close();
    }
  });
});

describe('the table\'s module coming late', () => {
  test('still keeps the first run\'s game, which the page started before it came', async (t) => {
    // The module held back until the program runs, as a slow network may
    // (the browser may also hold the page's first run back until its
    // modules have run: then there is nothing to hold it back for).
    let heldPastTheStart = false;
    const {page, seen} = await openWatched(browser, `${origin}/?pace=10`, font, async (p) => {
      await p.setRequestInterception(true);
      p.on('request', (request) => {
        if (!request.url().endsWith(tableModule)) {
          request.continue();
          return;
        }
        sleep(2000).then(() => p.evaluate(() => document.body.dataset.state))
            .then((state) => { heldPastTheStart = state === 'running'; }, () => {})
            .then(() => request.continue());
      });
    });
    try {
      await startPlaying(page);
      const game = await playGame(page, 2);
      await keptCount(page, 1);
      if (!heldPastTheStart) t.diagnostic('the page\'s first run may have waited for the module this time');
      const kept = await page.evaluate(() => window.hullBreakerPage.bestScores.kept[0]);
      assert.deepEqual([kept.made.length, kept.made[0].entry.score], [1, game.score]);
      assert.deepEqual(seen.errors, []);
    } finally {
      await page.close();
    }
  });
});

describe('two tabs', () => {
  test('finishing games at once both land: each offer merged in one transaction', async () => {
    const kind = {paceNs: 12345, challenge: null};
    const tabs = await Promise.all([0, 1].map(() => browser.newPage()));
    try {
      for (const tab of tabs) await tab.goto(`${origin}/`, {waitUntil: 'load'});
      // Each tab offers its games one by one, all at once, each as its own
      // change, as games ending in two tabs would.
      const offers = tabs.map((tab, t) => Array.from({length: 12}, (_, i) => ({
        id: `tab${t}/${i}`, run: `tab${t}`, game: i + 1, score: (i * 7 + t * 3) % 50,
        passes: 4, at: 1000 + i, date: '2027-01-04T00:00:00Z', replay: `tab ${t} game ${i}`,
      })));
      await Promise.all(tabs.map((tab, t) => tab.evaluate(async (module, k, games) => {
        const table = await import(module);
        const database = await table.openTable(indexedDB);
        await Promise.all(games.map((g) => table.offerGames(database, k, [g])));
      }, tableModule, kind, offers[t])));
      const kept = await tabs[0].evaluate(async (module, key) => {
        const table = await import(module);
        return (await table.readTables(await table.openTable(indexedDB)))
            .find((r) => r.kind === key).entries.map((e) => e.id);
      }, tableModule, kindKey(kind));
      const expected = mergeTable([], offers.flat()).entries.map((e) => e.id);
      assert.equal(kept.length, tableSize);
      assert.deepEqual(kept, expected);
    } finally {
      await Promise.all(tabs.map((tab) => tab.close()));
    }
  });
});

describe('the panel', () => {
  // A table to show: a kept replay's two games (at the normal pace)
  // offered as the page offers a run's.
  async function withAGame(page) {
    const text = readFileSync(join(keptDir, 'two-games-typed-ahead.replay'), 'utf8');
    await page.evaluate(async (module, replay) => {
      const table = await import(module);
      const {kind, entries} = table.entriesOfRun(replay, 'kept', Date.now());
      await table.offerGames(await table.openTable(indexedDB), kind, entries);
    }, tableModule, text);
  }
  const normalKind = kindKey({paceNs: normalPaceNs, challenge: null});

  test('by keyboard: Enter opens it over a game it holds still, keys stay in it, Escape closes it and the focus returns', async () => {
    const {page, seen} = await openWatched(browser, `${origin}/`, font);
    try {
      await withAGame(page);
      await startPlaying(page);
      await waitForScreen(page, (rows) => /^\s*1\s+\d+\s*$/.test(rows[0].slice(69)), 'play');
      await page.focus('#best-scores');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.getElementById('scores').open);
      // The game in play pauses, with its mark.
      const held = await waitForScreen(page, (rows) => rows[24].includes(' PAUSED '), 'the pause');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'scores-close');
      // Tab goes through the panel's buttons; a key is the panel's, not the game's.
      const names = [];
      for (let i = 0; i < 4; ++i) {
        await page.keyboard.press('Tab');
        names.push(await page.evaluate(() => document.activeElement.textContent));
      }
      assert.deepEqual(names, ['Watch', 'Save replay', 'Copy link', 'Watch']);
      await page.keyboard.press('KeyQ');
      await sleep(300);
      assert.deepEqual((await screenText(page)).slice(0, 24), held.slice(0, 24),
                       'a key reached the game');
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => !document.getElementById('scores').open);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'best-scores');
      assert.deepEqual(seen.errors, []);
    } finally {
      await page.close();
    }
  });

  const phone = (width, height) => ({width, height, deviceScaleFactor: 3, isMobile: true,
                                     hasTouch: true});
  for (const viewport of [phone(390, 844), phone(844, 390)]) {
    test(`by touch at ${viewport.width} x ${viewport.height}: whole on the screen, every label whole, Watch plays`, async () => {
      const {page, seen} = await openWatched(browser, `${origin}/`, font,
                                             (p) => p.setViewport(viewport));
      try {
        await withAGame(page);
        const tap = async (selector) => {
          const box = await page.$eval(selector, (e) => {
            e.scrollIntoView({block: 'nearest'});
            const r = e.getBoundingClientRect();
            return {x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2};
          });
          await page.touchscreen.tap(box.x, box.y);
        };
        await tap('#best-scores');
        await page.waitForFunction(() => document.getElementById('scores').open);
        const seenOf = await page.evaluate(() => {
          const rect = (e) => e.getBoundingClientRect();
          const panel = rect(document.getElementById('scores'));
          const inside = (r) => r.left >= -0.5 && r.top >= -0.5 &&
              r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
          const within = (r) => r.left >= panel.left - 0.5 && r.right <= panel.right + 0.5;
          return {
            panel: inside(panel),
            scrollsSideways: document.getElementById('scores').scrollWidth >
                document.getElementById('scores').clientWidth + 1,
            labels: Array.from(document.querySelectorAll('#scores button, #scores th, #scores td'))
                .filter((e) => e.getClientRects().length > 0)
                .map((e) => ({name: e.textContent, whole: e.scrollWidth <= e.clientWidth + 1,
                              within: within(rect(e)), height: rect(e).height,
                              button: e.tagName === 'BUTTON'})),
          };
        });
        const at = `${viewport.width} x ${viewport.height}: ${JSON.stringify(seenOf)}`;
        assert.ok(seenOf.panel, `the panel is cut, ${at}`);
        assert.ok(!seenOf.scrollsSideways, `the panel scrolls sideways, ${at}`);
        for (const label of seenOf.labels) {
          assert.ok(label.whole && label.within, `"${label.name}" is cut, ${at}`);
          if (label.button) assert.ok(label.height >= 44, `"${label.name}" is small, ${at}`);
        }
        await tap(entryButton(normalKind, 1, 'Watch'));
        await page.waitForFunction(() => document.body.dataset.replay === 'watching' &&
                                   !document.getElementById('scores').open, {timeout: 10000});
        await waitForScreen(page, (rows) => /^\s*\d+\s+\d+\s*$/.test(rows[0].slice(69)),
                            'the watched game', 30000);
        assert.deepEqual(seen.errors, []);
      } finally {
        await page.close();
      }
    });
  }
});
