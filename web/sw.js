// The page's service worker: keeps one whole build of the page in a cache named by its content, so
// the game starts with the network gone and an update never mixes two builds.
//
// BUILD is written in by web/worker.py at build time: every file the page needs with its SHA-256,
// and the build's version (a hash of that list). A new build is a new worker script, which the
// browser installs beside the one in use: it fetches every file fresh and checks each one against
// its hash, so a host caught halfway through a copy (a new wobbity.js beside an old wobbity.wasm)
// fails the install, and the build in use stays whole. The new build waits until the page asks for
// it at its next start (page.js, before the game is loaded), never in the middle of a level.
"use strict";

const BUILD = "@BUILD@";
const PREFIX = "wobbity-";
const CACHE = PREFIX + BUILD.version;

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, "0")).join("");
}

async function fetchChecked(name, hash) {
  const response = await fetch(new Request(name, { cache: "no-store" }));
  if (!response.ok) throw new Error(name + ": " + response.status);
  const body = await response.clone().arrayBuffer();
  const actual = hex(await crypto.subtle.digest("SHA-256", body));
  if (actual !== hash) throw new Error(name + " is not the file of build " + BUILD.version);
  return response;
}

self.addEventListener("install", (event) => {
  event.waitUntil((async () => {
    // Every file first, then the cache: a failed download leaves no half-filled build behind.
    const names = Object.keys(BUILD.files);
    const responses = await Promise.all(names.map((name) => fetchChecked(name, BUILD.files[name])));
    await caches.delete(CACHE);
    const cache = await caches.open(CACHE);
    await Promise.all(names.map((name, i) => cache.put(name, responses[i])));
  })());
});

self.addEventListener("message", (event) => {
  if (event.data && event.data.type === "take-update") self.skipWaiting();
});

self.addEventListener("activate", (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(PREFIX) && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

// The path of a request inside the page's folder, or null when it is not one of the build's files.
function buildFile(request) {
  if (request.method !== "GET") return null;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  const name = url.pathname.slice(scope.pathname.length) || "index.html";
  return Object.prototype.hasOwnProperty.call(BUILD.files, name) ? name : null;
}

self.addEventListener("fetch", (event) => {
  const name = buildFile(event.request);
  if (name === null) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(name);
    return kept || fetch(event.request);
  })());
});
