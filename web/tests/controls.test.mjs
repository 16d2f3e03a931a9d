// The page played without a keyboard: by touch on a phone-sized page
// (chromium's touch emulation, at a phone's device scale) and by a gamepad
// the test holds (a stand-in for navigator.getGamepads); and the page at
// the sizes and in the browsers that used to trip it (a tiny window, an
// audio context refused). Every check is on what a player sees: the canvas
// read back into character codes, the boxes of the picture and the buttons.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {
  chargeCodes, chargeNear, defaultStepMs, instrument, launchBrowser, openPage, openWatched, paths,
  referenceImages, rowCodes, screenText, shipColumn, sleep, startServer, waitForScreen, watchPage,
} from './harness.mjs';

const {site, reference} = paths();
const {font} = referenceImages(reference);

let browser;
let origin;
let server;
before(async () => {
  ({server, origin} = await startServer(site));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  server?.close();
});

const phone = (width, height) => ({width, height, deviceScaleFactor: 3, isMobile: true,
                                   hasTouch: true});
const portrait = phone(390, 844);
const landscape = phone(844, 390);

async function openOn(viewport, query = '', prepare = async () => {}) {
  return openWatched(browser, `${origin}/${query}`, font, async (page) => {
    await page.setViewport(viewport);
    await prepare(page);
  });
}

const onQuestion = (rows) => rows.some((r) => r.includes('Do you wish to see instructions?'));
const onPlayField = (rows) => /^\s*\d+\s+\d+\s*$/.test(rows[0].slice(69)) &&
    !rows.some((r) => r.includes('PLAY AGAIN'));
const onPlayAgain = (rows) => rows.some((r) => r.includes('PLAY AGAIN [y/n]'));

// The picture's box and every button a player can see, in CSS pixels.
function boxes(page) {
  return page.evaluate(() => {
    const rect = (e) => {
      const r = e.getBoundingClientRect();
      return {left: r.left, top: r.top, right: r.right, bottom: r.bottom,
              width: r.width, height: r.height};
    };
    return {
      view: {width: innerWidth, height: innerHeight},
      picture: rect(document.getElementById('screen')),
      buttons: Array.from(document.querySelectorAll('button'))
          .filter((b) => b.getClientRects().length > 0)
          .map((b) => ({name: b.textContent, whole: b.scrollWidth <= b.clientWidth + 1,
                        ...rect(b)})),
    };
  });
}

// Every button a player can see is one for a thumb: 44 CSS pixels each way
// at least, its label whole, all of it on the page.
function assertThumbSized({view, buttons}, at) {
  for (const b of buttons) {
    assert.ok(b.width >= 44 && b.height >= 44, `"${b.name}" is small, ${at}`);
    assert.ok(b.whole, `"${b.name}" shows its label cut short, ${at}`);
    assert.ok(b.left >= 0 && b.top >= 0 && b.right <= view.width &&
              b.bottom <= view.height, `"${b.name}" is cut, ${at}`);
  }
}

async function tapPicture(page) {
  const {picture} = await boxes(page);
  await page.touchscreen.tap((picture.left + picture.right) / 2,
                             (picture.top + picture.bottom) / 2);
}

async function tapButton(page, id) {
  const box = await page.$eval(id, (b) => {
    const r = b.getBoundingClientRect();
    return {x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2};
  });
  await page.touchscreen.tap(box.x, box.y);
}

