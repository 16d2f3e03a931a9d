// The score board's pages in a real browser, from the real server
// (hull-breaker-board on SQLite, serving the built page with --site): the
// boards list what was submitted, best first; a name or a path that holds
// markup shows as text; every page keeps to its Content-Security-Policy; an
// entry's "Watch" plays its replay in the game's page, and the command of
// "Check it yourself" checks it natively with the entry's score.
//
//   HB_BOARD=build/hull-breaker-board HB_BINARY=build/hull-breaker \
//     HB_WEB_SITE=build-web/site HB_WEB_REFERENCE=build/tests/web_reference \
//     node --test web/tests/board.test.mjs
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {after, before, describe, test} from 'node:test';

import {startBoard, submit} from './board-harness.mjs';
import {
  instrument, launchBrowser, openPage, paths, referenceImages, waitForScreen, watchPage,
} from './harness.mjs';

const {site, reference} = paths();
const {font} = referenceImages(reference);
const binary = process.env.HB_BINARY || 'build/hull-breaker';
const key = 'a key of the tests, long enough';

let board;
let browser;
// What the board answered for each submission, by replay.
const stored = {};
before(async () => {
  board = await startBoard(site);
  browser = await launchBrowser();
  for (const [name, replay] of [['ada', 'every-submarine-and-towers.replay'],
                                ['Bob.b-2', 'overlapping-submarines.replay'],
                                ['ada', 'quick-presses.replay']]) {
    const answer = await submit(board.origin, name, key, replay);
    assert.equal(answer.status, 201, `${replay}: ${JSON.stringify(answer.body)}`);
    stored[replay] = answer.body.entries;
  }
});
after(async () => {
  await browser?.close();
  await board?.stop();
});

// A board's page opened in a fresh tab, with what it asked for and said.
async function open(path) {
  const page = await browser.newPage();
  const seen = watchPage(page);
  const response = await page.goto(`${board.origin}${path}`, {waitUntil: 'load'});
  return {page, seen, response};
}

// The rows of the page's first table: each cell's text.
const tableRows = (page) => page.$$eval('table:first-of-type tbody tr',
    (rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent)));

