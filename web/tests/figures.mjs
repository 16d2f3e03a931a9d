// The web page's figures from one run in headless chromium: the download
// (the program's .wasm and .js as the build compressed them for a server
// to send, gzip and brotli),
// the time from the start of loading to the first title frame, and the CPU
// the browser's processes take during the title animation and in play, in
// a 1024 x 800 page; then, on a phone-sized page with touch, the time from
// a tap (and from a Down key) to its charge on the canvas.
//
//   HB_WEB_SITE=build-web/site HB_WEB_REFERENCE=build/tests/web_reference \
//     node web/tests/figures.mjs          (bench/figures.sh does all this)
import {existsSync, readFileSync, readdirSync, statSync} from 'node:fs';
import {join} from 'node:path';

import {
  chargeCodes, defaultStepMs, instrument, launchBrowser, openPage, openWatched, paths,
  referenceImages, siteFile, siteFiles, sleep, startServer, waitForScreen, watchPage,
} from './harness.mjs';

const {site, reference} = paths();
const {font} = referenceImages(reference);

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

// The bytes a server sends, from the build's compressed copies beside
// each file (FILE.gz, FILE.br), or the file itself where it has none.
function downloadSizes() {
  const size = (path) => statSync(path).size;
  const sent = (path, suffix) => (existsSync(path + suffix) ? size(path + suffix) : size(path));
  const sizes = {raw: 0, gzip: 0, brotli: 0};
  for (const name of ['hull-breaker.wasm', 'hull-breaker.js']) {
    const path = siteFile(site, name);
    sizes.raw += size(path);
    sizes.gzip += sent(path, '.gz');
    sizes.brotli += sent(path, '.br');
  }
  let page = 0;
  for (const name of siteFiles(site)) page += sent(join(site, name), '.br');
  return {...sizes, page};
}

// CPU time (user + system) of a process and all its descendants, in
// seconds, from /proc.
function treeCpuSeconds(root) {
  const children = new Map();
  const cpu = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / 100);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    total += cpu.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

async function cpuShare(pid, seconds) {
  const before = treeCpuSeconds(pid);
  const start = performance.now();
  await sleep(seconds * 1000);
  const elapsed = (performance.now() - start) / 1000;
  return (treeCpuSeconds(pid) - before) / elapsed;
}

// From a press to its charge on the canvas, `count` times: the press's
// time as the page's own listeners see the event, and the first frame the
// program draws with a new charge on rows 2 or 3 (where a charge starts).
// A press that comes while a hit's effect holds the play (the game serves
// it when the effect ends) is counted apart.
async function pressToCharge(page, press, count) {
  const delays = [];
  let duringAHit = 0;
  for (let k = 0; k < count; ++k) {
    await page.evaluate((codes) => {
      const hb = window.__hb;
      const charges = new Set(codes);
      const onTop = (data) => {
        const columns = new Set();
        for (const row of [2, 3])
          hb.reader.codes(data, row).forEach((c, i) => charges.has(c) && columns.add(i + 1));
        return columns;
      };
      const before = onTop(hb.picture.getContext('2d').getImageData(0, 0, 720, 400).data);
      hb.pressAt = 0;
      hb.chargeAt = 0;
      hb.mark = (event) => {
        if (!hb.pressAt) hb.pressAt = event.timeStamp;
      };
      addEventListener('pointerdown', hb.mark, true);
      addEventListener('keydown', hb.mark, true);
      hb.watch = (data, at) => {
        if (hb.pressAt && !hb.chargeAt && [...onTop(data)].some((c) => !before.has(c)))
          hb.chargeAt = at;
      };
    }, Array.from(chargeCodes));
    await press();
    await page.waitForFunction(() => window.__hb.chargeAt > 0, {timeout: 5000})
        .catch(() => {});
    const {delay, hit} = await page.evaluate(() => {
      const hb = window.__hb;
      hb.watch = null;
      removeEventListener('pointerdown', hb.mark, true);
      removeEventListener('keydown', hb.mark, true);
      // A hit's six tones go to the speaker at the start of its effect,
      // which then holds the play for a second and a half or so.
      const end = hb.chargeAt || performance.now();
      return {delay: hb.chargeAt ? hb.chargeAt - hb.pressAt : null,
              hit: hb.tones.some((t) => t.sentAt > hb.pressAt - 2000 && t.sentAt < end)};
    });
    if (hit) ++duringAHit;
    else if (delay !== null) delays.push(delay);
    // A charge takes 48 steps to fall: no more than three fall at once, so
    // that every press finds a free one.
    await sleep(2000);
  }
  if (process.env.HB_FIGURES_VERBOSE) console.log(JSON.stringify(delays));
  delays.sort((a, b) => a - b);
  return {delays, duringAHit};
}