// The columns where a charge starts in the frames the program draws while
// `during` runs: a new charge shows first on row 2 or 3 (it may move on at
// its first step), under the destroyer, so each drop adds the column the
// destroyer stood over.
async function dropsDuring(page, during) {
  await page.evaluate((codes) => {
    const hb = window.__hb;
    const charges = new Set(codes);
    const columnsOnTop = (data) => {
      const columns = new Set();
      for (const row of [2, 3])
        hb.reader.codes(data, row).forEach((c, i) => charges.has(c) && columns.add(i + 1));
      return columns;
    };
    const before = columnsOnTop(window.__hb.picture.getContext('2d')
        .getImageData(0, 0, 720, 400).data);
    hb.drops = new Set();
    hb.watch = (data) => columnsOnTop(data).forEach((c) => before.has(c) || hb.drops.add(c));
  }, Array.from(chargeCodes));
  await during();
  return page.evaluate(() => {
    window.__hb.watch = null;
    return Array.from(window.__hb.drops);
  });
}

// Waits until a charge has started (a hit's effect holds the play for a
// second or two), then two steps more, for a second one that should not come.
async function aDropAndTwoSteps(page) {
  const start = Date.now();
  while (Date.now() - start < 4000 && await page.evaluate(() => window.__hb.drops.size) === 0)
    await sleep(20);
  await sleep(2 * defaultStepMs);
}

