// Keeps the page's own files, so that the page opens and plays without a
// network after one visit. The build (web/pack.mjs) writes in which files
// they are and the version they make; the page's files have their content's
// hash in their names, so a cached one is right for as long as its name is
// asked for. The page itself is asked of the network first, so that a new
// version is the one a visit opens as soon as it is there; without a
// network, or when the host answers with an error of its own (5xx), the
// kept page opens. Nothing but the page's files is kept, and
// a new version's cache replaces the old one.
'use strict';

const build = {version: 'unbuilt', files: []};

// Each copy of the page (its folder on its host) keeps a cache of its own.
const cachePrefix = `hull-breaker ${self.registration.scope} `;
const cacheName = cachePrefix + build.version;
const page = new URL('./', self.registration.scope).href;
// How long a visit waits for the network's page before it opens the kept one.
const networkPatienceMs = 5000;

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(cacheName);
    // The page as it is now, not a copy the browser kept of an older one;
    // the other files are what their names say wherever they come from.
    await cache.addAll(build.files.map((file) => new Request(
        new URL(file, page), {cache: file === './' ? 'no-cache' : 'default'})));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith(cachePrefix) && name !== cacheName) await caches.delete(name);
    await self.clients.claim();
  })());
});

async function keptPage() {
  const cache = await caches.open(cacheName);
  return cache.match(page);
}

async function openPage(request) {
  let waited;
  const patience = new Promise((done) => {
    waited = setTimeout(done, networkPatienceMs);
  });
  const network = fetch(request);
  network.catch(() => {}); // answered below, or no longer waited for
  try {
    const answer = await Promise.race([network, patience]);
    if (answer && answer.status < 500) return answer;
    return (await keptPage()) || answer || await network;
  } catch (error) {
    const kept = await keptPage();
    if (kept) return kept;
    throw error;
  } finally {
    clearTimeout(waited);
  }
}

async function openFile(request) {
  const cache = await caches.open(cacheName);
  return (await cache.match(request)) || fetch(request);
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || !request.url.startsWith(page)) return;
  event.respondWith(request.mode === 'navigate' ? openPage(request) : openFile(request));
});
