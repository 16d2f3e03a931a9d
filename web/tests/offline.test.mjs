// The page as a web app from a sub-path of a host: its manifest, and its
// service worker keeping it for a visit without a network, until the host
// has a new build.
import assert from 'node:assert/strict';
import {cpSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {createServer} from 'node:http';
import {join} from 'node:path';
import {after, before, describe, test} from 'node:test';

import {pack} from '../pack.mjs';
import {serve} from '../serve.mjs';
import {
  instrument, launchBrowser, openPage, paths, referenceImages, siteFiles, waitForScreen,
  watchPage,
} from './harness.mjs';

const {site, page: builtPage} = paths();
const {font} = referenceImages(paths().reference);
const subPath = '/games/hull-breaker/';

let browser;
let host;      // the host's folder, the page under subPath
let port = 0;  // the host's port, the same for every build
let server = null;
before(async () => {
  host = mkdtempSync(join(tmpdir(), 'hb-host-'));
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await stopHost();
  rmSync(host, {recursive: true, force: true});
});

async function startHost(siteFolder) {
  const folder = join(host, subPath);
  rmSync(folder, {recursive: true, force: true});
  mkdirSync(folder, {recursive: true});
  cpSync(siteFolder, folder, {recursive: true});
  server = await serve(host, port);
  port = server.address().port;
  return `http://127.0.0.1:${port}${subPath}`;
}

// The host gone: no new connection, and none the browser kept open.
async function stopHost() {
  if (!server) return;
  const closed = new Promise((done) => server.close(done));
  server.closeAllConnections();
  await closed;
  server = null;
}

// The next build as a host would get it: the same page with another title
// and another style sheet, made as the build makes the page.
function nextBuild() {
  const work = mkdtempSync(join(tmpdir(), 'hb-next-'));
  const pageFolder = join(work, 'page');
  cpSync(builtPage, pageFolder, {recursive: true});
  const index = join(pageFolder, 'index.html');
  writeFileSync(index, readFileSync(index, 'utf8').replace(
      /<title>([^<]*)<\/title>/, '<title>$1, the next build</title>'));
  writeFileSync(join(pageFolder, 'page.css'),
                readFileSync(join(pageFolder, 'page.css'), 'utf8') + '\n#bar { gap: 1.1em; }\n');
  const siteFolder = join(work, 'site');
  pack(pageFolder, siteFolder, 'next');
  return {work, siteFolder};
}

// The page's caches and, for each, the addresses it keeps.
async function cached(tab) {
  return tab.evaluate(async () => {
    const kept = {};
    for (const name of await caches.keys())
      kept[name] = (await (await caches.open(name)).keys()).map((r) => r.url).sort();
    return kept;
  });
}

// The addresses a build's cache should hold: each of its files but the
// service worker, the page by its folder's address.
function addressesOf(siteFolder, address) {
  return siteFiles(siteFolder).filter((file) => file !== 'service-worker.js')
      .map((file) => address + (file === 'index.html' ? '' : file)).sort();
}

async function waitForCache(tab, siteFolder, address) {
  const wanted = addressesOf(siteFolder, address);
  const start = Date.now();
  let kept = {};
  while (Date.now() - start < 30000) {
    kept = await cached(tab);
    const names = Object.keys(kept);
    if (names.length === 1 && JSON.stringify(kept[names[0]]) === JSON.stringify(wanted))
      return names[0];
    await new Promise((done) => setTimeout(done, 100));
  }
  assert.fail(`the cache is not the build's files: ${JSON.stringify(kept, null, 1)}`);
}

// The title screen, then a game started: the page plays.
async function plays(tab) {
  await waitForScreen(tab, (rows) => rows.some((r) => r.includes('RELEASE')), 'the title');
  await tab.keyboard.press('Space');
  await waitForScreen(tab, (rows) => rows.some((r) => /instructions/i.test(r)),
                      'the instructions question');
  await tab.keyboard.press('n');
  await waitForScreen(tab, (rows) => /^\s*1\s+0\s*$/.test(rows[0].slice(69)), 'pass 1, score 0');
}

describe('the page from a sub-path, as a web app', () => {
  let tab;
  let seen;
  let address;
  before(async () => {
    address = await startHost(site);
    tab = await browser.newPage();
    seen = watchPage(tab);
    await instrument(tab, font);
    await openPage(tab, address, seen);
  });
  after(async () => tab?.close());

  test('the manifest parses and names the icons the page has, for a phone\'s home screen', async () => {
    const client = await tab.createCDPSession();
    const {url, errors, data} = await client.send('Page.getAppManifest');
    assert.deepEqual(errors, []);
    assert.ok(url.startsWith(address), url);
    const manifest = JSON.parse(data);
    assert.equal(manifest.name, 'HULL BREAKER');
    assert.equal(new URL(manifest.start_url, url).href, address);
    assert.equal(new URL(manifest.scope, url).href, address);
    assert.ok(['fullscreen', 'standalone'].includes(manifest.display), manifest.display);
    assert.match(manifest.orientation, /^landscape/);
    assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/i);
    assert.match(manifest.background_color, /^#[0-9a-f]{6}$/i);
    // Each icon as the browser gets it: its size as said, and the picture
    // of a maskable one within the circle a mask keeps (the middle's four
    // tenths of the side), on the background out to the edges.
    const icons = await tab.evaluate(async (list, base) => Promise.all(list.map(async (icon) => {
      const response = await fetch(new URL(icon.src, base));
      const type = response.headers.get('Content-Type');
      const picture = await createImageBitmap(await response.blob());
      const canvas = new OffscreenCanvas(picture.width, picture.height);
      const context = canvas.getContext('2d');
      context.drawImage(picture, 0, 0);
      const {data} = context.getImageData(0, 0, picture.width, picture.height);
      const at = (x, y) => data.slice((y * picture.width + x) * 4, (y * picture.width + x) * 4 + 4).join();
      const background = at(0, 0);
      let drawn = 0;
      let outsideCircle = 0;
      const middle = picture.width / 2;
      for (let y = 0; y < picture.height; ++y)
        for (let x = 0; x < picture.width; ++x)
          if (at(x, y) !== background) {
            ++drawn;
            if (Math.hypot(x + 0.5 - middle, y + 0.5 - middle) > 0.4 * picture.width) ++outsideCircle;
          }
      return {status: response.status, type, width: picture.width, height: picture.height,
              sizes: icon.sizes, purpose: icon.purpose || 'any', drawn, outsideCircle};
    })), manifest.icons, url);
    for (const icon of icons) {
      assert.equal(icon.status, 200);
      assert.equal(icon.type, 'image/png');
      assert.equal(icon.sizes, `${icon.width}x${icon.height}`);
      assert.ok(icon.drawn > 0, 'the icon shows something');
    }
    const has = (side, purpose) => icons.some((i) => i.width === side && i.purpose.split(' ').includes(purpose));
    assert.ok(has(192, 'any') && has(512, 'any'), JSON.stringify(icons));
    const maskable = icons.filter((i) => i.purpose.split(' ').includes('maskable'));
    assert.ok(maskable.length > 0, 'a maskable icon');
    for (const icon of maskable) assert.equal(icon.outsideCircle, 0, JSON.stringify(icon));
    const {installabilityErrors} = await client.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
  });

  test('after one visit the page opens and plays with the host gone', async () => {
    await waitForCache(tab, site, address);
    await stopHost();
    await tab.reload({waitUntil: 'load'});
    await tab.waitForFunction(() => document.body.dataset.state === 'running' &&
                              window.__hb.frames > 0, {timeout: 20000});
    await plays(tab);
  });

  test('a host that answers with an error of its own opens the kept page', async () => {
    await waitForCache(tab, site, address);
    await stopHost();
    const failing = createServer((request, response) => {
      response.writeHead(500, {'Content-Type': 'text/html'}).end('<title>host error</title>');
    });
    await new Promise((done) => failing.listen(port, '127.0.0.1', done));
    try {
      await tab.reload({waitUntil: 'load'});
      assert.doesNotMatch(await tab.title(), /host error/);
      await tab.waitForFunction(() => document.body.dataset.state === 'running' &&
                                window.__hb.frames > 0, {timeout: 20000});
      await plays(tab);
    } finally {
      const closed = new Promise((done) => failing.close(done));
      failing.closeAllConnections();
      await closed;
    }
  });

  test('a new build at the same address replaces the kept one at the next visit', async () => {
    const oldCache = Object.keys(await cached(tab));
    const next = nextBuild();
    try {
      await startHost(next.siteFolder);
      await tab.goto(address, {waitUntil: 'load'});
      assert.match(await tab.title(), /, the next build$/);
      await tab.waitForFunction(() => document.body.dataset.state === 'running' &&
                                window.__hb.frames > 0, {timeout: 20000});
      const newCache = await waitForCache(tab, next.siteFolder, address);
      assert.ok(!oldCache.includes(newCache), 'a cache of its own');
      // And that build is the one kept.
      await stopHost();
      await tab.reload({waitUntil: 'load'});
      assert.match(await tab.title(), /, the next build$/);
      await tab.waitForFunction(() => document.body.dataset.state === 'running' &&
                                window.__hb.frames > 0, {timeout: 20000});
      await plays(tab);
      const kept = await cached(tab);
      assert.deepEqual(Object.keys(kept), [newCache]);
      for (const url of kept[newCache]) {
        const file = url.slice(address.length) || 'index.html';
        assert.ok(statSync(join(next.siteFolder, file)).isFile(), url);
      }
    } finally {
      rmSync(next.work, {recursive: true, force: true});
    }
  });

  test('no error on the way', () => {
    assert.deepEqual(seen.errors.filter((e) => !e.startsWith('request failed')), []);
  });
});
