// The page's "Best scores": each game the player finishes in the page is
// offered to the table kept in the browser (best-scores.js) once its
// end-of-game line shows, and the panel the bar's button opens shows every
// kind's table, each entry with its replay to watch, save or share.
// Replays watched are not the player's games, and are not offered.
import {
  entriesOfRun, kindHeading, offerGames, openTable, readEntry, readTables, tableSize, updateRun,
} from './best-scores.js';
import {keepPanel} from './panel.js';

const page = window.hullBreakerPage;
const body = document.body;
const opener = document.getElementById('best-scores');
const dialog = document.getElementById('scores');
const closeButton = document.getElementById('scores-close');
const tables = document.getElementById('scores-tables');
const note = document.getElementById('scores-note');

// The table, opened when first needed; why it cannot be, when so.
let database = null;
function table() {
  if (!database)
    database = Promise.resolve().then(() => {
      if (typeof indexedDB === 'undefined' || !indexedDB)
        throw new Error('the browser gives this page no IndexedDB');
      return openTable(indexedDB);
    });
  return database;
}
const cannotKeep = (error) =>
  'The best scores cannot be kept in this browser: ' +
  String(error && error.message || error || 'it refused');

// -- Keeping: the run in progress, and how many of its games were offered.
// A game is offered as soon as its end-of-game line shows, with the run's
// replay up to there; once the run goes on (the answer to the play-again
// question, or the run's end), its entries take the replay that far, so
// that a game watched from the table shows its end-of-game line as the
// player saw it, until the answer.
let run = null;
let prompt = '';
const runName = () => {
  const random = new Uint32Array(1);
  crypto.getRandomValues(random);
  return `${Date.now().toString(36)}-${random[0].toString(36)}`;
};
page.onRunStart = () => {
  prompt = '';
  run = {name: runName(), offered: 0, kept: 0,
         watched: body.dataset.replay === 'watching', keeping: Promise.resolve()};
};
// The end-of-game checkpoint goes into the run's replay just after the
// prompt is told: the replay is read once the program has gone on.
page.onPrompt = (what) => {
  const before = prompt;
  prompt = what;
  if (!run || run.watched) return;
  const ofRun = run;
  if (what === 'play-again') setTimeout(() => keepGames(ofRun));
  else if (before === 'play-again') setTimeout(() => keepReplay(ofRun));
};
// The page may have started its first run before this module came (a
// module runs once all it imports has come): that run is taken up as it
// stands.
if (body.dataset.state === 'running') page.onRunStart();
page.onRunFinished = () => {
  if (run && !run.watched) keepReplay(run);
};
// What the games offered did: for the panel, and for the tests.
page.bestScores = {kept: [], updated: 0, error: ''};

// Each run's changes to the table one after another, in the order asked.
function inTurn(ofRun, change) {
  ofRun.keeping = ofRun.keeping.then(change).catch((error) => {
    page.bestScores.error = cannotKeep(error);
  });
  return ofRun.keeping;
}

function keepGames(ofRun) {
  const {kind, entries} = entriesOfRun(page.replayText(), ofRun.name, Date.now(),
                                       ofRun.offered + 1);
  if (!kind || !entries.length) return;
  ofRun.offered += entries.length;
  inTurn(ofRun, async () => {
    const result = await offerGames(await table(), kind, entries);
    ofRun.kept += result.made.length;
    page.bestScores.kept.push({kind, games: entries.map((e) => e.game), ...result});
  });
}

function keepReplay(ofRun) {
  const text = page.replayText();
  inTurn(ofRun, async () => {
    if (!ofRun.kept) return;
    await updateRun(await table(), ofRun.name, text);
    page.bestScores.updated += 1;
  });
}

// -- The panel.
const element = (name, properties = {}, ...children) => {
  const made = Object.assign(document.createElement(name), properties);
  made.append(...children);
  return made;
};
// "2027-01-04 06:44", the table's own column says it is UTC.
const shownDate = (entry) => entry.date.replace('T', ' ').replace(/:\d\dZ$/, '');

function entryRow(key, entry, rank, id) {
  const cell = (className, ...content) => element('td', {className}, ...content);
  const row = element('tr', {},
      cell('rank', element('span', {id: `${id}-rank`, textContent: String(rank)})),
      cell('score', element('span', {id: `${id}-score`, textContent: String(entry.score)})),
      cell('passes', String(entry.passes)),
      cell('date', element('time', {dateTime: entry.date, textContent: shownDate(entry)})));
  // The entry's replay as the table holds it when the button is pressed:
  // its run may have gone on since the panel was filled.
  const replay = async () => {
    try {
      const now = await readEntry(await table(), key, entry.id);
      return (now || entry).replay;
    } catch (error) {
      return entry.replay;
    }
  };
  const action = (label, act) => {
    const button = element('button', {type: 'button', textContent: label});
    button.setAttribute('aria-describedby', `${id}-rank ${id}-score`);
    button.addEventListener('click', () => act(button));
    return button;
  };
  row.append(cell('actions', element('div', {},
      action('Watch', async () => {
        const text = await replay();
        watching = true;
        dialog.close();
        page.watchText(text, `the best game of ${shownDate(entry)} UTC`);
      }),
      action('Save replay', async () => {
        note.textContent = page.saveText(await replay(), new Date(entry.at), entry.score);
      }),
      action('Copy link', async (button) => {
        const {link, said} = await page.copyLinkOf(await replay());
        button.dataset.link = link;
        note.textContent = said;
      }),
      // Where the page plays for a board (board.js), to it as well.
      ...(page.boardSeen && page.boardSeen() ?
          [action('Submit to the board', async () => {
            page.submitToBoard(await replay(), note);
          })] : []))));
  return row;
}

function kindSection(record, index) {
  const heading = element('h3', {id: `scores-kind-${index}`,
                                 textContent: kindHeading(record)});
  const head = element('tr', {},
      ...['Rank', 'Score', 'Passes', 'Date (UTC)', 'Replay'].map(
          (name) => element('th', {scope: 'col', textContent: name})));
  const rows = record.entries.slice(0, tableSize).map(
      (entry, rank) => entryRow(record.kind, entry, rank + 1, `scores-${index}-${rank + 1}`));
  const grid = element('table', {}, element('thead', {}, head), element('tbody', {}, ...rows));
  grid.setAttribute('aria-labelledby', heading.id);
  const section = element('section', {className: 'kind'}, heading, grid);
  section.dataset.kind = record.kind;
  return section;
}

async function fill() {
  note.textContent = page.bestScores.error;
  let records = [];
  try {
    records = await readTables(await table());
  } catch (error) {
    tables.replaceChildren(element('p', {textContent: cannotKeep(error)}));
    return;
  }
  if (!records.length) {
    tables.replaceChildren(element('p', {
      textContent: 'No games kept yet: each game you finish here is offered to the table ' +
                   `of its kind, which keeps the ${tableSize} best.`,
    }));
    return;
  }
  tables.replaceChildren(...records.map(kindSection));
}

// Closed by Watch, the keys go back to the game; else to the button.
let watching = false;
// A game in play holds still while a panel is open, as the Pause key holds
// it (the board's panel too).
page.pauseForPanel = () => {
  if (prompt === 'play' && !page.paused() && body.dataset.state === 'running')
    page.press('Pause', 0);
};
async function open() {
  page.pauseForPanel();
  watching = false;
  await fill();
  dialog.showModal();
  closeButton.focus();
}
keepPanel({opener, dialog, closeButton, open, watching: () => watching});
