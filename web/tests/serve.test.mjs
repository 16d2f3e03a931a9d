// The project's own server (web/serve.mjs), on a small folder of its own:
// what a browser gets for good and bad addresses, and in which encoding.
import assert from 'node:assert/strict';
import {mkdirSync, mkdtempSync, rmSync, symlinkSync, writeFileSync} from 'node:fs';
import {spawnSync} from 'node:child_process';
import {createServer, request} from 'node:http';
import {tmpdir} from 'node:os';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {after, before, describe, test} from 'node:test';
import {brotliCompressSync, brotliDecompressSync, gunzipSync, gzipSync} from 'node:zlib';

import {serve} from '../serve.mjs';

const script = Buffer.from('console.log("the script as it is");\n'.repeat(20));
const scriptName = 'program.0123456789ab.js';

let folder;
let server;
let port;
before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'hb-serve-'));
  writeFileSync(join(folder, 'index.html'), '<!doctype html><title>top</title>');
  writeFileSync(join(folder, scriptName), script);
  writeFileSync(join(folder, scriptName + '.br'), brotliCompressSync(script));
  writeFileSync(join(folder, scriptName + '.gz'), gzipSync(script));
  writeFileSync(join(folder, 'plain.css'), 'body {}');
  mkdirSync(join(folder, 'games'));
  writeFileSync(join(folder, 'games', 'index.html'), '<!doctype html><title>below</title>');
  // Beside the served folder, and a link to it from inside.
  mkdirSync(join(folder, '..', `${folder.split('/').pop()}-outside`));
  writeFileSync(join(folder, '..', `${folder.split('/').pop()}-outside`, 'secret.txt'), 'not to be served');
  symlinkSync(join(folder, '..', `${folder.split('/').pop()}-outside`, 'secret.txt'), join(folder, 'linked.txt'));
  symlinkSync(join(folder, '..', `${folder.split('/').pop()}-outside`), join(folder, 'linked'));
  server = await serve(folder, 0);
  port = server.address().port;
});
after(() => {
  server?.close();
  rmSync(folder, {recursive: true, force: true});
  rmSync(`${folder}-outside`, {recursive: true, force: true});
});

// One request with the path sent exactly as given.
function get(path, headers = {}) {
  return new Promise((done, failed) => {
    const sent = request({host: '127.0.0.1', port, path, headers}, (response) => {
      const chunks = [];
      response.on('data', (chunk) => chunks.push(chunk));
      response.on('end', () => done({status: response.statusCode,
                                     headers: response.headers,
                                     body: Buffer.concat(chunks)}));
    });
    sent.on('error', failed);
    sent.setTimeout(10000, () => sent.destroy(new Error(`no answer to ${path}`)));
    sent.end();
  });
}

describe('the project\'s server', () => {
  test('a malformed address is answered 400, and the server goes on', async () => {
    for (const path of ['/%zz', '/%', '/page%E0%A4%A.js', '/a%00b']) {
      const {status} = await get(path);
      assert.equal(status, 400, path);
      const next = await get('/');
      assert.equal(next.status, 200, `after ${path}`);
      assert.match(next.body.toString(), /<title>top</);
    }
  });

  test('nothing outside the folder, nothing unknown', async () => {
    for (const path of ['/%2e%2e/%2e%2e/etc/passwd', '/..%2f..%2fetc%2fpasswd',
                        '/missing.js', '/program.0123456789ab.js.br',
                        '/linked.txt', '/linked/secret.txt'])
      assert.equal((await get(path)).status, 404, path);
  });

  test('the encoding follows Accept-Encoding, and the file is the same in each', async () => {
    for (const [accepted, expected] of [
      ['gzip, deflate, br', 'br'],
      ['gzip, deflate', 'gzip'],
      ['br;q=0, gzip', 'gzip'],
      ['br;q=0, gzip;q=0', undefined],
      ['identity', undefined],
      ['', undefined],
      ['*', 'br'],
      ['br;q=0, *', 'gzip'],
    ]) {
      const {status, headers, body} = await get(`/${scriptName}`, {'Accept-Encoding': accepted});
      assert.equal(status, 200);
      assert.equal(headers['content-encoding'], expected, `Accept-Encoding: ${accepted}`);
      assert.equal(headers['content-type'], 'text/javascript; charset=utf-8');
      assert.equal(headers.vary, 'Accept-Encoding');
      assert.equal(Number(headers['content-length']), body.length);
      const decoded = expected === 'br' ? brotliDecompressSync(body) :
                      expected === 'gzip' ? gunzipSync(body) : body;
      assert.deepEqual(decoded, script, `Accept-Encoding: ${accepted}`);
    }
    // A file the build did not compress goes out as it is.
    const plain = await get('/plain.css', {'Accept-Encoding': 'br, gzip'});
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.equal(plain.body.toString(), 'body {}');
  });

  test('a hashed file may be kept for ever; the page and any other file are asked for again', async () => {
    assert.match((await get(`/${scriptName}`)).headers['cache-control'], /immutable/);
    for (const path of ['/', '/index.html', '/plain.css'])
      assert.equal((await get(path)).headers['cache-control'], 'no-cache', path);
  });

  test('a folder is served from its address with the final slash', async () => {
    const moved = await get('/games?pace=20');
    assert.equal(moved.status, 301);
    assert.equal(moved.headers.location, '/games/?pace=20');
    // However the address runs its slashes together, the redirect stays on
    // this host: a Location of //host/… would name another.
    for (const path of ['/x/..//games', '/x/y/../..//games']) {
      const {status, headers} = await get(path);
      assert.equal(status, 301, path);
      assert.equal(headers.location, '/games/', path);
    }
    const page = await get('/games/');
    assert.equal(page.status, 200);
    assert.match(page.body.toString(), /<title>below</);
  });
});

describe('a port that is in use', () => {
  const web = fileURLToPath(new URL('..', import.meta.url));
  test('is one line naming it, from the server and from scripts/web.sh before it builds', async () => {
    const holder = createServer();
    await new Promise((done) => holder.listen(0, '127.0.0.1', done));
    const busy = String(holder.address().port);
    try {
      for (const [command, args] of [
        [process.execPath, [join(web, 'serve.mjs'), folder, busy]],
        [join(dirname(web), 'scripts', 'web.sh'), [busy]],
      ]) {
        const started = Date.now();
        const run = spawnSync(command, args, {encoding: 'utf8', timeout: 30000});
        assert.equal(run.status, 1, `${command}: ${run.stderr}`);
        const lines = run.stderr.trim().split('\n');
        assert.equal(lines.length, 1, run.stderr);
        assert.match(lines[0], new RegExp(`port ${busy} is in use; choose another`));
        assert.ok(Date.now() - started < 10000, `${command} took ${Date.now() - started} ms`);
      }
    } finally {
      holder.close();
    }
  });
});
