#!/usr/bin/env node
'use strict';
// The browser build's figures, in headless Chromium against a tullo-server on loopback:
//   bytes transferred on a first visit (a new profile) and on a return visit (the same
//   profile, the browser restarted), and of them the engine's wasm and JS;
//   navigation to the first frame and to the first interactive frame, on both visits;
//   animation frame times (p50, p95, max) during the reveal and during a reaction;
//   memory at the end (the page's JS heap and the wasm memory).
// Usage: bench_web.js --server TULLO_SERVER --site DIR --out FILE.json
// The page marks its first frame and its first interactive frame with performance marks
// "tullo-first-frame" and "tullo-interactive"; without the second, the first line the script
// prints (after one frame) stands for it.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { run } = require('./tullo_web');
const { startGameServer } = require('./game_server');

function options(argv) {
  const o = {};
  for (let i = 0; i < argv.length; i += 2) o[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const need of ['server', 'site', 'out'])
    if (!o[need]) throw new Error(`bench_web.js: --${need} is missing (usage: --server EXE --site DIR --out FILE)`);
  return o;
}

function quantile(sorted, q) {
  if (!sorted.length) return null;
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

function frameStats(times, from, to) {
  const inside = times.filter((t) => t >= from && t <= to);
  const gaps = inside.slice(1).map((t, i) => t - inside[i]).sort((a, b) => a - b);
  return { frames: gaps.length, p50: quantile(gaps, 0.5), p95: quantile(gaps, 0.95), max: gaps.length ? gaps[gaps.length - 1] : null };
}

// One run of `script` in `profileDir`'s browser: bytes on the wire, the page's marks, the times
// of the lines the script printed, and (with frameTimes) every animation frame's time.
async function measure(server, dataDir, scriptLines, { frameTimes = false } = {}) {
  const cwd = fs.mkdtempSync(path.join(os.tmpdir(), 'tullo-web-bench-'));
  fs.writeFileSync(path.join(cwd, 'bench.txt'), scriptLines.join('\n') + '\n');
  const result = { bytes: 0, engineBytes: 0, lines: [], marks: {}, frames: [], memory: {} };
  const urls = new Map();
  const onPage = async (page) => {
    const cdp = await page.createCDPSession();
    await cdp.send('Network.enable');
    cdp.on('Network.responseReceived', (e) => urls.set(e.requestId, e.response.url));
    cdp.on('Network.loadingFinished', (e) => {
      result.bytes += e.encodedDataLength;
      if (/\.(wasm|js)(\?|$)/.test(urls.get(e.requestId) || '')) result.engineBytes += e.encodedDataLength;
    });
  };
  // At each printed line: its time, and the page's marks, frames and memory so far (the page
  // closes when the script quits, so the last line's snapshot is the final one).
  const onLine = async (stream, text, page, at) => {
    if (stream !== 'out') return;
    result.lines.push(at);
    const snapshot = await page.evaluate(() => ({
      marks: Object.fromEntries(performance.getEntriesByType('mark').map((m) => [m.name, m.startTime])),
      frames: (window.tulloFrameTimes || []).splice(0),
      jsHeap: performance.memory ? performance.memory.usedJSHeapSize : null,
      wasm: globalThis.Module && Module.HEAP8 ? Module.HEAP8.length : (globalThis.wasmMemory ? wasmMemory.buffer.byteLength : null),
    }));
    Object.assign(result.marks, snapshot.marks);
    result.frames.push(...snapshot.frames);
    result.memory = { jsHeap: snapshot.jsHeap, wasm: snapshot.wasm };
  };
  const status = await run(['--headless', '--data-dir', dataDir, '--script', 'bench.txt', ...server.baseArgs],
    { cwd, hooks: { onPage, onLine, frameTimes } });
  if (status !== 0) throw new Error(`the benchmark script failed (status ${status})`);
  fs.rmSync(cwd, { recursive: true, force: true });
  return result;
}

const ASSEMBLY = ['leftleg', 'rightleg', 'rainbow', 'clay', 'vindle', 'hands', 'lefteye', 'righteye', 'lips', 'eyebrows']
  .map((part, i) => `drag @Tullo.scrollElements[${i}] Builder#${part}`);
const MARK = 'print /Canvas';

function startTimes(r) {
  return {
    firstFrameMs: r.marks['tullo-first-frame'] ?? null,
    interactiveMs: r.marks['tullo-interactive'] ?? r.lines[0] ?? null,
  };
}

async function main() {
  const o = options(process.argv.slice(2));
  const server = await startGameServer(o.server, o.site);
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tullo-web-bench-profile-'));
  try {
    const visit = ['frames 1', MARK, 'until-idle 20', 'wait 0.5', 'quit'];
    const first = await measure(server, dataDir, visit);
    const later = await measure(server, dataDir, visit);
    // Marks: 0 after the first frame, 1 as the last part lands (the reveal starts), 2 when it
    // has ended, 3 as a reaction starts, 4 when it has ended.
    const play = await measure(server, dataDir, [
      'frames 1', MARK, 'until-idle 20', ...ASSEMBLY.slice(0, -1), MARK, ASSEMBLY.at(-1), 'wait 5.2', MARK,
      'click @Tullo.animateBtn', MARK, 'wait 2', MARK, 'wait 0.5', 'quit',
    ], { frameTimes: true });
    const [, revealFrom, revealTo, reactionFrom, reactionTo] = play.lines;
    const figures = {
      firstVisit: { bytes: first.bytes, engineBytes: first.engineBytes, ...startTimes(first) },
      returnVisit: { bytes: later.bytes, engineBytes: later.engineBytes, ...startTimes(later) },
      reveal: frameStats(play.frames, revealFrom, revealTo),
      reaction: frameStats(play.frames, reactionFrom, reactionTo),
      memory: play.memory,
    };
    fs.writeFileSync(o.out, JSON.stringify(figures, null, 2) + '\n');
  } finally {
    await server.stop();
    fs.rmSync(dataDir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  process.stderr.write(`bench_web.js: ${e.message}\n`);
  process.exit(1);
});
