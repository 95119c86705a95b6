#!/usr/bin/env node
'use strict';
// The browser build's figures, in headless Chromium against a tullo-server on loopback:
//   visits: the page opened as a player opens it (no script, its own server's backend), once
//     with a new browser profile (the first visit) and again with the same profile after the
//     browser was restarted (a return visit), that one with and without the art kept in
//     IndexedDB (?no-art-cache), in several rounds: bytes on the wire in all and per file (the
//     engine's wasm and JS apart), navigation to the first frame and to the first interactive
//     frame (the page's performance marks "tullo-first-frame" and "tullo-interactive");
//   play: a script through tullo-web assembles the character (the reveal) and makes it react,
//     while the page records each animation frame: the time between frames and the time the
//     frame's callbacks took (p50, p95, max), during the reveal and during the reaction;
//   memory at the end of the play (the page's JS heap and the wasm memory).
// Usage: bench_web.js --server TULLO_SERVER --site DIR --out FILE.json [--repeat N]
//   --repeat: rounds of visits (a first visit and two return visits each), their median start
//             times reported (default 5)
const fs = require('fs');
const os = require('os');
const path = require('path');
const { run } = require('./tullo_web');
const { startGameServer } = require('./game_server');
const { findChromium, chromiumFlags } = require('./browser');

const VIEWPORT = { width: 540, height: 960, deviceScaleFactor: 1, isMobile: true, hasTouch: true };
const START_TIMEOUT_MS = 60_000;

function options(argv) {
  const o = {};
  for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const need of ['server', 'site', 'out'])
    if (!o[need]) throw new Error(`bench_web.js: --${need} is missing (usage: --server EXE --site DIR --out FILE [--repeat N])`);
  return o;
}

