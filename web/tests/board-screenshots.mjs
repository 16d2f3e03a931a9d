// The README's pictures of the page's Board view on a phone, upright and on
// its side: the real board serving the built page, with the kept replays
// of tests/data/replays ranked on it under a few names, and its view opened
// by a tap.
//
//   HB_BOARD=build/hull-breaker-board HB_WEB_SITE=build-web/site \
//     node web/tests/board-screenshots.mjs docs/screenshots
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import {keptReplays, startBoardIn} from './board-harness.mjs';
import {launchBrowser, paths} from './harness.mjs';

const directory = process.argv[2] || 'docs/screenshots';
const {site} = paths();

const work = mkdtempSync(join(tmpdir(), 'hb-board-pictures-'));
writeFileSync(join(work, 'config.json'), JSON.stringify({secret: 'the-pictures-board-s-secret'}));
const board = await startBoardIn(work, site);
const browser = await launchBrowser();
try {
  const players = [['Marlin', 'two-games-typed-ahead'], ['Skate', 'every-submarine-and-towers'],
                   ['Tarpon', 'overlapping-submarines'], ['Grouper', 'quick-presses']];
  for (const [name, replay] of players) {
    const answer = await fetch(`${board.origin}/api/v1/entries`, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({name, key: `the-key-of-${name}-for-pictures`,
                            replay: readFileSync(join(keptReplays, `${replay}.replay`), 'utf8')}),
    });
    if (answer.status !== 201) throw new Error(`${replay}: ${await answer.text()}`);
  }
  for (const [name, width, height] of [['portrait', 390, 844], ['landscape', 844, 390]]) {
    const page = await browser.newPage();
    await page.setViewport({width, height, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
    await page.goto(board.page);
    await page.waitForFunction(() => window.hullBreakerPage.board &&
                               window.hullBreakerPage.board.ready, {timeout: 20000});
    await (await page.$('#board-open')).tap();
    await page.waitForFunction(() => document.querySelectorAll('#board tbody tr').length > 0);
    await page.screenshot({path: join(directory, `phone-board-${name}.png`)});
    await page.close();
  }
} finally {
  await browser.close();
  await board.stop();
  rmSync(work, {recursive: true, force: true});
}
