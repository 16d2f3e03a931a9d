// Playing for a score board from the page: which board (the one that serves
// the page, or the one the hosted page's meta tag names), the player's name
// and the key that owns it (kept in IndexedDB, never shown), "Submit to the
// board" for a finished run and for an entry of the best scores, the Board
// view of the best of all time and of today with each game to watch, the
// board's game of the day, and the games submitted while the board did not
// answer, kept and sent once it does.
import {keepPanel} from './panel.js';

const page = window.hullBreakerPage;
const body = document.body;
const boardButton = document.getElementById('board-open');
const dialog = document.getElementById('board');
const closeButton = document.getElementById('board-close');
const lists = document.getElementById('board-lists');
const waitingLine = document.getElementById('board-waiting');
const boardNote = document.getElementById('board-note');
const nameDialog = document.getElementById('board-name');
const nameForm = document.getElementById('board-name-form');
const nameInput = document.getElementById('board-name-input');
const submitRunButton = document.getElementById('submit-run');
const endedNote = document.getElementById('ended-note');
const todaysGame = document.getElementById('todays-game');

// The board's address, ending in "/": a hosted page's meta tag names it
// (web/archive.sh --board fills it in); else a board that serves the page
// (hull-breaker-board --site) marks the page's files with its address from
// the page's folder.
const named = document.querySelector('meta[name="hull-breaker-board"]');
const namedBoard = named ? named.content.trim() : '';
const folder = new URL('.', location.href);
const boardAt = (address) => {
  const base = new URL(address, folder);
  if (!base.pathname.endsWith('/')) base.pathname += '/';
  return base;
};
let boardBase = boardAt(namedBoard || '.');
const api = (path) => new URL('api/v1/' + path, boardBase).href;
// An entry's page on the board, made from its number alone: whatever else
// a board's answer says does not become a link.
const entryPage = (id) => new URL(`entries/${Math.trunc(Number(id)) || 0}`, boardBase).href;
// The largest replay the page plays (replays.js takes no more from a file).
const maxReplayBytes = 1 << 20;
const nameRule = /^[A-Za-z0-9_.-]{1,16}$/;

// -- The browser's store: the player's name and key, whether a board has
// answered here, and the submissions that wait for it.
let database = null;
function store() {
  if (!database)
    database = new Promise((done, failed) => {
      if (typeof indexedDB === 'undefined' || !indexedDB)
        throw new Error('the browser gives this page no IndexedDB');
      const opening = indexedDB.open('hull-breaker-board', 1);
      opening.onupgradeneeded = () => {
        opening.result.createObjectStore('settings');
        opening.result.createObjectStore('waiting', {autoIncrement: true});
      };
      opening.onsuccess = () => done(opening.result);
      opening.onerror = () => failed(opening.error);
    });
  return database;
}
async function inStore(name, mode, act) {
  const db = await store();
  return new Promise((done, failed) => {
    const transaction = db.transaction(name, mode);
    const result = act(transaction.objectStore(name));
    transaction.oncomplete = () => done(result && 'result' in result ? result.result : result);
    transaction.onerror = () => failed(transaction.error);
    transaction.onabort = () => failed(transaction.error);
  });
}
const setting = (key) => inStore('settings', 'readonly', (s) => s.get(key));
const setSetting = (key, value) => inStore('settings', 'readwrite', (s) => s.put(value, key));
const waitingList = () => inStore('waiting', 'readonly', (s) => {
  const all = [];
  s.openCursor().onsuccess = (event) => {
    const cursor = event.target.result;
    if (!cursor) return;
    all.push({id: cursor.key, ...cursor.value});
    cursor.continue();
  };
  return all;
});
const keepWaiting = (item) => inStore('waiting', 'readwrite', (s) => s.add(item));
const dropWaiting = (id) => inStore('waiting', 'readwrite', (s) => s.delete(id));