function quantile(sorted, q) {
  if (!sorted.length) return null;
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function stats(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return { p50: quantile(sorted, 0.5), p95: quantile(sorted, 0.95), max: sorted.length ? sorted[sorted.length - 1] : null };
}

// Frames whose callbacks started between `from` and `to` (page times in ms): the gaps between
// them, how many gaps missed a 60 Hz display's next refresh (over 1.5 refreshes), and the time
// their callbacks took.
function frameStats(frames, from, to) {
  const inside = frames.filter((f) => f.start >= from && f.start <= to);
  const gaps = inside.slice(1).map((f, i) => f.start - inside[i].start);
  return {
    frames: inside.length, interval: stats(gaps), late: gaps.filter((g) => g > 1.5 * 1000 / 60).length,
    work: stats(inside.map((f) => f.work)),
  };
}

// Where the bytes of a visit went: each response's encoded length (headers and body as they
// crossed the wire; 0 for one the browser took from its cache), by file name; and when the
// network last did anything, with the requests still open.
function watchNetwork(cdp) {
  const urls = new Map();
  const open = new Set();
  const watch = { files: {}, open, last: Date.now() };
  const touch = () => { watch.last = Date.now(); };
  cdp.on('Network.requestWillBeSent', (e) => { if (!e.request.url.startsWith('data:')) open.add(e.requestId); touch(); });
  cdp.on('Network.responseReceived', (e) => { urls.set(e.requestId, e.response.url); touch(); });
  cdp.on('Network.loadingFailed', (e) => { open.delete(e.requestId); touch(); });
  cdp.on('Network.loadingFinished', (e) => {
    open.delete(e.requestId);
    touch();
    const url = urls.get(e.requestId);
    if (!url) return;
    const name = new URL(url).pathname.replace(/^.*\/play\//, '').replace(/^\/tullo\/api\/.*$/, 'backend') || 'index.html';
    watch.files[name] = (watch.files[name] || 0) + e.encodedDataLength;
  });
  return watch;
}

// Resolves once the network has been quiet for `quietMs` with nothing open, or after `capMs`
// (true when it settled). A request the browser keeps open does not hold the visit up.
async function networkSettled(watch, quietMs = 1000, capMs = 10_000) {
  const start = Date.now();
  while (Date.now() - start < capMs) {
    if (watch.open.size === 0 && Date.now() - watch.last >= quietMs) return true;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return false;
}

// One visit to the page in `profile`'s browser: bytes, the start marks, and memory once started.
async function visit(server, profile, query = '') {
  const puppeteer = require('puppeteer-core');
  const browser = await puppeteer.launch({
    executablePath: findChromium(), headless: false, pipe: true, userDataDir: profile, args: chromiumFlags(), defaultViewport: null,
  });
  try {
    const page = (await browser.pages())[0] || (await browser.newPage());
    await page.setViewport(VIEWPORT);
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    const watch = watchNetwork(cdp);
    const step = async (what, wait) => {
      try {
        await wait;
      } catch (e) {
        throw new Error(`a visit to /play/${query} (${what}): ${e.message}`);
      }
    };
    await step('loading the page', page.goto(`${server.url}/play/${query}`, { waitUntil: 'load', timeout: START_TIMEOUT_MS }));
    await step('waiting for the first interactive frame',
      page.waitForFunction(() => performance.getEntriesByName('tullo-interactive').length > 0, { timeout: START_TIMEOUT_MS }));
    // What the start asked of the backend (an id, the wall, prices) belongs to the visit too.
    const settled = await networkSettled(watch);
    const marks = await page.evaluate(() => Object.fromEntries(performance.getEntriesByType('mark').map((m) => [m.name, m.startTime])));
    const files = watch.files;
    const bytes = Object.values(files).reduce((a, b) => a + b, 0);
    return {
      bytes, engineWasmBytes: files['tullo.wasm'] ?? 0, engineJsBytes: files['tullo.js'] ?? 0, files,
      ...(settled ? {} : { unsettled: `requests still open 10 s after the first frame: ${watch.open.size}` }),
      firstFrameMs: marks['tullo-first-frame'] ?? null, interactiveMs: marks['tullo-interactive'] ?? null,
    };
  } finally {
    await browser.close();
  }
}

// The page's JS heap (CDP's count of the V8 heap in use) and the wasm module's memory.
async function memory(page) {
  const cdp = await page.createCDPSession();
  const heap = await cdp.send('Runtime.getHeapUsage');
  const wasm = await page.evaluate(() => (globalThis.wasmMemory ? wasmMemory.buffer.byteLength : (globalThis.HEAP8 ? HEAP8.length : null)));
  return { jsHeap: heap.usedSize, wasm };
}

const ASSEMBLY = ['leftleg', 'rightleg', 'rainbow', 'clay', 'vindle', 'hands', 'lefteye', 'righteye', 'lips', 'eyebrows']
  .map((part, i) => `drag @Tullo.scrollElements[${i}] Builder#${part}`);
const MARK = 'print /Canvas';

// The reveal and a reaction under a script, with every animation frame recorded.
async function play(server, dataDir) {
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'tullo-web-bench-'));
  // Marks (printed lines): 0 after the first frame, 1 as the last part lands (the reveal
  // starts), 2 when it has ended, 3 as a reaction starts, 4 when it has ended.
  const lines = ['frames 1', MARK, 'until-idle 20', ...ASSEMBLY.slice(0, -1), MARK, ASSEMBLY.at(-1), 'wait 5.2', MARK,
    'click @Tullo.animateBtn', MARK, 'wait 2', MARK, 'wait 0.5', 'quit'];
  fs.writeFileSync(path.join(cwd, 'bench.txt'), lines.join('\n') + '\n');
  const result = { marks: [], frames: [], memory: {} };
  // At each printed line: its time, the frames so far and the memory (the page closes when
  // the script quits, so the last line's snapshot is the final one).
  const onLine = async (stream, text, page, at) => {
    if (stream !== 'out') return;
    result.marks.push(at);
    result.frames.push(...await page.evaluate(() => (window.tulloFrameTimes || []).splice(0)));
    result.memory = await memory(page);
  };
  try {
    // Not --headless: the page draws through WebGL (SwiftShader here) as a player's does.
    const status = await run(['--data-dir', dataDir, '--script', 'bench.txt', ...server.baseArgs],
      { cwd, hooks: { onLine, frameTimes: true } });
    if (status !== 0) throw new Error(`the benchmark script failed (status ${status})`);
  } finally {
    fs.rmSync(cwd, { recursive: true, force: true });
  }
  const [, revealFrom, revealTo, reactionFrom, reactionTo] = result.marks;
  return {
    reveal: frameStats(result.frames, revealFrom, revealTo),
    reaction: frameStats(result.frames, reactionFrom, reactionTo),
    memory: result.memory,
  };
}

// A visit's bytes (the same each time) with the median start times of several.
function medianVisit(visits) {
  const median = (key) => stats(visits.map((v) => v[key]).filter((x) => x !== null)).p50;
  const unsettled = visits.filter((v) => v.unsettled).length;
  return {
    ...visits[0], firstFrameMs: median('firstFrameMs'), interactiveMs: median('interactiveMs'), starts: visits.length,
    ...(unsettled ? { unsettled: `${unsettled} of ${visits.length} visits still had requests open 10 s after their first frame` } : {}),
  };
}

async function main() {
  const o = options(process.argv.slice(2));
  const repeats = Number(o.repeat || 5);
  const server = await startGameServer(o.server, o.site);
  const playDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tullo-web-bench-play-'));
  const figures = {};
  try {
    // Each round: a first visit with a new profile, then two return visits on it, with and
    // without the kept art, in turns first; the start times are the medians over the rounds (a
    // shared machine moves single starts by a few hundred ms).
    const first = [];
    const withArt = [];
    const withoutArt = [];
    for (let i = 0; i < repeats; ++i) {
      const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tullo-web-bench-profile-'));
      try {
        first.push(await visit(server, profile));
        if (i % 2 === 0) {
          withArt.push(await visit(server, profile));
          withoutArt.push(await visit(server, profile, '?no-art-cache'));
        } else {
          withoutArt.push(await visit(server, profile, '?no-art-cache'));
          withArt.push(await visit(server, profile));
        }
      } finally {
        fs.rmSync(profile, { recursive: true, force: true });
      }
    }
    figures.firstVisit = medianVisit(first);
    figures.returnVisit = medianVisit(withArt);
    figures.returnVisitNoArtCache = medianVisit(withoutArt);
    // Written now, so the visits' figures stand when the play cannot run.
    fs.writeFileSync(o.out, JSON.stringify(figures, null, 2) + '\n');
    Object.assign(figures, await play(server, playDir));
    fs.writeFileSync(o.out, JSON.stringify(figures, null, 2) + '\n');
  } finally {
    await server.stop();
    fs.rmSync(playDir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  process.stderr.write(`bench_web.js: ${e.message}\n`);
  process.exit(1);
});
