// Makes the page as a host serves it from the page's files as they are
// built: every file but index.html and the service worker gets its
// content's hash in its name (NAME.HASH.EXT), and every mention of a file's
// name in the others is changed to match, so that a host may keep those
// files for ever; the service worker is told the files and the version they
// make; every text and program file gets brotli and gzip copies beside it
// (FILE.br, FILE.gz) for servers that send those as they are. With a
// BOARD (an http or https address), the page plays for that score board
// rather than for one that serves it.
//
//   node web/pack.mjs PAGE-FOLDER SITE-FOLDER VERSION [BOARD]
//
// Every file in the page's folder is taken, whoever added it; SITE-FOLDER
// is made anew.
import {createHash} from 'node:crypto';
import {mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync} from 'node:fs';
import {dirname, extname, join, posix, relative, resolve, sep} from 'node:path';
import {brotliCompressSync, constants, gzipSync} from 'node:zlib';

export const serviceWorker = 'service-worker.js';
const unhashed = new Set(['index.html', serviceWorker]);
// Files whose text may name other files, and the files worth compressing.
const textTypes = new Set(['.html', '.js', '.mjs', '.css', '.webmanifest', '.json', '.svg', '.txt']);
const compressedTypes = new Set([...textTypes, '.wasm']);
export const hashLength = 12;

function filesIn(folder) {
  const found = [];
  const walk = (path) => {
    for (const entry of readdirSync(path, {withFileTypes: true})) {
      const full = join(path, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) found.push(relative(folder, full).split(sep).join(posix.sep));
    }
  };
  walk(folder);
  return found.sort();
}

// A name as a whole word of an address: not the end of a longer name, nor
// the start of one.
function mentionOf(name) {
  const escaped = name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return new RegExp(`(?<![\\w.-])${escaped}(?![\\w-]|\\.\\w)`, 'g');
}

const digest = (data) => createHash('sha256').update(data).digest('hex');

function hashedName(name, data) {
  const extension = posix.extname(name);
  return `${name.slice(0, name.length - extension.length)}.` +
         `${digest(data).slice(0, hashLength)}${extension}`;
}

// The page's text naming `board` in its setting, the board's meta tag.
export function withBoard(html, board) {
  let address;
  try {
    address = new URL(board);
  } catch (error) {
    throw new Error(`the board ${JSON.stringify(board)} is not an address`);
  }
  if (!['http:', 'https:'].includes(address.protocol) || address.username || address.password)
    throw new Error(`the board ${JSON.stringify(board)} is not an http or https address`);
  const slot = /<meta name="hull-breaker-board" content="[^"]*">/;
  if (!slot.test(html)) throw new Error('index.html has no meta tag for the board');
  const attribute = address.href.replace(/&/g, '&amp;').replace(/"/g, '&quot;')
      .replace(/</g, '&lt;').replace(/>/g, '&gt;');
  return html.replace(slot, () => `<meta name="hull-breaker-board" content="${attribute}">`);
}

export function pack(pageFolder, siteFolder, version, board = '') {
  const names = filesIn(pageFolder);
  if (!names.includes('index.html')) throw new Error(`no index.html in ${pageFolder}`);
  const original = new Map(names.map((name) => [name, readFileSync(join(pageFolder, name))]));
  if (board)
    original.set('index.html', Buffer.from(
        withBoard(original.get('index.html').toString('utf8'), board), 'utf8'));
  const isText = (name) => textTypes.has(extname(name));
  const renamed = names.filter((name) => !unhashed.has(name));
  const mentions = new Map(renamed.map((name) => [name, mentionOf(name)]));
  // Which files each text file names; those are done first.
  const needs = new Map(names.map((name) => {
    const text = isText(name) ? original.get(name).toString('utf8') : '';
    return [name, renamed.filter((other) => other !== name &&
                                 text.search(mentions.get(other)) >= 0)];
  }));

  const final = new Map(); // name -> {name, data}
  const visiting = new Set();
  const finish = (name) => {
    if (final.has(name)) return final.get(name);
    if (visiting.has(name))
      throw new Error(`${[...visiting, name].join(' -> ')}: files that name each other ` +
                      'cannot have their content\'s hash in their names');
    visiting.add(name);
    let data = original.get(name);
    if (needs.get(name).length) {
      let text = data.toString('utf8');
      for (const other of needs.get(name)) {
        const now = finish(other).name;
        text = text.replace(mentions.get(other), () => now);
      }
      data = Buffer.from(text, 'utf8');
    }
    visiting.delete(name);
    const done = {name: unhashed.has(name) ? name : hashedName(name, data), data};
    final.set(name, done);
    return done;
  };
  for (const name of names) if (name !== serviceWorker) finish(name);

  // The page's files as the service worker asks for them, the page by its
  // folder's address; the version is of all their contents, the page's too.
  const address = (file) => (file.name === 'index.html' ? './' : file.name);
  const cached = [...final.values()].map(address).sort();
  const contents = [...final.values()].map((file) => `${address(file)} ${digest(file.data)}`)
      .sort();
  const build = {version: `${version}-${digest(contents.join('\n')).slice(0, hashLength)}`,
                 files: cached};
  if (names.includes(serviceWorker)) {
    const source = original.get(serviceWorker).toString('utf8');
    const slot = /^const build = \{.*\};$/m;
    if (!slot.test(source)) throw new Error(`${serviceWorker} has no "const build = {...};" line`);
    final.set(serviceWorker, {name: serviceWorker,
                              data: Buffer.from(source.replace(slot, () =>
                                  `const build = ${JSON.stringify(build)};`))});
  }

  rmSync(siteFolder, {recursive: true, force: true});
  const written = [];
  for (const {name, data} of final.values()) {
    const path = join(siteFolder, name);
    mkdirSync(dirname(path), {recursive: true});
    writeFileSync(path, data);
    written.push(name);
    if (!compressedTypes.has(extname(name))) continue;
    const brotli = brotliCompressSync(data, {params: {
      [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
      [constants.BROTLI_PARAM_SIZE_HINT]: data.length,
    }});
    const gzip = gzipSync(data, {level: 9});
    for (const [suffix, packed] of [['.br', brotli], ['.gz', gzip]])
      if (packed.length < data.length) writeFileSync(path + suffix, packed);
  }
  return {files: written.sort(), version: build.version};
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [pageFolder, siteFolder, version, board] = process.argv.slice(2);
  if (!version || process.argv.length > 6) {
    console.error('usage: node web/pack.mjs PAGE-FOLDER SITE-FOLDER VERSION [BOARD]');
    process.exit(2);
  }
  try {
    pack(resolve(pageFolder), resolve(siteFolder), version, board);
  } catch (error) {
    console.error(`pack.mjs: ${error.message}`);
    process.exit(1);
  }
}
