'use strict';
// tullo-web against a stand-in page that keeps the page's side of the contract: what reaches
// the page, what comes back (output, files, the exit status), the profile per data folder, and
// every way a run can fail to happen.
const assert = require('node:assert/strict');
const fs = require('fs');
const http = require('http');
const net = require('net');
const path = require('path');
const { test } = require('node:test');
const { tempFolder, runWeb, runStandIn, STANDIN } = require('./runner_run');

test('output, saved files and the exit status come back as tullo gives them', async () => {
  const dir = tempFolder();
  const r = await runStandIn(dir, [
    'say first line', 'warn a warning', 'say  spaced  out ', 'save out/shot.png 137 80 78 71 0 255',
    'savebig big.bin 700000', 'saveabs out/abs.png 7', 'exit 1', 'say never printed',
  ].join('\n'), ['--data-dir', 'data', '--log', 'game.log']);
  assert.equal(r.status, 1, r.stderr);
  assert.equal(r.stdout, 'first line\n spaced  out \n');
  assert.equal(r.stderr, 'a warning\n');
  assert.deepEqual([...fs.readFileSync(path.join(dir, 'out/shot.png'))], [137, 80, 78, 71, 0, 255]);
  assert.deepEqual([...fs.readFileSync(path.join(dir, 'out/abs.png'))], [7]);
  const big = fs.readFileSync(path.join(dir, 'big.bin'));
  assert.equal(big.length, 700000);
  assert.equal(big[699999], 699999 & 255);
  assert.equal(fs.readFileSync(path.join(dir, 'game.log'), 'utf8'), 'first line\na warning\n spaced  out \n');
});

test('the page gets tullo\'s command line, the input files and a touch screen of the window\'s size', async () => {
  const dir = tempFolder();
  const outside = path.join(tempFolder(), 'scene.json');
  fs.writeFileSync(outside, '{}');
  const r = await runStandIn(dir, 'args\nfiles\ntouch\nsize\nexit 0\n', [
    '--seed', '4', '--set', 'Tullo.name=two words', '--data-dir', 'data', '--window=360x640',
    '--scene', outside, '--log', 'l.txt', '--fixed-dt=0.02', '--base-url', 'http://127.0.0.1:1/tullo/api/',
  ]);
  assert.equal(r.status, 0, r.stderr);
  const [args, files, touch, size] = r.stdout.trim().split('\n');
  assert.deepEqual(JSON.parse(args), [
    '--headless', '--script', 'script.txt', '--seed', '4', '--set', 'Tullo.name=two words', '--window=360x640',
    '--scene', outside, '--fixed-dt=0.02', '--base-url', 'http://127.0.0.1:1/tullo/api/',
  ]);
  assert.deepEqual(JSON.parse(files).sort(), ['/script.txt', outside].sort());
  assert.equal(touch, 'touch true true');
  assert.equal(size, '360x640');
});

test('one browser profile per data folder: a second run with the same folder is a later start', async () => {
  const dir = tempFolder();
  const visit = (folder) => runStandIn(dir, 'visit\nexit 0\n', ['--data-dir', folder]);
  assert.equal((await visit('a')).stdout, 'visit 1\n');
  assert.equal((await visit('a')).stdout, 'visit 2\n');
  assert.equal((await visit('b')).stdout, 'visit 1\n');
  assert.ok(fs.existsSync(path.join(dir, 'a/browser-profile')));
});

test('a dialog the page opens is dismissed, said on stderr, and the run goes on', async () => {
  const r = await runStandIn(tempFolder(), 'alert Are you there?\nsay after\nexit 0\n', ['--data-dir', 'data']);
  assert.equal(r.status, 0, r.stderr);
  assert.equal(r.stdout, 'after\n');
  assert.match(r.stderr, /opened a dialog \(alert: "Are you there\?"\); dismissed/);
});

test('the page writes only the files its script names', async () => {
  const dir = tempFolder();
  const r = await runStandIn(dir, 'saveelsewhere shot.png\nexit 0\n', ['--data-dir', 'data']);
  assert.equal(r.status, 0);
  assert.ok(!fs.existsSync(path.join(dir, 'shot.png.extra')));
  assert.match(r.stderr, /shot\.png\.extra, which the script does not name; not written/);
});

