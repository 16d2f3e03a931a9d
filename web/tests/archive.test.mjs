// The page's archive for a host (web/archive.sh, which scripts/web.sh
// --release runs), made of the built page: one folder named with the
// version holding exactly the page's files, plain modes and one owner, the
// same bytes each time.
import assert from 'node:assert/strict';
import {execFileSync, spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, readdirSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {gunzipSync} from 'node:zlib';
import {fileURLToPath} from 'node:url';
import {after, describe, test} from 'node:test';

import {paths} from './harness.mjs';

const {site} = paths();
const script = fileURLToPath(new URL('../archive.sh', import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'hb-archive-'));
after(() => rmSync(work, {recursive: true, force: true}));

function archive(into, environment = {}, options = []) {
  return execFileSync('bash', [script, ...options, site, '9.8.7', join(work, into)],
                      {encoding: 'utf8', env: {...process.env, ...environment}}).trim();
}
// The archive's files, unpacked into `into`: name -> bytes.
function unpack(made, into) {
  const unpacked = join(work, into);
  execFileSync('mkdir', ['-p', unpacked]);
  execFileSync('tar', ['-xzf', made, '-C', unpacked]);
  const folder = join(unpacked, 'hull-breaker-web-9.8.7');
  return new Map(readdirSync(folder).map((file) => [file, readFileSync(join(folder, file))]));
}
const boardOf = (html) =>
  /<meta name="hull-breaker-board" content="([^"]*)">/.exec(html.toString('utf8'))[1];

describe('the page\'s archive', () => {
  test('one folder named with the version, holding the built page\'s files as they are', () => {
    const made = archive('first');
    assert.equal(made, join(work, 'first', 'hull-breaker-web-9.8.7.tar.gz'));
    const listing = execFileSync('tar', ['-tvzf', made], {encoding: 'utf8'}).trim().split('\n');
    for (const line of listing) {
      const [modes, owner] = line.split(/\s+/);
      assert.match(modes, /^(-rw-r--r--|drwxr-xr-x)$/, line);
      assert.equal(owner, '0/0', line);
    }
    const unpacked = join(work, 'unpacked');
    execFileSync('mkdir', ['-p', unpacked]);
    execFileSync('tar', ['-xzf', made, '-C', unpacked]);
    assert.deepEqual(readdirSync(unpacked), ['hull-breaker-web-9.8.7']);
    const folder = join(unpacked, 'hull-breaker-web-9.8.7');
    const files = readdirSync(site).sort();
    assert.deepEqual(readdirSync(folder).sort(), files);
    for (const file of files) {
      if (!statSync(join(site, file)).isFile()) continue;
      assert.deepEqual(readFileSync(join(folder, file)), readFileSync(join(site, file)), file);
    }
  });

  test('with --board, a page that names its board, its compressed copies and its ' +
       'service worker\'s version made anew; no board but an http(s) address', () => {
    const plain = unpack(archive('plain'), 'plain-unpacked');
    assert.equal(boardOf(plain.get('index.html')), '');
    const named = unpack(archive('named', {}, ['--board', 'https://board.example/hull-breaker/']),
                         'named-unpacked');
    assert.deepEqual([...named.keys()].sort(), [...plain.keys()].sort());
    assert.equal(boardOf(named.get('index.html')), 'https://board.example/hull-breaker/');
    assert.equal(boardOf(gunzipSync(named.get('index.html.gz'))),
                 'https://board.example/hull-breaker/');
    const version = (files) => /const build = (\{.*\});/.exec(
        files.get('service-worker.js').toString('utf8'))[1];
    assert.notEqual(JSON.parse(version(named)).version, JSON.parse(version(plain)).version);
    for (const bad of ['javascript:alert(1)', 'board.example', 'ftp://board.example/']) {
      const run = spawnSync('bash', [script, '--board', bad, site, '9.8.7', join(work, 'bad')],
                            {encoding: 'utf8'});
      assert.notEqual(run.status, 0, bad);
      assert.match(run.stderr, /is not an (http or https )?address/, bad);
    }
  });

  test('the same bytes from the same page, at any time', () => {
    const first = readFileSync(archive('again-1', {SOURCE_DATE_EPOCH: '1700000000'}));
    execFileSync('sleep', ['1.1']); // the copies made for it are newer
    const second = readFileSync(archive('again-2', {SOURCE_DATE_EPOCH: '1700000000'}));
    assert.deepEqual(first, second);
  });
});
