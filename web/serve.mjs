// A small static file server for the built page, for trying it out and for
// the browser tests: `node web/serve.mjs DIR [PORT [HOST]]` serves DIR on
// http://HOST:PORT/ (port 0: any free one; HOST 127.0.0.1 unless given, so
// that nothing beyond this machine reaches it) and prints the address.
//
// It serves the page as a good host would: a file with a content hash in
// its name may be kept for ever, anything else is asked for again; a file
// the build compressed (FILE.br, FILE.gz beside FILE) goes out compressed
// when the browser takes that encoding; a folder's address without its
// final slash is sent on to the one with it, so that the page's relative
// addresses work from a sub-path.
import {createServer} from 'node:http';
import {readFile, realpath, stat} from 'node:fs/promises';
import {networkInterfaces} from 'node:os';
import {extname, join, normalize, resolve} from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.webmanifest': 'application/manifest+json',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.txt': 'text/plain; charset=utf-8',
};

// A content hash in the name, as the build writes it: NAME.HASH.EXT.
const hashedName = /\.[0-9a-f]{12}\.[^./]+$/;

// The encodings the browser takes, in the build's order of preference.
export function acceptedEncodings(header) {
  const weights = new Map();
  for (const part of String(header || '').split(',')) {
    const [name, ...parameters] = part.trim().toLowerCase().split(';');
    if (!name) continue;
    let weight = 1;
    for (const parameter of parameters) {
      const [key, value] = parameter.trim().split('=');
      if (key === 'q') weight = Number(value);
    }
    weights.set(name, Number.isFinite(weight) ? weight : 0);
  }
  const takes = (name) => (weights.has(name) ? weights.get(name) > 0 :
                           weights.has('*') && weights.get('*') > 0);
  return [['br', '.br'], ['gzip', '.gz']].filter(([name]) => takes(name));
}

// Whether `file`, with every link on its way followed, is still inside
// `base` (itself resolved): a link in the folder that points out of it is
// not followed there.
async function staysInside(base, file) {
  try {
    const real = await realpath(file);
    return real === base || real.startsWith(base + '/');
  } catch {
    return true; // nothing there: answered 404 below
  }
}

async function isFolder(path) {
  try {
    return (await stat(path)).isDirectory();
  } catch {
    return false;
  }
}

async function answer(base, request, response) {
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  } catch {
    response.writeHead(400).end();
    return;
  }
  if (request.method !== 'GET' && request.method !== 'HEAD') {
    response.writeHead(405, {Allow: 'GET, HEAD'}).end();
    return;
  }
  if (path.includes('\0')) {
    response.writeHead(400).end();
    return;
  }
  const file = normalize(join(base, path.endsWith('/') ? path + 'index.html' : path));
  if ((file !== base && !file.startsWith(base + '/')) || !(await staysInside(base, file))) {
    response.writeHead(404).end();
    return;
  }
  if (!path.endsWith('/') && await isFolder(file)) {
    // Slashes run together, so that the address stays on this host: a
    // Location that starts with two slashes names another one.
    const query = new URL(request.url, 'http://x').search;
    const folder = path.replace(/\/{2,}/g, '/');
    response.writeHead(301, {Location: encodeURI(folder) + '/' + query}).end();
    return;
  }
  const type = types[extname(file)];
  if (!type) {
    response.writeHead(404).end();
    return;
  }
  const headers = {
    'Content-Type': type,
    'Cache-Control': hashedName.test(file) ? 'public, max-age=31536000, immutable' : 'no-cache',
    'Vary': 'Accept-Encoding',
  };
  let data = null;
  for (const [encoding, suffix] of acceptedEncodings(request.headers['accept-encoding'])) {
    try {
      data = await readFile(file + suffix);
      headers['Content-Encoding'] = encoding;
      break;
    } catch {
      // Not compressed this way: the next way, or as it is.
    }
  }
  try {
    data ??= await readFile(file);
  } catch {
    response.writeHead(404).end();
    return;
  }
  headers['Content-Length'] = data.length;
  response.writeHead(200, headers);
  response.end(request.method === 'HEAD' ? undefined : data);
}

export async function serve(root, port = 0, host = '127.0.0.1') {
  const base = await realpath(resolve(root));
  const server = createServer((request, response) => {
    answer(base, request, response).catch(() => {
      if (!response.headersSent) response.writeHead(500);
      response.end();
    });
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, host, () => done(server));
  });
}

// The addresses a server listening on `host` is reached at from elsewhere:
// this machine's own for a host that means all of them.
function addressesOf(host, port) {
  if (host !== '0.0.0.0' && host !== '::') return [`http://${host}:${port}/`];
  const found = [];
  for (const entries of Object.values(networkInterfaces()))
    for (const entry of entries || [])
      if (entry.family === 'IPv4' && !entry.internal) found.push(`http://${entry.address}:${port}/`);
  return found.length ? found : [`http://127.0.0.1:${port}/`];
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [root, port = '8080', host = '127.0.0.1'] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node web/serve.mjs DIR [PORT [HOST]]');
    process.exit(2);
  }
  serve(root, Number(port), host).then(
      (server) => {
        const at = addressesOf(host, server.address().port);
        console.log(`HULL BREAKER is served on ${at.join(' and ')} (Ctrl-C stops)`);
      },
      (error) => {
        console.error(error.code === 'EADDRINUSE' ?
            `serve.mjs: port ${port} is in use; choose another (scripts/web.sh PORT)` :
            `serve.mjs: ${error.message}`);
        process.exit(1);
      });
}
