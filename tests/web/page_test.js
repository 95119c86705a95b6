'use strict';
// The real game's page (build/web/site) in headless Chromium through build/web/tullo-web, with
// scripts that need no backend: the first frame is the assembly at the design size, a failed
// expectation ends the run with status 1, and a setting changed in one run is there in the next
// run on the same data folder (the saved game went to IndexedDB and came back).
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { test } = require('node:test');
const { ROOT, tempFolder, runWeb } = require('./runner_run');

const SITE = { TULLO_WEB_SITE: path.join(ROOT, 'build/web/site'), TULLO_WEB_TIMEOUT: '180' };

function run(dir, name, lines) {
  fs.writeFileSync(path.join(dir, name), lines.join('\n') + '\n');
  return runWeb(['--headless', '--data-dir', 'data', '--script', name], { cwd: dir, env: SITE });
}

test('the page starts at the assembly and keeps a changed setting for its next start', async () => {
  const dir = tempFolder();
  fs.mkdirSync(path.join(dir, 'out'));
  const first = await run(dir, 'first.txt', [
    'frames 10', 'expect pref COINS 300', 'expect pref mute 1', 'expect active @Tullo.animatedTullo false',
    'call Tullo.Mute', 'frames 2', 'expect pref mute 0', 'screenshot out/first.png', 'quit',
  ]);
  assert.equal(first.status, 0, `${first.stdout}\n${first.stderr}`);
  assert.doesNotMatch(first.stderr, /could not be saved/, 'the saved game did not reach IndexedDB');
  const png = fs.readFileSync(path.join(dir, 'out/first.png'));
  assert.deepEqual([...png.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [540, 960], 'the frame is not the design size');

  const again = await run(dir, 'again.txt', ['frames 5', 'expect pref mute 0', 'expect pref COINS 300', 'quit']);
  assert.equal(again.status, 0, `the setting did not outlive the page:\n${again.stdout}\n${again.stderr}`);
});

test('a failed expectation in the page ends the run with status 1 and says which line', async () => {
  const dir = tempFolder();
  const r = await run(dir, 'wrong.txt', ['frames 2', 'expect pref COINS 299', 'quit']);
  assert.equal(r.status, 1, `${r.stdout}\n${r.stderr}`);
  assert.match(r.stdout + r.stderr, /wrong\.txt:2: expect pref COINS "299": saw "300"/);
});
