'use strict';
// Serves a folder holding the site to the page, for runs that have no tullo-server to load it
// from (no --base-url) and for the runner's own tests. The browser's requests to SITE_ORIGIN are
// answered from the folder without a server, so the page's origin, and with it the saved game
// in the profile's IndexedDB, is the same from one run to the next.
const fs = require('fs');
const path = require('path');

const SITE_ORIGIN = 'http://tullo-site.localhost';
const SITE_URL = `${SITE_ORIGIN}/play/`;

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.json': 'application/json', '.data': 'application/octet-stream',
  '.png': 'image/png', '.svg': 'image/svg+xml', '.ogg': 'audio/ogg', '.css': 'text/css',
  '.ttf': 'font/ttf', '.txt': 'text/plain; charset=utf-8',
};

// The file under root that a request path names, or null when it names none (or leaves root).
function fileFor(root, urlPath) {
  if (!urlPath.startsWith('/play/')) return null;
  let rel;
  try {
    rel = decodeURIComponent(urlPath.slice('/play/'.length));
  } catch {
    return null;
  }
  if (rel === '' || rel.endsWith('/')) rel += 'index.html';
  const file = path.resolve(root, rel);
  if (!file.startsWith(root + path.sep)) return null;
  return file;
}

// The answer to a request for `url`: { status, headers, body }.
function answer(root, url) {
  const absRoot = path.resolve(root);
  const file = fileFor(absRoot, new URL(url).pathname);
  let body;
  try {
    body = file && fs.readFileSync(file);
  } catch {
    body = null;
  }
  if (!body) return { status: 404, headers: { 'Content-Type': 'text/plain' }, body: 'not found\n' };
  return { status: 200, headers: { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' }, body };
}

// Makes `page` load the site in `root` at SITE_URL; other requests go out as usual.
async function serveSiteTo(page, root) {
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (request.isInterceptResolutionHandled()) return;
    if (!request.url().startsWith(SITE_ORIGIN + '/')) {
      request.continue();
      return;
    }
    const { status, headers, body } = answer(root, request.url());
    request.respond({ status, headers, body });
  });
}

module.exports = { serveSiteTo, answer, fileFor, SITE_URL };
