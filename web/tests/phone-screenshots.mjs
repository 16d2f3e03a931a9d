// The README's pictures of the page on a phone: the built page in headless
// chromium with touch, held upright at the instructions question and
// sideways in play with charges falling, played by taps alone.
//
//   HB_WEB_SITE=build-web/site HB_WEB_REFERENCE=build/tests/web_reference \
//     node web/tests/phone-screenshots.mjs docs/screenshots
import {join} from 'node:path';

import {
  defaultStepMs, instrument, launchBrowser, openPage, paths, referenceImages, sleep,
  startServer, waitForScreen, watchPage,
} from './harness.mjs';

const directory = process.argv[2] || 'docs/screenshots';
const {site, reference} = paths();
const {font} = referenceImages(reference);

async function tap(page, selector) {
  const {x, y} = await page.$eval(selector, (e) => {
    const r = e.getBoundingClientRect();
    return {x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2};
  });
  await page.touchscreen.tap(x, y);
}

const {server, origin} = await startServer(site);
const browser = await launchBrowser();
try {
  for (const [name, width, height] of [['portrait', 390, 844], ['landscape', 844, 390]]) {
    const page = await browser.newPage();
    await page.setViewport({width, height, deviceScaleFactor: 2, isMobile: true, hasTouch: true});
    await instrument(page, font);
    await openPage(page, `${origin}/`, watchPage(page));
    await tap(page, '#screen');
    await waitForScreen(page, (rows) => rows.some((r) => r.includes('instructions?')),
                        'the question');
    if (name === 'landscape') {
      await tap(page, '#answer-no');
      await waitForScreen(page, (rows) => /\d/.test(rows[0].slice(69)), 'the play field');
      for (let k = 0; k < 3; ++k) {
        await sleep(6 * defaultStepMs);
        await tap(page, '#screen');
      }
      await sleep(3 * defaultStepMs);
    }
    await page.screenshot({path: join(directory, `phone-${name}.png`)});
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
}