describe('the page on a phone, by touch', () => {
  for (const [name, viewport] of [['portrait', portrait], ['landscape', landscape]]) {
    test(`${name}: the picture whole at 4:3 and as large as fits, large buttons beside it, no scrolling or zooming`, async () => {
      const {page, seen} = await openOn(viewport);
      try {
        const check = async (where) => {
          const {view, picture, buttons} = await boxes(page);
          const at = `${name} at ${where}: ${JSON.stringify({picture, buttons})}`;
          assert.ok(Math.abs(picture.width * 3 / 4 - picture.height) <= 1, `not 4:3, ${at}`);
          assert.ok(picture.left >= 0 && picture.top >= 0 && picture.right <= view.width &&
                    picture.bottom <= view.height, `the picture is cut, ${at}`);
          const fits = Math.min(view.width, view.height * 4 / 3);
          const across = viewport === portrait ? picture.width : picture.height * 4 / 3;
          assert.ok(across >= 0.6 * fits, `the picture is small, ${at}`);
          if (viewport === portrait)
            assert.ok(picture.width >= view.width - 1, `not the full width, ${at}`);
          else
            assert.ok(picture.height >= view.height - 1, `not the full height, ${at}`);
          assert.ok(buttons.some((b) => b.name === 'Pause'), `no Pause, ${at}`);
          assert.ok(buttons.some((b) => /mute/i.test(b.name)), `no Mute, ${at}`);
          assertThumbSized({view, buttons}, at);
          for (const b of buttons) {
            const overlaps = b.left < picture.right && picture.left < b.right &&
                b.top < picture.bottom && picture.top < b.bottom;
            assert.ok(!overlaps, `"${b.name}" covers the picture, ${at}`);
          }
          await page.evaluate(() => scrollTo(200, 200));
          assert.deepEqual(await page.evaluate(() => [scrollX, scrollY]), [0, 0],
                           `the page scrolls, ${at}`);
          return buttons.map((b) => b.name);
        };
        const atTitle = await check('the title');
        assert.ok(!atTitle.includes('Yes') && !atTitle.includes('No'), atTitle.join());
        await tapPicture(page);
        await waitForScreen(page, onQuestion, 'the question after a tap');
        const atQuestion = await check('the question');
        assert.ok(atQuestion.includes('Yes') && atQuestion.includes('No'), atQuestion.join());
        // A double tap on the picture does not zoom, and a long press
        // opens no menu; neither answers the question.
        await tapPicture(page);
        await tapPicture(page);
        const {picture} = await boxes(page);
        const menuLeft = await page.evaluate((x, y) => {
          const event = new MouseEvent('contextmenu', {bubbles: true, cancelable: true,
                                                       clientX: x, clientY: y});
          return document.elementFromPoint(x, y).dispatchEvent(event);
        }, picture.left + 10, picture.top + 10);
        assert.equal(menuLeft, false, 'the long-press menu was left to the browser');
        await sleep(300);
        assert.equal(await page.evaluate(() => visualViewport.scale), 1);
        assert.ok(onQuestion(await screenText(page)), 'taps answered the question');
        // Once the program has ended (here at the break key twice in play,
        // from a keyboard), the page's word on it is over the picture, and
        // its button is for a thumb too.
        await tapButton(page, '#answer-no');
        await waitForScreen(page, onPlayField, 'the play field');
        await page.keyboard.down('Control');
        await page.keyboard.press('c');
        await page.keyboard.press('c');
        await page.keyboard.up('Control');
        await page.waitForFunction(() => document.body.dataset.state === 'ended',
                                   {timeout: 5000});
        const atEnd = await boxes(page);
        const endAt = `${name} at the end: ${JSON.stringify(atEnd.buttons)}`;
        assert.ok(atEnd.buttons.some((b) => b.name === 'Start again'), endAt);
        assertThumbSized(atEnd, endAt);
        const word = await page.$eval('#ended', (e) => {
          const r = e.getBoundingClientRect();
          return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
        });
        for (const b of atEnd.buttons.filter((b) => b.name !== 'Start again')) {
          const covered = b.left < word.right && word.left < b.right &&
              b.top < word.bottom && word.top < b.bottom;
          assert.ok(!covered, `the word at the end covers "${b.name}", ${endAt}`);
        }
        assert.deepEqual(seen.errors, []);
      } finally {
        await page.close();
      }
    });
  }

  describe('in play at the default pace', () => {
    let page;
    let seen;
    before(async () => {
      ({page, seen} = await openOn(portrait));
    });
    after(async () => page?.close());

    test('the first tap starts the game and the sound', async () => {
      assert.equal(await page.evaluate(() => window.__hb.gains.length), 0);
      await tapPicture(page);
      await waitForScreen(page, onQuestion, 'the question');
      await page.waitForFunction(() => window.__hb.gains.length === 1 &&
                                 document.getElementById('sound-hint').hidden, {timeout: 5000});
    });

    test('"Yes" shows the instructions, a tap goes on through the pages, "No" starts the game', async () => {
      await tapButton(page, '#answer-yes');
      await waitForScreen(page, (rows) => rows[9].startsWith('INSTRUCTIONS:'), 'page 1');
      for (const first of ['You drop a hull breaker', 'You get four passes']) {
        await tapPicture(page);
        await waitForScreen(page, (rows) => rows[9].startsWith(first), `the page of "${first}"`);
      }
      await tapPicture(page);
      await waitForScreen(page, onQuestion, 'the question again');
      await tapButton(page, '#answer-no');
      const rows = await waitForScreen(page, onPlayField, 'the play field');
      assert.ok(shipColumn(await rowCodes(page, 1)) > 0, rows[0]);
      assert.equal(await page.$eval('#answers', (e) => e.hidden), true, 'the answers stay');
    });

    test('a tap on the picture drops a charge under the destroyer', async () => {
      const column = shipColumn(await rowCodes(page, 1));
      assert.ok(column > 0, 'the destroyer is on row 1');
      await tapPicture(page);
      const start = Date.now();
      let found = null;
      while (!found && Date.now() - start < 4000) {
        found = await chargeNear(page, column);
        if (!found) await sleep(20);
      }
      assert.ok(found, `no charge under column ${column}`);
    });

    test('a finger held on the picture drops one charge, not one a step', async () => {
      const {picture} = await boxes(page);
      const x = (picture.left + picture.right) / 2;
      const y = (picture.top + picture.bottom) / 2;
      const drops = await dropsDuring(page, async () => {
        await page.touchscreen.touchStart(x, y);
        await sleep(12 * defaultStepMs);
        await page.touchscreen.touchEnd();
        await aDropAndTwoSteps(page);
      });
      assert.equal(drops.length, 1, `charges started at columns ${drops}`);
    });

    for (const [id, shows] of [
      ['#mute', () => page.$eval('#mute', (b) => b.getAttribute('aria-pressed') === 'true')],
      ['#pause', async () => (await screenText(page))[24].includes(' PAUSED ')],
    ]) {
      test(`a tap on ${id} does what it says and drops no charge`, async () => {
        const drops = await dropsDuring(page, async () => {
          await tapButton(page, id);
          await sleep(300);
          assert.ok(await shows(), `${id} did nothing`);
          await tapButton(page, id);
          await sleep(6 * defaultStepMs);
        });
        assert.deepEqual(drops, []);
        assert.ok(!(await screenText(page))[24].includes('PAUSED'), 'still paused');
      });
    }

    test('no error', () => assert.deepEqual(seen.errors, []));
  });
});

