// The page's table of best games (web/best-scores.js) in node, without a
// browser: a run's games read from its replay as the native program checks
// them, and the merge that keeps the ten best of a kind.
//
//   HB_BINARY=build/hull-breaker node --test web/tests/best-scores.test.mjs
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {readdirSync, readFileSync} from 'node:fs';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {describe, test} from 'node:test';

import {
  entriesOfRun, finishedGames, kindHeading, kindKey, kindOfReplay, mergeTable, normalPaceNs,
  tableSize,
} from '../best-scores.js';

const binary = process.env.HB_BINARY || 'build/hull-breaker';
const keptDir = fileURLToPath(new URL('../../tests/data/replays/', import.meta.url));
const kept = readdirSync(keptDir).filter((name) => name.endsWith('.replay')).sort();

describe('a run\'s games from its replay', () => {
  test('are the games the native check finds finished, with their scores', () => {
    let games = 0;
    for (const name of kept) {
      const text = readFileSync(join(keptDir, name), 'utf8');
      const check = spawnSync(binary, ['--replay', join(keptDir, name), '--check'],
                              {encoding: 'utf8'});
      assert.equal(check.status, 0, `${name}: ${check.stderr}`);
      const natively = [...check.stdout.matchAll(/^game (\d+): score (-?\d+),/gm)]
          .map((m) => ({game: Number(m[1]), score: Number(m[2])}));
      const found = finishedGames(text);
      assert.deepEqual(found.map(({game, score}) => ({game, score})), natively, name);
      // A finished game plays its four passes at least.
      for (const game of found) assert.ok(game.passes >= 4, `${name}: ${JSON.stringify(game)}`);
      games += found.length;
    }
    assert.ok(games >= 3, 'the kept replays finish games');
    const bonus = finishedGames(readFileSync(join(keptDir, 'bonus-passes-and-drift.replay'),
                                             'utf8'));
    assert.ok(bonus[0].passes > 4, 'a game that earned bonus passes counts them');
  });

  test('are of the kind its header says: the pace, and the challenge apart', () => {
    const ordinary = kindOfReplay(readFileSync(join(keptDir, 'break.replay'), 'utf8'));
    const challenge = kindOfReplay(readFileSync(join(keptDir, 'challenge.replay'), 'utf8'));
    assert.deepEqual(ordinary, {paceNs: normalPaceNs, challenge: null});
    assert.deepEqual(challenge, {paceNs: normalPaceNs, challenge: '3fa2c1'});
    // Format 3 names no challenge in words of its own for an ordinary game.
    const none = 'hull-breaker replay 3\nprogram 1.2.0\npace 10000000ns\nseed none\n' +
                 'challenge none\n1 key x\n';
    assert.deepEqual(kindOfReplay(none), {paceNs: 10000000, challenge: null});
    const keys = new Set([ordinary, challenge, kindOfReplay(none)].map(kindKey));
    assert.equal(keys.size, 3, 'each kind kept apart');
    assert.deepEqual([ordinary, challenge, kindOfReplay(none)].map(kindHeading),
                     ['Ordinary games', 'Challenge 3fa2c1', 'Ordinary games, pace 10 ms']);
    assert.equal(kindOfReplay('not a replay\npace 1ns\n'), null);
    assert.deepEqual(entriesOfRun('not a replay', 'r', 0), {kind: null, entries: []});
  });
});

describe('a kind\'s table', () => {
  const game = (score, at, run = `run-${at}`, n = 1) =>
    ({id: `${run}/${n}`, run, game: n, score, passes: 4, at, date: '', replay: ''});
  // Offered one at a time, as games end.
  const offerAll = (games) => games.reduce(
      ({entries, made}, g) => {
        const merged = mergeTable(entries, [g]);
        return {entries: merged.entries, made: [...made, merged.made.map((m) => m.rank)]};
      }, {entries: [], made: []});

  test('eleven games keep ten: the lowest goes, the rest best first', () => {
    const scores = [40, 120, 7, 95, 300, 61, 0, 88, 150, 33, 210];
    const {entries, made} = offerAll(scores.map((s, i) => game(s, 1000 + i)));
    assert.equal(entries.length, tableSize);
    const best = [...scores].sort((a, b) => b - a).slice(0, tableSize);
    assert.deepEqual(entries.map((e) => e.score), best);
    assert.ok(!entries.some((e) => e.score === 0), 'the lowest was pushed out');
    // Each made the table at its rank then: 210, the last, stands 2nd.
    assert.deepEqual(made.at(-1), [2]);
    // A twelfth below all of them does not make it.
    assert.deepEqual(mergeTable(entries, [game(1, 5000)]).made, []);
  });

  test('of equal scores the earlier game stands above, and a full table keeps it', () => {
    const full = Array.from({length: tableSize}, (_, i) => game(100, 2000 + i));
    const {entries, made} = mergeTable(full, [game(100, 1500), game(100, 9000)]);
    assert.deepEqual(made.map((m) => [m.entry.at, m.rank]), [[1500, 1]]);
    assert.deepEqual(entries.map((e) => e.at),
                     [1500, ...full.slice(0, tableSize - 1).map((e) => e.at)]);
    // Two games of one run at the same moment: the first game first.
    const same = mergeTable([], [game(50, 7, 'r', 2), game(50, 7, 'r', 1)]);
    assert.deepEqual(same.entries.map((e) => e.game), [1, 2]);
  });

  test('a game offered again is kept once, with its first entry', () => {
    const first = game(80, 10);
    const again = {...first, replay: 'later'};
    const {entries, made} = mergeTable([first], [again]);
    assert.deepEqual(entries, [first]);
    assert.deepEqual(made, []);
  });

  test('a run\'s games after the ones offered are the new entries', () => {
    const text = readFileSync(join(keptDir, 'two-games-typed-ahead.replay'), 'utf8');
    const at = Date.UTC(2027, 0, 4, 6, 44, 9, 500);
    const {entries} = entriesOfRun(text, 'r1', at, 2);
    assert.deepEqual(entries.map(({id, game: n, date}) => ({id, game: n, date})),
                     [{id: 'r1/2', game: 2, date: '2027-01-04T06:44:09Z'}]);
    assert.equal(entries[0].replay, text);
  });
});
