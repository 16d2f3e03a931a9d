// The player's best games, kept in the browser: the ten best games of each
// kind (each pace apart, each challenge code apart from ordinary games),
// each entry with its score, the passes it played, its date (UTC) and the
// replay of its run, which the page watches, saves and shares as it does
// its own runs.
//
// The table is one IndexedDB object store with a record per kind. A game is
// offered in one readwrite transaction that reads the kind's record, merges
// the game in and writes the record back: the browser runs such
// transactions on one store one after another, so two tabs that finish at
// once both land.
//
// A module with no page of its own in it: the pure parts (a run's kind and
// games from its replay, the merge) run in node's tests as they are.

export const tableSize = 10;
// The pace of two clock ticks a step, the game's own.
export const normalPaceNs = 109850664;
export const databaseName = 'hull-breaker';
export const storeName = 'best-scores';
const databaseVersion = 1;

// The kind of a run's games, from its replay's header: {paceNs, challenge}
// (the code's six digits, or null for an ordinary game); null when the
// text is no replay.
export function kindOfReplay(text) {
  let paceNs = null;
  let challenge = null;
  const lines = text.split('\n');
  if (!/^hull-breaker replay \d+$/.test(lines[0])) return null;
  // The header runs to the first entry, which starts with its input point.
  for (const line of lines.slice(1)) {
    if (/^\d/.test(line)) break;
    const pace = /^pace (\d+)ns$/.exec(line);
    if (pace) paceNs = Number(pace[1]);
    const code = /^challenge ([0-9a-f]{6})$/.exec(line);
    if (code) challenge = code[1];
  }
  return paceNs === null ? null : {paceNs, challenge};
}

// The name a kind's record is kept under.
export function kindKey(kind) {
  return `pace ${kind.paceNs}ns` + (kind.challenge ? ` challenge ${kind.challenge}` : '');
}

// The heading a kind's table has in the page.
export function kindHeading(kind) {
  const pace = kind.paceNs === normalPaceNs ? '' :
      `pace ${Number((kind.paceNs / 1e6).toFixed(3))} ms`;
  if (kind.challenge) return `Challenge ${kind.challenge}` + (pace ? `, ${pace}` : '');
  return pace ? `Ordinary games, ${pace}` : 'Ordinary games';
}

// Every game of a run that came to its end-of-game line, in order:
// {game (from 1), score, passes (the pass checkpoints of that game)}.
export function finishedGames(text) {
  const games = [];
  let passes = 0;
  for (const line of text.split('\n')) {
    if (/^\d+ pass \d+ /.test(line)) {
      ++passes;
      continue;
    }
    const over = /^\d+ over score (-?\d+) /.exec(line);
    if (over) {
      games.push({game: games.length + 1, score: Number(over[1]), passes});
      passes = 0;
    }
  }
  return games;
}

// The date as the table shows it: UTC to the second, "2027-01-04T06:44:09Z".
export function utcDate(at) {
  return new Date(at).toISOString().replace(/\.\d+Z$/, 'Z');
}

// Whether `a` stands above `b` in their table: the higher score, and of two
// equal ones the earlier game (by its time, then its run, then its place in
// the run).
export function ranksAbove(a, b) {
  if (a.score !== b.score) return a.score > b.score;
  if (a.at !== b.at) return a.at < b.at;
  if (a.run !== b.run) return a.run < b.run;
  return a.game < b.game;
}

// One kind's table with `offered` games merged in: the best `tableSize`,
// best first, each game once (a game offered again keeps its first entry).
// `made`: the offered games that stand in it, with their rank from 1.
export function mergeTable(entries, offered) {
  const byId = new Map();
  for (const entry of [...entries, ...offered])
    if (!byId.has(entry.id)) byId.set(entry.id, entry);
  const kept = [...byId.values()]
      .sort((a, b) => (ranksAbove(a, b) ? -1 : ranksAbove(b, a) ? 1 : 0))
      .slice(0, tableSize);
  const made = [];
  kept.forEach((entry, index) => {
    if (offered.some((o) => o.id === entry.id) && !entries.some((e) => e.id === entry.id))
      made.push({entry, rank: index + 1});
  });
  return {entries: kept, made};
}