// The page's navigator.wakeLock hands out locks the test can see.
async function withStandInWakeLock(page) {
  await page.evaluateOnNewDocument(() => {
    const locks = window.__locks = [];
    const wakeLock = {
      async request(type) {
        const lock = {type, released: false, async release() {
          lock.released = true;
        }};
        locks.push(lock);
        return lock;
      },
    };
    Object.defineProperty(Navigator.prototype, 'wakeLock', {get: () => wakeLock,
                                                            configurable: true});
  });
}

// -- Gamepads: the page's navigator.getGamepads answers with the pads the
// test plugs in, their buttons as the test holds them.
async function withStandInPads(page) {
  await page.evaluateOnNewDocument(() => {
    const pads = window.__pads = [null, null, null, null];
    Navigator.prototype.getGamepads = function () {
      return pads.slice();
    };
  });
}

// Plugged in with the buttons numbered in `held` already down.
function plug(page, index, held = []) {
  return page.evaluate((i, down) => {
    window.__pads[i] = {
      index: i, id: `stand-in pad ${i}`, mapping: 'standard', connected: true, timestamp: 0,
      axes: [0, 0, 0, 0],
      buttons: Array.from({length: 17}, (_, b) => down.includes(b)
        ? {pressed: true, touched: true, value: 1}
        : {pressed: false, touched: false, value: 0}),
    };
    dispatchEvent(new Event('gamepadconnected'));
  }, index, held);
}

function unplug(page, index) {
  return page.evaluate((i) => {
    window.__pads[i] = null;
    dispatchEvent(new Event('gamepaddisconnected'));
  }, index);
}

const button = {south: 0, east: 1, back: 8, start: 9, down: 13};

// Holds the button down for a few frames and lets it go.
async function press(page, name, index = 0) {
  const set = (on) => page.evaluate((i, b, down) => {
    window.__pads[i].buttons[b] = {pressed: down, touched: down, value: down ? 1 : 0};
  }, index, button[name], on);
  await set(true);
  await sleep(150);
  await set(false);
  await sleep(150);
}

async function openWithPads(query = '') {
  return openWatched(browser, `${origin}/${query}`, font, withStandInPads);
}

async function padDropsUnderTheDestroyer(page, name, index = 0) {
  const column = shipColumn(await rowCodes(page, 1));
  assert.ok(column > 0, 'the destroyer is on row 1');
  const drops = await dropsDuring(page, async () => {
    await press(page, name, index);
    await aDropAndTwoSteps(page);
  });
  assert.equal(drops.length, 1, `charges started at columns ${drops}`);
  assert.ok(drops[0] <= column && drops[0] >= column - 3,
            `a charge at column ${drops[0]}, the destroyer at ${column}`);
}

