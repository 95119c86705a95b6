'use strict';
// How tullo's command line is split between the page and the runner.
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { test } = require('node:test');
const { parseCommandLine, namedFiles } = require('../../web/runner/command_line');
const { fileFor } = require('../../web/runner/site_files');
const { tempFolder } = require('./runner_run');

test('input files keep the path the command line gives them, unless it leaves the folder', () => {
  const cwd = tempFolder();
  fs.mkdirSync(path.join(cwd, 'tools'));
  fs.writeFileSync(path.join(cwd, 'tools/tour.txt'), 'quit\n');
  fs.writeFileSync(path.join(path.dirname(cwd), 'up.txt'), 'wait 1\n');
  const cases = [
    { arg: 'tools/tour.txt', pageArg: 'tools/tour.txt', file: '/tools/tour.txt', text: 'quit\n' },
    { arg: './tools/../tools/tour.txt', pageArg: 'tools/tour.txt', file: '/tools/tour.txt', text: 'quit\n' },
    { arg: '../up.txt', pageArg: path.join(path.dirname(cwd), 'up.txt'), file: path.join(path.dirname(cwd), 'up.txt'), text: 'wait 1\n' },
    { arg: path.join(cwd, 'tools/tour.txt'), pageArg: path.join(cwd, 'tools/tour.txt'), file: path.join(cwd, 'tools/tour.txt'), text: 'quit\n' },
  ];
  for (const c of cases) {
    const o = parseCommandLine(['--script', c.arg], { cwd, env: {} });
    assert.deepEqual(o.pageArgs, ['--script', c.pageArg], c.arg);
    assert.deepEqual(o.files, { [c.file]: c.text }, c.arg);
  }
});

test('the data folder and the log stay with the runner; the window sets the page size', () => {
  const o = parseCommandLine(['--data-dir=d', '--log', 'x.log', '--window', '300x500', '--headless', '--set', 'A.b=1'],
    { cwd: '/w', env: {} });
  assert.deepEqual(o.pageArgs, ['--window', '300x500', '--headless', '--set', 'A.b=1']);
  assert.equal(o.dataDir, '/w/d');
  assert.equal(o.logFile, '/w/x.log');
  assert.deepEqual(o.viewport, { width: 300, height: 500 });
  // Without --data-dir: tullo's own default folder.
  assert.equal(parseCommandLine([], { cwd: '/w', env: { HOME: '/home/p' } }).dataDir, '/home/p/.local/share/tullo');
  assert.equal(parseCommandLine([], { cwd: '/w', env: { XDG_DATA_HOME: '/x' } }).dataDir, '/x/tullo');
  // A size tullo rejects reaches the page as given, so that tullo's message is the one printed.
  assert.deepEqual(parseCommandLine(['--window', 'big'], { cwd: '/w', env: {} }).viewport, { width: 540, height: 960 });
});

test('the files a script names, as the page names them, map to where tullo writes them', () => {
  const names = namedFiles('screenshot out/a.png\nscreenshot "my shots/b.png"\nscreenshot /tmp/c.png\nscreenshot ../d.png\n', '/w/run');
  const cases = [
    ['out/a.png', '/w/run/out/a.png'], ['/out/a.png', '/w/run/out/a.png'],
    ['my shots/b.png', '/w/run/my shots/b.png'], ['/my shots/b.png', '/w/run/my shots/b.png'],
    ['/tmp/c.png', '/tmp/c.png'], ['../d.png', '/w/d.png'], ['/d.png', '/w/d.png'],
  ];
  for (const [inPage, onDisk] of cases) assert.equal(names.get(inPage), onDisk, inPage);
  for (const never of ['"my', '/etc/passwd', 'out/b.png']) assert.equal(names.get(never), undefined, never);
});

test('the site folder answers only for files inside it', () => {
  const root = '/site';
  assert.equal(fileFor(root, '/play/'), '/site/index.html');
  assert.equal(fileFor(root, '/play/game.wasm'), '/site/game.wasm');
  assert.equal(fileFor(root, '/play/assets/a%20b.png'), '/site/assets/a b.png');
  for (const bad of ['/play/../etc/passwd', '/play/%2e%2e/etc/passwd', '/other/index.html', '/play/%E0%A4%A']) {
    assert.equal(fileFor(root, bad), null, bad);
  }
});

test('the folders of the files a script names are made in the page where they exist here', () => {
  const cwd = tempFolder();
  fs.mkdirSync(path.join(cwd, 'out'));
  fs.writeFileSync(path.join(cwd, 's.txt'), 'screenshot out/a.png\nscreenshot missing/b.png\nclick /Canvas/Buy\n');
  const { files } = parseCommandLine(['--script', 's.txt'], { cwd, env: {} });
  assert.deepEqual(Object.keys(files).sort(), ['/out/.tullo-web-folder', '/s.txt']);
});
