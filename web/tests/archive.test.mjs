// The page's archive for a host (web/archive.sh, which scripts/web.sh
// --release runs), made of the built page: one folder named with the
// version holding exactly the page's files, plain modes and one owner, the
// same bytes each time.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {mkdtempSync, readFileSync, readdirSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, describe, test} from 'node:test';

import {paths} from './harness.mjs';

const {site} = paths();
const script = fileURLToPath(new URL('../archive.sh', import.meta.url));
const work = mkdtempSync(join(tmpdir(), 'hb-archive-'));
after(() => rmSync(work, {recursive: true, force: true}));

function archive(into, environment = {}) {
  return execFileSync('bash', [script, site, '9.8.7', join(work, into)],
                      {encoding: 'utf8', env: {...process.env, ...environment}}).trim();
}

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

  test('the same bytes from the same page, at any time', () => {
    const first = readFileSync(archive('again-1', {SOURCE_DATE_EPOCH: '1700000000'}));
    execFileSync('sleep', ['1.1']); // the copies made for it are newer
    const second = readFileSync(archive('again-2', {SOURCE_DATE_EPOCH: '1700000000'}));
    assert.deepEqual(first, second);
  });
});