describe('the page with a gamepad, at the default pace', () => {
  let page;
  let seen;
  before(async () => {
    ({page, seen} = await openWithPads());
    await plug(page, 0);
  });
  after(async () => page?.close());

  test('Start goes on from the title; at the question the answers show on the page\'s line, not on the screen', async () => {
    await press(page, 'start');
    const rows = await waitForScreen(page, onQuestion, 'the question');
    const hint = await page.$eval('#pad-hint', (e) => (e.hidden ? '' : e.textContent));
    assert.match(hint, /south button y, east button n/);
    assert.ok(!rows.join('\n').includes('south'), rows.join('\n'));
  });

  test('south answers "y", Start goes on through the pages, east answers "n"', async () => {
    await press(page, 'south');
    await waitForScreen(page, (rows) => rows[9].startsWith('INSTRUCTIONS:'), 'page 1');
    for (let k = 0; k < 3; ++k) await press(page, 'start');
    await waitForScreen(page, onQuestion, 'the question again');
    await press(page, 'east');
    await waitForScreen(page, onPlayField, 'the play field');
    assert.equal(await page.$eval('#pad-hint', (e) => e.hidden), true);
  });

  test('south drops one charge under the destroyer, and so does the D-pad\'s down', async () => {
    await padDropsUnderTheDestroyer(page, 'south');
    await padDropsUnderTheDestroyer(page, 'down');
  });

  test('back pauses, and another button goes on without dropping a charge', async () => {
    await press(page, 'back');
    await waitForScreen(page, (rows) => rows[24].includes(' PAUSED '), 'the pause mark');
    const drops = await dropsDuring(page, async () => {
      await press(page, 'south');
      await waitForScreen(page, (rows) => !rows[24].includes('PAUSED'), 'the mark to go');
      await sleep(3 * defaultStepMs);
    });
    assert.deepEqual(drops, []);
  });

  test('a pad unplugged changes nothing else; one plugged in during the game works at once', async () => {
    await unplug(page, 0);
    const column = shipColumn(await rowCodes(page, 1));
    // The destroyer sails on (a hit's effect may hold it a second or two).
    let now = column;
    const start = Date.now();
    while ((now === column || now === 0) && Date.now() - start < 5000) {
      await sleep(defaultStepMs);
      now = shipColumn(await rowCodes(page, 1));
    }
    assert.ok(now > 0 && now !== column, `the destroyer stood at ${column}`);
    await plug(page, 1);
    await padDropsUnderTheDestroyer(page, 'south', 1);
  });

  test('a pad unplugged with a button held and plugged back still holding it presses it once', async () => {
    const hold = (down) => page.evaluate((b, on) => {
      window.__pads[1].buttons[b] = {pressed: on, touched: on, value: on ? 1 : 0};
    }, button.south, down);
    await hold(true);
    await sleep(150);
    await unplug(page, 1);
    // The charge that press dropped falls to its end, so that the press to
    // come finds a slot free however loaded the machine is.
    const start = Date.now();
    const falling = () => page.evaluate((codes) => {
      const data = window.__hb.picture.getContext('2d').getImageData(0, 0, 720, 400).data;
      for (let row = 2; row <= 25; ++row)
        if (window.__hb.reader.codes(data, row).some((c) => codes.includes(c))) return true;
      return false;
    }, Array.from(chargeCodes));
    while (Date.now() - start < 10000 && await falling()) await sleep(50);
    const drops = await dropsDuring(page, async () => {
      await plug(page, 1, [button.south]);
      await aDropAndTwoSteps(page);
      await sleep(2 * defaultStepMs); // held on: no more
    });
    await hold(false);
    assert.equal(drops.length, 1, `charges started at columns ${drops}`);
  });

  test('no error', () => assert.deepEqual(seen.errors, []));
});

