// The playground's service worker: the page installs as an app and opens
// without a network. At its install it keeps every file of the folder
// (files.json, which the build writes beside the page) in a cache; then
// each request goes to the network first, and the cache keeps the answer,
// so an online page is never older than its folder; without a network the
// cache answers. It asks for nothing outside the page's own origin and
// runs no code of a tune.
'use strict';

const CACHE = 'warblet-playground';

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const listing = await fetch('files.json', {cache: 'no-cache'});
    if (!listing.ok) throw new Error(`files.json: ${listing.status}`);
    const files = await listing.json();
    const cache = await caches.open(CACHE);
    await cache.addAll(['./', ...files.filter((name) => typeof name === 'string')]);
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// What a request is kept under: its address without the fragment (a share
// link's tune is there, and never reaches here), and for the page itself
// without its query either.
function cacheKey(request) {
  const url = new URL(request.url);
  url.hash = '';
  if (request.mode === 'navigate') url.search = '';
  return url.href;
}

async function answer(event) {
  const {request} = event;
  const cache = await caches.open(CACHE);
  const key = cacheKey(request);
  try {
    const response = await fetch(request);
    if (response.ok && response.type === 'basic') {
      event.waitUntil(cache.put(key, response.clone()));
    }
    return response;
  } catch (error) {
    const kept = await cache.match(key) ||
        (request.mode === 'navigate' ? await cache.match('./') : undefined);
    if (kept) return kept;
    throw error;
  }
}

self.addEventListener('fetch', (event) => {
  const {request} = event;
  if (request.method !== 'GET' ||
      new URL(request.url).origin !== self.location.origin) {
    return;
  }
  event.respondWith(answer(event));
});