// The entries a run's finished games make, from its replay's text at the
// end of its last game (`run`: the run's name, `at`: when, in ms since the
// epoch; `from`: games before it are left out, already offered).
export function entriesOfRun(text, run, at, from = 1) {
  const kind = kindOfReplay(text);
  if (!kind) return {kind: null, entries: []};
  const entries = finishedGames(text).filter((g) => g.game >= from).map((g) => ({
    id: `${run}/${g.game}`, run, game: g.game, score: g.score, passes: g.passes,
    at, date: utcDate(at), replay: text,
  }));
  return {kind, entries};
}

// -- The table in IndexedDB (`factory`: the browser's indexedDB).

const done = (request) => new Promise((resolve, reject) => {
  request.onsuccess = () => resolve(request.result);
  request.onerror = () => reject(request.error);
});
const finished = (transaction) => new Promise((resolve, reject) => {
  transaction.oncomplete = () => resolve();
  transaction.onerror = () => reject(transaction.error);
  transaction.onabort = () => reject(transaction.error || new Error('the change was given up'));
});

export async function openTable(factory) {
  const request = factory.open(databaseName, databaseVersion);
  request.onupgradeneeded = () => {
    request.result.createObjectStore(storeName, {keyPath: 'kind'});
  };
  // Another tab with an older version open asks to let go.
  const database = await done(request);
  database.onversionchange = () => database.close();
  return database;
}

// Offers one kind's games: the kind's record read, merged and written in
// one transaction. What made the table, with the count after it.
export async function offerGames(database, kind, offered) {
  const transaction = database.transaction(storeName, 'readwrite');
  const store = transaction.objectStore(storeName);
  const result = {made: [], count: 0};
  const key = kindKey(kind);
  const read = store.get(key);
  read.onsuccess = () => {
    const old = read.result ? read.result.entries : [];
    const merged = mergeTable(old, offered);
    result.made = merged.made;
    result.count = merged.entries.length;
    if (merged.made.length)
      store.put({kind: key, paceNs: kind.paceNs, challenge: kind.challenge,
                 entries: merged.entries});
  };
  await finished(transaction);
  return result;
}

// A run's entries, in every kind's table, given the run's replay as it
// stands later (the run gone on past their end-of-game lines), in one
// transaction. Nothing else changes.
export async function updateRun(database, run, text) {
  const transaction = database.transaction(storeName, 'readwrite');
  const store = transaction.objectStore(storeName);
  const read = store.getAll();
  read.onsuccess = () => {
    for (const record of read.result) {
      if (!record.entries.some((e) => e.run === run)) continue;
      record.entries = record.entries.map((e) => (e.run === run ? {...e, replay: text} : e));
      store.put(record);
    }
  };
  await finished(transaction);
}

// One entry as the table holds it now, by its kind's key and its id; null
// when it is no longer there.
export async function readEntry(database, key, id) {
  const transaction = database.transaction(storeName, 'readonly');
  const record = await done(transaction.objectStore(storeName).get(key));
  return (record && record.entries.find((e) => e.id === id)) || null;
}

// Every kind's table, ordinary games first (the normal pace first, then
// by pace), then the challenges, the one played last first.
export async function readTables(database) {
  const transaction = database.transaction(storeName, 'readonly');
  const records = await done(transaction.objectStore(storeName).getAll());
  const latest = (record) => Math.max(...record.entries.map((e) => e.at));
  const order = (r) => [r.challenge ? 1 : 0, r.paceNs === normalPaceNs ? 0 : 1,
                        r.challenge ? -latest(r) : r.paceNs];
  return records.filter((r) => r.entries.length).sort((a, b) => {
    const [x, y] = [order(a), order(b)];
    for (let i = 0; i < x.length; ++i)
      if (x[i] !== y[i]) return x[i] - y[i];
    return 0;
  });
}