// Whole games, fast, without a key: start, "n", the game to its end, "y"
// for another, "n" at its end.
describe('a whole game without a keyboard', () => {
  const ways = [
    ['by touch', async () => {
      const {page, seen} = await openOn(portrait, '?pace=20', withStandInWakeLock);
      return {page, seen, start: () => tapPicture(page), yes: () => tapButton(page, '#answer-yes'),
              no: () => tapButton(page, '#answer-no'), drop: () => tapPicture(page)};
    }],
    ['by gamepad', async () => {
      const {page, seen} = await openWithPads('?pace=20');
      await plug(page, 0);
      return {page, seen, start: () => press(page, 'start'), yes: () => press(page, 'south'),
              no: () => press(page, 'east'), drop: () => press(page, 'south')};
    }],
  ];
  for (const [name, open] of ways) {
    test(name, async () => {
      const {page, seen, start, yes, no, drop} = await open();
      try {
        // The screen is kept awake while a game runs, where the browser
        // has a wake lock (the stand-in's locks: held, released).
        const locks = () => page.evaluate(() => window.__locks &&
            window.__locks.map((lock) => (lock.released ? 'released' : 'held')));
        const awake = [];
        await start();
        await waitForScreen(page, onQuestion, 'the question');
        awake.push(await locks());
        await no();
        await waitForScreen(page, onPlayField, 'the play field');
        for (let k = 0; k < 5; ++k) await drop();
        awake.push(await locks());
        await waitForScreen(page, onPlayAgain, 'the end line', 90000);
        await yes();
        await waitForScreen(page, onPlayField, 'a new game');
        await waitForScreen(page, onPlayAgain, 'the end line again', 90000);
        await no();
        await page.waitForFunction(() => document.body.dataset.state === 'ended',
                                   {timeout: 10000});
        awake.push(await locks());
        const atEnd = await boxes(page);
        const endAt = `${name} at the end: ${JSON.stringify(atEnd.buttons)}`;
        assert.ok(atEnd.buttons.some((b) => b.name === 'Start again'), endAt);
        if (name === 'by touch') assertThumbSized(atEnd, endAt);
        if (awake[0]) { // the page with the gamepad has no stand-in
          assert.deepEqual(awake, [[], ['held'], ['released', 'released']]);
        }
        assert.deepEqual(seen.errors, []);
      } finally {
        await page.close();
      }
    });
  }
});

describe('the page where it used to fail', () => {
  test('in a 100 x 80 window the page does not scroll, and the whole picture shows', async () => {
    const {page} = await openOn({width: 100, height: 80});
    try {
      await page.evaluate(() => scrollTo(200, 200));
      const state = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return {scroll: [scrollX, scrollY],
                size: [document.documentElement.scrollWidth, document.documentElement.scrollHeight],
                picture: [r.left, r.top, r.right, r.bottom]};
      });
      assert.deepEqual(state.scroll, [0, 0], JSON.stringify(state));
      assert.ok(state.size[0] <= 100 && state.size[1] <= 80, JSON.stringify(state));
      const [left, top, right, bottom] = state.picture;
      assert.ok(left >= 0 && top >= 0 && right <= 100 && bottom <= 80 && right - left > 0,
                JSON.stringify(state));
    } finally {
      await page.close();
    }
  });

  test('a browser that refuses an audio context: the keys play on, the sound line says why', async () => {
    const page = await browser.newPage();
    const seen = watchPage(page);
    await page.evaluateOnNewDocument(() => {
      window.AudioContext = function () {
        throw new DOMException('audio is not allowed here', 'NotAllowedError');
      };
    });
    await instrument(page, font);
    try {
      await openPage(page, `${origin}/`, seen);
      await page.keyboard.press('Space');
      await waitForScreen(page, onQuestion, 'the question after a key');
      const hint = await page.$eval('#sound-hint', (e) => (e.hidden ? '' : e.textContent));
      assert.match(hint, /^no sound: .*audio is not allowed here/);
      await page.keyboard.press('n');
      await waitForScreen(page, onPlayField, 'the play field');
      const column = shipColumn(await rowCodes(page, 1));
      await page.keyboard.press('ArrowDown');
      const start = Date.now();
      let found = null;
      while (!found && Date.now() - start < 1500) {
        found = await chargeNear(page, column);
        if (!found) await sleep(20);
      }
      assert.ok(found, 'Down dropped no charge');
    } finally {
      await page.close();
    }
  });
});
