// The build's last step (web/pack.mjs) on a small page of its own: names
// with their content's hash, the mentions changed to match, the service
// worker's list, the compressed copies.
import assert from 'node:assert/strict';
import {createHash} from 'node:crypto';
import {mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {after, describe, test} from 'node:test';
import {brotliDecompressSync, gunzipSync} from 'node:zlib';

import {pack} from '../pack.mjs';

const work = mkdtempSync(join(tmpdir(), 'hb-pack-'));
after(() => rmSync(work, {recursive: true, force: true}));

// A page whose files name each other as the real one's do, with one name
// the end of another's (app.js, my-app.js).
const page = {
  'index.html': '<link rel="manifest" href="manifest.webmanifest">' +
      '<link rel="stylesheet" href="style.css"><script src="app.js"></script>' +
      '<script src="./my-app.js"></script>',
  'app.js': 'fetch("data.wasm"); navigator.serviceWorker.register("service-worker.js");',
  'my-app.js': '// not app.js.map, nor app.json\nconsole.log("mine");',
  'style.css': 'body { color: red; }',
  'data.wasm': Buffer.from([0, 97, 115, 109, 1, 0, 0, 0, ...new Array(200).fill(7)]),
  'manifest.webmanifest': JSON.stringify({icons: [{src: 'icon.png'}]}),
  'icon.png': Buffer.from([137, 80, 78, 71, 13, 10, 26, 10, 1, 2, 3]),
  'service-worker.js': "'use strict';\nconst build = {version: 'unbuilt', files: []};\n",
};

let count = 0;
const sha = (data) => createHash('sha256').update(data).digest('hex');
const served = (names) => names.filter((name) => !/\.(br|gz)$/.test(name));
// The file a plain name became: NAME.HASH.EXT, or itself.
const escape = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
function become(names, plain) {
  const dot = plain.lastIndexOf('.');
  const hashed = new RegExp(`^${escape(plain.slice(0, dot))}\\.[0-9a-f]{12}${escape(plain.slice(dot))}$`);
  return names.find((name) => name === plain || hashed.test(name));
}

describe('the hosted page from the page\'s files', () => {
  test('every file but the page and the service worker has its content\'s hash in its name', () => {
    const {names, read} = build(page);
    assert.deepEqual(served(names).length, Object.keys(page).length);
    for (const name of served(names)) {
      if (name === 'index.html' || name === 'service-worker.js') continue;
      const match = /^(.*)\.([0-9a-f]{12})(\.[a-z]+)$/.exec(name);
      assert.ok(match, name);
      assert.ok(Object.hasOwn(page, match[1] + match[3]), `${name} is of no page file`);
      assert.equal(match[2], sha(read(name)).slice(0, 12), name);
    }
  });

  test('each mention of a file names the file as it is now, and only whole names change', () => {
    const {names, read} = build(page);
    const index = read('index.html').toString();
    for (const plain of ['manifest.webmanifest', 'style.css', 'app.js', 'my-app.js'])
      assert.ok(index.includes(`"${plain === 'my-app.js' ? './' : ''}${become(names, plain)}"`),
                `${plain} in ${index}`);
    const app = read(become(names, 'app.js')).toString();
    assert.ok(app.includes(`"${become(names, 'data.wasm')}"`), app);
    assert.ok(app.includes('"service-worker.js"'), 'the service worker keeps its name');
    assert.equal(read(become(names, 'my-app.js')).toString(), page['my-app.js']);
    const manifest = JSON.parse(read(become(names, 'manifest.webmanifest')));
    assert.equal(manifest.icons[0].src, become(names, 'icon.png'));
  });

  test('the service worker is told every other file and a version they make', () => {
    const {names, read} = build(page);
    const source = read('service-worker.js').toString();
    const line = /^const build = (\{.*\});$/m.exec(source);
    assert.ok(line, source);
    const told = JSON.parse(line[1]);
    const expected = served(names).filter((n) => n !== 'service-worker.js')
        .map((n) => (n === 'index.html' ? './' : n)).sort();
    assert.deepEqual(told.files, expected);
    assert.match(told.version, /^9\.8\.7-[0-9a-f]{12}$/);
    // Another build of the same files is the same, byte for byte.
    const again = build(page);
    assert.deepEqual(again.names, names);
    for (const name of names) assert.deepEqual(again.read(name), read(name), name);
  });

  test('a changed file changes its name, the names of the files that name it, and the version', () => {
    const before = build(page);
    const version = (b) => /"version":"([^"]+)"/.exec(b.read('service-worker.js'))[1];
    const renamedIn = (after) => Object.keys(page).filter((plain) =>
      become(before.names, plain) !== become(after.names, plain)).sort();
    for (const [changed, renamed] of [
      ['data.wasm', ['app.js', 'data.wasm']],
      ['style.css', ['style.css']],
      // The page itself keeps its name; only what it says is new.
      ['index.html', []],
    ]) {
      const after = build({...page, [changed]: Buffer.concat([Buffer.from(page[changed]),
                                                                Buffer.from('\n')])});
      assert.deepEqual(renamedIn(after), renamed, changed);
      assert.notDeepEqual(before.read('index.html'), after.read('index.html'), changed);
      assert.notEqual(version(before), version(after), changed);
    }
  });

  test('text and program files have brotli and gzip copies that are the same bytes', () => {
    const {names, read} = build(page);
    for (const name of served(names)) {
      const compressed = names.filter((n) => n === `${name}.br` || n === `${name}.gz`);
      if (name.endsWith('.png')) {
        assert.deepEqual(compressed, [], name);
        continue;
      }
      for (const copy of compressed) {
        const decode = copy.endsWith('.br') ? brotliDecompressSync : gunzipSync;
        assert.deepEqual(decode(read(copy)), read(name), copy);
      }
    }
    const wasm = become(names, 'data.wasm');
    assert.ok(names.includes(`${wasm}.br`) && names.includes(`${wasm}.gz`), 'the program compressed');
  });

  test('files that name each other are refused, by name', () => {
    assert.throws(() => build({...page, 'style.css': '/* see app.js */',
                               'app.js': '/* see style.css */'}),
                  /(app\.js -> style\.css -> app\.js|style\.css -> app\.js -> style\.css)/);
  });
});

// The site made of a page of these files.
function build(files) {
  const folder = join(work, `page-${++count}`);
  const site = join(work, `site-${count}`);
  mkdirSync(folder);
  for (const [name, content] of Object.entries(files)) writeFileSync(join(folder, name), content);
  pack(folder, site, '9.8.7');
  return {site, names: readdirSync(site).sort(), read: (name) => readFileSync(join(site, name))};
}
