// A small static file server for the built page, for trying it out and for
// the browser tests: `node web/serve.mjs DIR [PORT]` serves DIR on
// http://127.0.0.1:PORT/ (port 0: any free one) and prints the address.
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join, normalize, resolve} from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

export function serve(root, port = 0) {
  const base = resolve(root);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = normalize(join(base, path.endsWith('/') ? path + 'index.html' : path));
    const type = types[extname(file)];
    if (!file.startsWith(base + '/') || !type ||
        (request.method !== 'GET' && request.method !== 'HEAD')) {
      response.writeHead(404).end();
      return;
    }
    try {
      const data = await readFile(file);
      response.writeHead(200, {'Content-Type': type, 'Cache-Control': 'no-cache'});
      response.end(request.method === 'HEAD' ? undefined : data);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [root, port = '8080'] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node web/serve.mjs DIR [PORT]');
    process.exit(2);
  }
  serve(root, Number(port)).then(
      (server) => console.log(`HULL BREAKER is served on http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`),
      (error) => {
        console.error(`serve.mjs: ${error.message}`);
        process.exit(1);
      });
}