// The key that owns the name: 32 random bytes in hexadecimal, made once.
function newKey() {
  const bytes = new Uint8Array(32);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// The name, asked the first time (and again after the board said it is
// another key's); null when the player does not give one.
function askName(why) {
  return new Promise((done) => {
    document.getElementById('board-name-why').textContent = why;
    nameInput.value = '';
    nameDialog.returnValue = '';
    nameDialog.addEventListener('close', () => {
      done(nameDialog.returnValue === 'ok' && nameRule.test(nameInput.value) ?
           nameInput.value : null);
    }, {once: true});
    nameDialog.showModal();
    nameInput.focus();
  });
}
nameForm.addEventListener('submit', (event) => {
  // Only a good name closes the form with "ok"; the browser's own check of
  // the pattern says why not.
  if (event.submitter && event.submitter.value === 'ok' && !nameForm.reportValidity())
    event.preventDefault();
});
async function identity() {
  let who = await setting('identity');
  if (!who || !who.name) {
    const name = await askName(who && who.taken ?
        `The board gave "${who.taken}" to another player: choose another name.` :
        'The board shows your games under this name (1 to 16 of A–Z a–z 0–9 _ . -).');
    if (!name) return null;
    who = {name, key: (who && who.key) || newKey()};
    await setSetting('identity', who);
  }
  return who;
}

// -- Asking the board.
// What the board answered to a submission, as the page says it: {text,
// link, id} (link: the entry's page, when ranked; later: the board asks
// for it again later), or null when no board answered (the game then
// waits).
async function post(who, replay) {
  let answer;
  try {
    answer = await fetch(api('entries'), {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({name: who.name, key: who.key, replay}),
      cache: 'no-store',
    });
  } catch (error) {
    return null;
  }
  // A proxy's word that the board is away is no answer of the board's.
  if ([502, 504].includes(answer.status)) return null;
  const json = await answer.json().catch(() => ({}));
  if (answer.status === 429 || answer.status === 503) {
    const wait = answer.headers.get('Retry-After');
    return {text: (answer.status === 429 ? 'the board takes no more from here for now' :
                   json.error || 'the board is busy') +
                  `: try again in ${wait ? wait + ' s' : 'a while'}`,
            later: true};
  }
  if (answer.status !== 201 || !Array.isArray(json.entries) || !json.entries.length) {
    if (answer.status === 403) await setSetting('identity', {key: who.key, taken: who.name});
    return {text: 'the board did not rank it: ' + (json.error || `HTTP ${answer.status}`)};
  }
  const best = json.entries.reduce((a, b) => (b.rank < a.rank ? b : a));
  const each = json.entries.map((e) => `${e.score} is ${ordinal(e.rank)} on the board` +
      (e.daily ? ` and ${ordinal(e.daily.rank)} of the day` : ''));
  return {text: 'Ranked: ' + each.join('; '), link: entryPage(best.id), id: best.id};
}
function ordinal(n) {
  const tens = n % 100;
  const suffix = tens >= 11 && tens <= 13 ? 'th' : ['th', 'st', 'nd', 'rd'][n % 10] || 'th';
  return n + suffix;
}
async function getJson(path) {
  const answer = await fetch(api(path), {cache: 'no-store'});
  const json = await answer.json().catch(() => null);
  if (!answer.ok || !json) throw new Error((json && json.error) || `HTTP ${answer.status}`);
  return json;
}

// -- The board, once it has answered: the day's code and game, what waits.
let day = null; // {date, code}
let seen = false; // a board has answered this page, now or before
function say(note, answer) {
  note.replaceChildren(answer.text);
  if (answer.link) {
    const link = Object.assign(document.createElement('a'),
                               {href: answer.link, textContent: 'the entry'});
    link.className = 'entry-link';
    note.append(' — ', link);
  }
}

async function showWaiting() {
  const waiting = await waitingList().catch(() => []);
  const count = waiting.length;
  boardButton.textContent = count ? `Board (${count} waiting)` : 'Board';
  waitingLine.textContent = count ?
      `${count === 1 ? 'One game waits' : count + ' games wait'} for the board to answer; ` +
      'it goes as soon as the page is online again.' : '';
  return count;
}

// The games kept while the board did not answer, sent in order; the first
// that finds no board stops the round, to go on next time.
let sending = null;
function sendWaiting() {
  if (!sending)
    sending = (async () => {
      for (const item of await waitingList()) {
        const who = await setting('identity');
        if (!who || !who.name) break;
        const answer = await post(who, item.replay);
        // Not now: it waits on, for the next time the page is online.
        if (!answer || answer.later) break;
        await dropWaiting(item.id);
        boardNote.replaceChildren();
        say(boardNote, {...answer, text: `${item.what}: ${answer.text}`});
        page.board.sent.push(answer);
      }
    })().catch(() => {}).finally(() => {
      sending = null;
      showWaiting();
    });
  return sending;
}

// Submits a replay's text; what the board said goes into `note`.
async function submit(replay, note, what) {
  note.textContent = 'Sending to the board…';
  let who;
  try {
    who = await identity();
  } catch (error) {
    note.textContent = 'The board needs a name and a key this browser cannot keep: ' +
        String(error && error.message || error);
    return;
  }
  if (!who) {
    note.textContent = 'Not sent: the board needs a name.';
    return;
  }
  const answer = await post(who, replay);
  if (answer) {
    say(note, answer);
    if (answer.id) page.board.ranked.push(answer);
    return;
  }
  await keepWaiting({replay, what, at: Date.now()});
  const count = await showWaiting();
  note.textContent = `The board does not answer: the game is kept (${count} waiting) and ` +
      'sent when the page is online again.';
}

// Whether a board serves the page: its files carry the board's mark. (A
// static host is not asked for the board's API, which it would answer with
// a "not found" the browser reports as the page's error.) The page itself
// is asked, a small file the service worker may have kept; a HEAD would
// have the browser report its unread body as a failed request.
async function servingBoard() {
  const answer = await fetch(folder, {cache: 'no-store'});
  await answer.arrayBuffer();
  return answer.headers.get('X-Hull-Breaker-Board');
}

async function findBoard() {
  try {
    if (!namedBoard) {
      const serving = await servingBoard();
      if (serving === null) {
        page.board.ready = true;
        return;
      }
      boardBase = boardAt(serving);
    }
    day = await getJson('day');
    seen = true;
    await setSetting('board', {page: folder.href, board: boardBase.href}).catch(() => {});
  } catch (error) {
    // Away now, but it answered this page before: the page plays for it.
    const before = await setting('board').catch(() => null);
    if (before && before.page === folder.href &&
        (!namedBoard || before.board === boardBase.href)) {
      boardBase = boardAt(before.board);
      seen = true;
    }
  }
  if (day) {
    // Today's game is the board's: a game of its code ranks on its day's
    // board too. An address that asks for today's game plays it.
    todaysGame.href = `?challenge=${day.code}`;
    if (new URLSearchParams(location.search).has('daily'))
      location.replace(`?challenge=${day.code}${location.hash}`);
  }
  if (seen) {
    boardButton.hidden = false;
    body.dataset.board = day ? 'answering' : 'away';
    await showWaiting();
    sendWaiting();
  }
  page.board.ready = true;
}

// -- Submitting from the page: the run that ended, and the best scores.
let runWatched = false;
const runStart = page.onRunStart;
page.onRunStart = () => {
  if (runStart) runStart();
  runWatched = body.dataset.replay === 'watching';
  endedNote.textContent = '';
};
const runFinished = page.onRunFinished;
page.onRunFinished = () => {
  if (runFinished) runFinished();
  submitRunButton.hidden = !seen || runWatched || !page.replayText();
};
submitRunButton.addEventListener('click', () => {
  const replay = page.replayText();
  submitRunButton.hidden = true;
  submit(replay, endedNote, 'The game that ended');
});
// The best scores' panel offers each entry's replay.
page.submitToBoard = (replay, note) => (seen ? submit(replay, note, 'A best game') : null);
page.boardSeen = () => seen;
page.board = {ready: false, ranked: [], sent: []};

// -- The Board view.
const element = (name, properties = {}, ...children) => {
  const made = Object.assign(document.createElement(name), properties);
  made.append(...children);
  return made;
};
let watching = false;
async function watchEntry(id, note) {
  try {
    const entry = await getJson(`entries/${Math.trunc(Number(id)) || 0}`);
    if (typeof entry.replay !== 'string' || entry.replay.length > maxReplayBytes)
      throw new Error(`its replay is not one of up to ${maxReplayBytes} bytes`);
    watching = true;
    dialog.close();
    page.watchText(entry.replay, `${entry.name}'s game on the board`);
  } catch (error) {
    note.textContent = 'The board does not give that game: ' +
        String(error && error.message || error);
  }
}
function boardTable(title, id, entries) {
  const heading = element('h3', {id, textContent: title});
  if (!entries.length)
    return element('section', {}, heading, element('p', {textContent: 'No games yet.'}));
  const head = element('tr', {}, ...['Rank', 'Name', 'Score', 'Passes', 'Game'].map(
      (name) => element('th', {scope: 'col', textContent: name})));
  const rows = entries.slice(0, 10).map((entry) => {
    const rank = entry.board === 'all' && entry.daily && id === 'board-today' ?
        entry.daily.rank : entry.rank;
    const cell = (className, ...content) => element('td', {className}, ...content);
    const label = `${id}-${entry.id}`;
    const watch = element('button', {type: 'button', textContent: 'Watch'});
    watch.setAttribute('aria-describedby', `${label}-name ${label}-score`);
    watch.addEventListener('click', () => watchEntry(entry.id, boardNote));
    const link = element('a', {href: entryPage(entry.id), textContent: 'Entry'});
    link.setAttribute('aria-describedby', `${label}-name ${label}-score`);
    return element('tr', {},
        cell('rank', String(rank)),
        cell('name', element('span', {id: `${label}-name`, textContent: entry.name})),
        cell('score', element('span', {id: `${label}-score`, textContent: String(entry.score)})),
        cell('passes', String(entry.passes)),
        cell('actions', element('div', {}, watch, link)));
  });
  const grid = element('table', {}, element('thead', {}, head), element('tbody', {}, ...rows));
  grid.setAttribute('aria-labelledby', id);
  return element('section', {className: 'kind'}, heading, grid);
}
async function fill() {
  try {
    const [all, today] = await Promise.all([
      getJson('boards/all'),
      getJson('day').then((d) => getJson(`boards/daily/${d.date}`)),
    ]);
    lists.replaceChildren(boardTable('All time', 'board-all', all.entries),
                          boardTable(`Today (${today.date}, UTC)`, 'board-today',
                                     today.entries));
  } catch (error) {
    lists.replaceChildren(element('p', {
      textContent: 'The board does not answer now; what waits for it goes when it does.',
    }));
  }
}
async function open() {
  if (page.pauseForPanel) page.pauseForPanel();
  watching = false;
  boardNote.replaceChildren();
  await Promise.all([fill(), showWaiting()]);
  dialog.showModal();
  closeButton.focus();
  sendWaiting();
}
keepPanel({opener: boardButton, dialog, closeButton, open, watching: () => watching});

addEventListener('online', () => {
  if (seen) sendWaiting();
});
findBoard();
