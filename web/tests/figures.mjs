// The web page's figures from one run in headless chromium: the download
// (the program's .wasm and .js as a server sends them, gzip and brotli),
// the time from the start of loading to the first title frame, and the CPU
// the browser's processes take during the title animation and in play, in
// a 1024 x 800 page.
//
//   HB_WEB_SITE=build-web/site HB_WEB_REFERENCE=build/tests/web_reference \
//     node web/tests/figures.mjs          (bench/figures.sh does all this)
import {readFileSync, readdirSync} from 'node:fs';
import {join} from 'node:path';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

import {
  instrument, launchBrowser, openPage, paths, referenceImages, sleep, startServer,
  waitForScreen, watchPage,
} from './harness.mjs';

const {site, reference} = paths();
const {font} = referenceImages(reference);

const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

function downloadSizes() {
  const sizes = {raw: 0, gzip: 0, brotli: 0};
  for (const name of ['hull-breaker.wasm', 'hull-breaker.js']) {
    const data = readFileSync(join(site, name));
    sizes.raw += data.length;
    sizes.gzip += gzipSync(data, {level: 6}).length;
    sizes.brotli += brotliCompressSync(data, {
      params: {[constants.BROTLI_PARAM_QUALITY]: 11},
    }).length;
  }
  let page = 0;
  for (const name of readdirSync(site))
    page += gzipSync(readFileSync(join(site, name)), {level: 6}).length;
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

const {server, origin} = await startServer(site);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  const seen = watchPage(page);
  await instrument(page, font);
  await openPage(page, `${origin}/`, seen);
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
              `(the whole page, gzip: ${kb(sizes.page)})`);
  console.log(`start of loading to the first title frame: ${firstFrameMs.toFixed(0)} ms`);
  console.log(`CPU in the first 5 s of the title (the browser optimising the program): ` +
              `${(settling * 100).toFixed(1)} % of one core`);
  console.log(`CPU during the title animation, the next 10 s: ${(title * 100).toFixed(1)} % of one core`);
  console.log(`CPU in play at the default pace: ${(play * 100).toFixed(1)} % of one core`);
  if (seen.errors.length) console.log(`errors: ${seen.errors.join('; ')}`);
} finally {
  await browser.close();
  server.close();
}