describe('the board\'s pages', () => {
  test('the home page lists every entry best first, each linked to its player and entry', async () => {
    const {page, seen, response} = await open('/');
    try {
      assert.equal(response.status(), 200);
      assert.match(response.headers()['content-type'], /^text\/html/);
      assert.match(response.headers()['content-security-policy'], /default-src 'none'/);
      const entries = Object.values(stored).flat().sort((a, b) => b.score - a.score);
      const rows = await tableRows(page);
      assert.deepEqual(rows.map((row) => Number(row[2])), entries.map((e) => e.score));
      assert.deepEqual(rows.map((row) => row[0]), entries.map((_, i) => String(i + 1)));
      // Each score leads to its entry's page, each name to its player's.
      const links = await page.$$eval('table:first-of-type tbody tr', (trs) => trs.map((tr) => ({
        player: tr.cells[1].querySelector('a').getAttribute('href'),
        entry: tr.cells[2].querySelector('a').getAttribute('href'),
      })));
      assert.deepEqual(links.map((l) => l.entry), entries.map((e) => `/entries/${e.id}`));
      const player = await open(links.find((l) => l.player === '/players/ada').player);
      assert.equal(player.response.status(), 200);
      assert.equal(await player.page.$eval('h1', (h) => h.textContent), 'ada');
      assert.equal((await tableRows(player.page)).length,
                   stored['every-submarine-and-towers.replay'].length +
                       stored['quick-presses.replay'].length);
      await player.page.close();
      // The page's own stylesheet and icon came; nothing was refused.
      assert.ok(seen.requests.some((url) => url.endsWith('/board.css')), seen.requests.join(' '));
      assert.deepEqual(seen.errors, []);
    } finally {
      await page.close();
    }
  });

  test('markup in a name or a path shows as text and runs nothing', async () => {
    // The board refuses such a name, and a page asked for by it is none.
    const hostile = '<img src=x onerror="window.hit=1"><script>window.hit=2</script>';
    const refused = await submit(board.origin, hostile, key, 'scoreless.replay');
    assert.ok(refused.status >= 400 && refused.status < 500, String(refused.status));
    for (const path of [`/players/${encodeURIComponent(hostile)}`,
                        `/daily/${encodeURIComponent(hostile)}`,
                        `/entries/${encodeURIComponent(hostile)}`,
                        `/${encodeURIComponent(hostile)}`]) {
      const {page, seen} = await open(path);
      try {
        assert.equal(await page.evaluate(() => window.hit), undefined, path);
        assert.equal(await page.$$eval('script, img', (found) => found.length), 0, path);
        // No player or day has such a name: the board says so.
        assert.equal(await page.$eval('h1', (h) => h.textContent), 'Not found', path);
        assert.deepEqual(seen.errors.filter((e) => !/status of 404/.test(e)), [], path);
      } finally {
        await page.close();
      }
    }
    const {page} = await open('/');
    try {
      assert.equal((await page.content()).includes('onerror'), false);
    } finally {
      await page.close();
    }
  });

  test('an entry\'s "Watch" plays its replay in the game\'s page, and its command checks it', async () => {
    // A short game: it plays out in the page in some 40 seconds.
    const [entry] = stored['quick-presses.replay'];
    const {page, seen, response} = await open(`/entries/${entry.id}`);
    let game;
    try {
      assert.equal(response.status(), 200);
      assert.equal(await page.$eval('h1', (h) => h.textContent), `${entry.score} by ada`);
      // "Check it yourself": the command, as shown, run here.
      const command = await page.$eval('pre.command', (pre) => pre.textContent);
      const found = /^hull-breaker --replay '(#replay=[A-Za-z0-9_-]+)' --check$/.exec(command);
      assert.ok(found, command);
      const check = spawnSync(binary, ['--replay', found[1], '--check'], {encoding: 'utf8'});
      assert.equal(check.status, 0, check.stderr);
      assert.match(check.stdout, new RegExp(`^game 1\\b.*score ${entry.score}\\b`, 'm'));
      assert.deepEqual(seen.errors, []);

      // "Watch": the game's page (the board serves it at /play/) opened
      // with the link.
      const watch = await page.$eval('.watch a', (a) => a.href);
      assert.equal(watch, `${board.origin}/play/${found[1]}`);
      game = await browser.newPage();
      const gameSeen = watchPage(game);
      await instrument(game, font);
      await openPage(game, watch, gameSeen);
      assert.equal(await game.evaluate(() => document.body.dataset.replay), 'watching');
      // The replayed game comes to the entry's score (the top row's last
      // number), and the replay to its end.
      await waitForScreen(game, (rows) => new RegExp(`\\b${entry.score}\\s*$`).test(rows[0]),
                          `the replayed game at its score ${entry.score}`, 90000);
      await game.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 60000});
      assert.deepEqual(gameSeen.errors, []);
    } finally {
      await game?.close();
      await page.close();
    }
  });

  test('a daily board and a page that is not there', async () => {
    const daily = await open('/daily/2027-01-04');
    try {
      assert.equal(daily.response.status(), 200);
      assert.match(await daily.page.$eval('h1', (h) => h.textContent), /2027-01-04/);
      assert.deepEqual(await daily.page.$$eval('.days a', (links) => links.map((a) => a.getAttribute('href'))),
                       ['/daily/2027-01-03', '/daily/2027-01-05']);
    } finally {
      await daily.page.close();
    }
    const missing = await open('/no/such/page');
    try {
      assert.equal(missing.response.status(), 404);
      assert.equal(await missing.page.$eval('h1', (h) => h.textContent), 'Not found');
    } finally {
      await missing.page.close();
    }
  });
});
