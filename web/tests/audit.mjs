// The web's own audit of the page: Lighthouse (npm lighthouse) in Debian's
// chromium, headless as the browser tests run it, on its phone and desktop
// presets, for the page as it is hosted (from a sub-path of the project's
// own server, which sends the build's compressed copies). Each preset runs
// three times and its median scores count: it prints them, and fails when a
// category is under the goal.
//
//   HB_WEB_SITE=build-web/site node web/tests/audit.mjs [GOAL [ADDRESS]]
//
// GOAL is 0.98 unless given; with an ADDRESS (a host's copy of the page,
// e.g. http://127.0.0.1:8000/games/hull-breaker/) that page is audited.
import {cpSync, mkdirSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

import lighthouse from 'lighthouse';
import desktopConfig from 'lighthouse/core/config/desktop-config.js';

import {serve} from '../serve.mjs';
import {launchBrowser, paths} from './harness.mjs';

const goal = Number(process.argv[2] || 0.98);
const runs = 3;
const categories = ['performance', 'accessibility', 'best-practices', 'seo'];
// What a score under the goal comes from.
const figures = ['first-contentful-paint', 'largest-contentful-paint', 'total-blocking-time',
                 'cumulative-layout-shift', 'speed-index'];

let address = process.argv[3];
let server = null;
const host = mkdtempSync(join(tmpdir(), 'hb-audit-'));
if (!address) {
  // A copy, not a link: the server follows no link out of its folder.
  mkdirSync(join(host, 'games'));
  cpSync(paths().site, join(host, 'games', 'hull-breaker'), {recursive: true});
  server = await serve(host, 0);
  address = `http://127.0.0.1:${server.address().port}/games/hull-breaker/`;
}
const browser = await launchBrowser();

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
let under = [];
try {
  for (const [preset, config] of [['phone', undefined], ['desktop', desktopConfig]]) {
    const scores = Object.fromEntries(categories.map((c) => [c, []]));
    const seen = Object.fromEntries(figures.map((f) => [f, []]));
    for (let run = 0; run < runs; ++run) {
      const page = await browser.newPage();
      try {
        const {lhr} = await lighthouse(address, {
          output: 'json', logLevel: 'error', onlyCategories: categories,
        }, config, page);
        if (lhr.runtimeError) throw new Error(`${preset}: ${lhr.runtimeError.message}`);
        for (const c of categories) scores[c].push(lhr.categories[c].score);
        for (const f of figures) seen[f].push(lhr.audits[f].displayValue);
      } finally {
        await page.close();
      }
    }
    const result = categories.map((c) => [c, median(scores[c])]);
    console.log(`${preset}: ` + result.map(([c, s]) => `${c} ${s.toFixed(2)}`).join(', ') +
                `  (runs: ${categories.map((c) => scores[c].join('/')).join(', ')})`);
    console.log(`  ${figures.map((f) => `${f} ${seen[f].join(' / ')}`).join('; ')}`);
    under = under.concat(result.filter(([, s]) => s < goal).map(([c, s]) => `${preset} ${c} ${s}`));
  }
} finally {
  await browser.close();
  server?.close();
  rmSync(host, {recursive: true, force: true});
}
if (under.length) {
  console.log(`audit: under the goal of ${goal}: ${under.join(', ')}`);
  process.exit(1);
}
console.log(`audit: every category at ${goal} or over on both presets`);
