// Lighthouse's audit of the score board's pages as the real server sends
// them: hull-breaker-board (HB_BOARD) started on a database of its own with
// a few kept replays submitted, then each kind of page (the boards, a daily
// board, a player, an entry) audited as audit.mjs audits the game's page,
// phone and desktop, three runs each, the median against the goal.
//
//   HB_BOARD=build/hull-breaker-board HB_WEB_SITE=build-web/site \
//     node web/tests/board-audit.mjs [GOAL]
import {spawnSync} from 'node:child_process';
import {fileURLToPath} from 'node:url';

import {startBoard, submit} from './board-harness.mjs';
import {paths} from './harness.mjs';

const goal = process.argv[2] || '0.98';
const audit = fileURLToPath(new URL('audit.mjs', import.meta.url));
const board = await startBoard(paths().site);
let failed = [];
try {
  const key = 'a key of the audit, long enough';
  let entry = null;
  for (const [name, replay] of [['ada', 'every-submarine-and-towers.replay'],
                                ['Bob.b-2', 'overlapping-submarines.replay'],
                                ['carol', 'two-games-typed-ahead.replay']]) {
    const answer = await submit(board.origin, name, key, replay);
    if (answer.status !== 201) throw new Error(`${replay}: ${answer.status} ${JSON.stringify(answer.body)}`);
    entry ??= answer.body.entries[0];
  }
  const today = new Date().toISOString().slice(0, 10);
  for (const path of ['/', `/daily/${today}`, '/players/ada', `/entries/${entry.id}`]) {
    console.log(`== ${path}`);
    const run = spawnSync(process.execPath, [audit, goal, `${board.origin}${path}`],
                          {stdio: 'inherit'});
    if (run.status !== 0) failed.push(path);
  }
} finally {
  await board.stop();
}
if (failed.length) {
  console.log(`board audit: under the goal of ${goal}: ${failed.join(', ')}`);
  process.exit(1);
}
console.log(`board audit: every page at ${goal} or over on both presets`);