function describeDelays(what, {delays, duringAHit}) {
  if (!delays.length) return `${what}: no charge seen`;
  const median = delays[Math.floor(delays.length / 2)];
  return `${what}: median ${median.toFixed(0)} ms, at most ${delays[delays.length - 1].toFixed(0)} ms ` +
      `over ${delays.length} presses (one step is ${defaultStepMs.toFixed(2)} ms` +
      `${duringAHit ? `; ${duringAHit} more during a hit's effect, left out` : ''})`;
}

const {server, origin} = await startServer(site);
const browser = await launchBrowser();
try {
  const {page, seen} = await openWatched(browser, `${origin}/`, font);
  const firstFrameMs = await page.evaluate(() => window.__hb.firstFrameAt);
  const pid = browser.process().pid;
  // In its first seconds the browser compiles the program's busy code
  // again, optimised, in the background: counted apart.
  const settling = await cpuShare(pid, 5);
  const title = await cpuShare(pid, 10);
  await page.keyboard.press('Space');
  await waitForScreen(page, (rows) => rows.some((r) => /instructions/i.test(r)),
                      'the instructions question');
  await page.keyboard.press('n');
  await waitForScreen(page, (rows) => rows[0].slice(69).trim() !== '', 'the play field');
  await sleep(1000);
  const play = await cpuShare(pid, 10);
  const sizes = downloadSizes();
  console.log(`download, the program's .wasm + .js: ${kb(sizes.raw)} raw, ` +
              `${kb(sizes.gzip)} gzip, ${kb(sizes.brotli)} brotli ` +
              `(the whole page, brotli: ${kb(sizes.page)})`);
  console.log(`start of loading to the first title frame: ${firstFrameMs.toFixed(0)} ms`);
  console.log(`CPU in the first 5 s of the title (the browser optimising the program): ` +
              `${(settling * 100).toFixed(1)} % of one core`);
  console.log(`CPU during the title animation, the next 10 s: ${(title * 100).toFixed(1)} % of one core`);
  console.log(`CPU in play at the default pace: ${(play * 100).toFixed(1)} % of one core`);
  if (seen.errors.length) console.log(`errors: ${seen.errors.join('; ')}`);
  await page.close();

  // A fresh game for each kind of press, on a phone-sized page with touch,
  // each over a game's first passes.
  for (const [what, press] of [
    ['a tap to its charge on the canvas, a 390 x 844 page with touch',
     (phone, tap) => tap('#screen')],
    ['the Down key to its charge on the canvas, the same page',
     (phone) => phone.keyboard.press('ArrowDown')],
  ]) {
    const phone = await browser.newPage();
    const phoneSeen = watchPage(phone);
    await phone.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                             hasTouch: true});
    await instrument(phone, font);
    await openPage(phone, `${origin}/`, phoneSeen);
    const tap = async (selector) => {
      const {x, y} = await phone.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return {x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2};
      });
      await phone.touchscreen.tap(x, y);
    };
    await tap('#screen');
    await waitForScreen(phone, (rows) => rows.some((r) => /instructions/i.test(r)),
                        'the instructions question');
    await tap('#answer-no');
    await waitForScreen(phone, (rows) => rows[0].slice(69).trim() !== '', 'the play field');
    await sleep(1000);
    console.log(describeDelays(what, await pressToCharge(phone, () => press(phone, tap), 12)));
    if (phoneSeen.errors.length) console.log(`errors: ${phoneSeen.errors.join('; ')}`);
    await phone.close();
  }
} finally {
  await browser.close();
  server.close();
}