async function closedPort() {
  const server = net.createServer();
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}

// A server that answers every request with 404; resolves to its address and a close function.
async function notFoundServer() {
  const server = http.createServer((req, res) => { res.writeHead(404); res.end(); });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { url: `http://127.0.0.1:${server.address().port}/play/`, close: () => new Promise((done) => server.close(done)) };
}

test('a run that cannot happen exits 2 and says why', async (t) => {
  const notFound = await notFoundServer();
  t.after(notFound.close);
  const empty = tempFolder();
  const nodeOnly = tempFolder();  // a PATH with node and no browser
  fs.symlinkSync(process.execPath, path.join(nodeOnly, 'node'));
  const cases = [
    { name: 'time limit', script: 'hang\n', env: { TULLO_WEB_TIMEOUT: '1' }, says: /longer than 1 s \(TULLO_WEB_TIMEOUT\)/ },
    { name: 'uncaught error', script: 'throw the engine broke\n', says: /the game stopped with an error: Error: the engine broke/ },
    { name: 'browser named but missing', env: { TULLO_CHROMIUM: '/nonexistent/chromium' }, says: /TULLO_CHROMIUM=\/nonexistent\/chromium is not a program/ },
    { name: 'no browser on PATH', env: { PATH: nodeOnly }, says: /no chromium found on PATH/ },
    { name: 'no site', env: { TULLO_WEB_SITE: empty }, says: /no site in .* \(no index\.html\)/ },
    { name: 'page does not load', env: { TULLO_WEB_SITE: '', TULLO_WEB_PAGE: `http://127.0.0.1:${await closedPort()}/play/` }, says: /did not load: net::ERR_CONNECTION_REFUSED/ },
    { name: 'page answers 404', env: { TULLO_WEB_SITE: '', TULLO_WEB_PAGE: notFound.url }, says: /did not load: the server answered 404/ },
    { name: 'no script file', args: ['--script', 'missing.txt'], says: /--script missing\.txt: cannot read the file \(ENOENT\)/ },
    { name: 'option without its value', args: ['--seed'], says: /--seed needs a value/ },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const r = await runStandIn(tempFolder(), c.script || 'exit 0\n', ['--data-dir', 'data', ...(c.args || [])], c.env);
      assert.equal(r.status, 2, `${r.stdout}${r.stderr}`);
      assert.match(r.stderr, c.says);
    });
  }
});

test('a data folder in use by another run is refused, as tullo refuses it', async () => {
  const dir = tempFolder();
  fs.writeFileSync(path.join(dir, 'hang.txt'), 'hang\n');
  let first;
  const firstDone = runWeb(['--script', 'hang.txt', '--data-dir', 'data'], {
    cwd: dir, env: { TULLO_WEB_SITE: STANDIN, TULLO_WEB_TIMEOUT: '120' }, onStart: (child) => { first = child; },
  });
  const lock = path.join(dir, 'data/browser-profile/SingletonLock');
  const locked = () => { try { return fs.lstatSync(lock).isSymbolicLink(); } catch { return false; } };
  while (!locked() && first.exitCode === null) await new Promise((done) => setTimeout(done, 50));
  try {
    const second = await runStandIn(dir, 'exit 0\n', ['--data-dir', 'data']);
    assert.equal(second.status, 2);
    assert.match(second.stderr, /the data folder .*data is in use by another run/);
  } finally {
    first.kill('SIGTERM');
    await firstDone;
  }
});

test('a hook hears each printed line with the page, and can act on the page before the script goes on', async () => {
  const { run } = require('../../web/runner/tullo_web');
  const dir = tempFolder();
  fs.writeFileSync(path.join(dir, 'script.txt'), 'say mark\nawaitflag released\nsay after\nexit 0\n');
  const heard = [];
  const onLine = async (stream, text, page) => {
    heard.push(`${stream} ${text}`);
    if (text === 'mark') await page.evaluate(() => { window.released = true; });
  };
  const status = await run(['--script', 'script.txt', '--data-dir', 'data'], {
    cwd: dir, env: { ...process.env, TULLO_WEB_SITE: STANDIN }, hooks: { onLine },
  });
  assert.equal(status, 0);
  assert.deepEqual(heard, ['out mark', 'out after']);
});
