'use strict';
// The art the game rasterises in the page is kept in IndexedDB for the next visit: a second
// run on the same data folder (the same browser profile, the browser started again) finds the
// first run's rasters, rasterises none of them again, and draws the same picture from them;
// with --no-art-cache the page neither reads nor keeps any.
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { test } = require('node:test');
const { ROOT, tempFolder } = require('./runner_run');
const { run } = require('../../web/runner/tullo_web');

const ENV = { ...process.env, TULLO_WEB_SITE: path.join(ROOT, 'build/web/site'), TULLO_WEB_TIMEOUT: '180' };
const SCRIPT = ['frames 20', 'screenshot out/frame.png', 'quit'];

// Counts the files the art cache keeps during the run (each one makes the engine call
// Module.tulloArtKept) and, at exit, prints them with the folder's files (after the runner's
// bridge, so the line reaches the runner): "art: kept N, folder M".
function countArt() {
  let module;
  let kept = 0;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set: (m) => {
      if (m && m.tulloArtKept && !m.tulloArtCounted) {
        const keep = m.tulloArtKept;
        m.tulloArtKept = () => { ++kept; keep(); };
        m.tulloArtCounted = true;
      }
      module = m;
    },
  });
  const exit = window.tulloExit;
  window.tulloExit = (status) => {
    let files = 0;
    try { files = FS.readdir('/cache/tullo/art').filter((f) => f.endsWith('.argb')).length; } catch { /* no folder */ }
    console.log(`art: kept ${kept}, folder ${files}`);
    exit(status);
  };
}

async function start(dir, extra = []) {
  fs.writeFileSync(path.join(dir, 'art.txt'), SCRIPT.join('\n') + '\n');
  fs.rmSync(path.join(dir, 'out/frame.png'), { force: true });
  let art = null;
  const onLine = (stream, text) => {
    const m = /^art: kept (\d+), folder (\d+)$/.exec(text);
    if (m) art = { kept: Number(m[1]), folder: Number(m[2]) };
  };
  const status = await run(['--headless', '--seed', '1', '--data-dir', 'data', '--script', 'art.txt', ...extra],
    { cwd: dir, env: ENV, hooks: { onPage: (page) => page.evaluateOnNewDocument(countArt), onLine } });
  assert.equal(status, 0);
  assert.ok(art, 'the page did not report its art');
  return { art, frame: fs.readFileSync(path.join(dir, 'out/frame.png')) };
}

test('a second visit draws its first frames from the art kept in IndexedDB', async () => {
  const dir = tempFolder();
  fs.mkdirSync(path.join(dir, 'out'));
  const first = await start(dir);
  assert.ok(first.art.kept > 0, 'the first visit kept no art');
  assert.equal(first.art.folder, first.art.kept);

  const second = await start(dir);
  // The second visit may keep art of its own (hidden art rasterised ahead while the frames it
  // no longer rasterises leave time), but only new files: none of the first visit's again.
  assert.equal(second.art.folder, first.art.folder + second.art.kept,
    `the second visit rasterised art the first one kept (${JSON.stringify(second.art)} after ${JSON.stringify(first.art)})`);

  // The same two visits without the cache (another folder: the game's screens depend on how
  // often it started) keep nothing and rasterise everything; the second draws the same frame.
  const bare = tempFolder();
  fs.mkdirSync(path.join(bare, 'out'));
  assert.deepEqual((await start(bare, ['--no-art-cache'])).art, { kept: 0, folder: 0 });
  const rasterised = await start(bare, ['--no-art-cache']);
  assert.deepEqual(rasterised.art, { kept: 0, folder: 0 });
  assert.ok(second.frame.equals(rasterised.frame), 'the frame drawn from kept art differs from the rasterised one');
});
