'use strict';
// With --base-url the page comes from that server's /play/ and talks to the same origin:
// tullo-server serving the stand-in page as its site.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { STANDIN, tempFolder, runWeb } = require('./runner_run');
const { startGameServer } = require('../../web/runner/game_server');
const fs = require('fs');
const path = require('path');

let server;
before(async () => {
  if (!process.env.TULLO_SERVER_EXE) throw new Error('TULLO_SERVER_EXE names no tullo-server (CTest sets it)');
  server = await startGameServer(process.env.TULLO_SERVER_EXE, STANDIN);
});
after(async () => { await server?.stop(); });

test('the page is the server\'s /play/, with the saved game kept between runs on the same folder', async () => {
  const dir = tempFolder();
  fs.writeFileSync(path.join(dir, 'visit.txt'), 'visit\nexit 0\n');
  const env = { TULLO_WEB_SITE: '', TULLO_WEB_PAGE: '' };
  const visit = () => runWeb(['--headless', '--data-dir', 'data', '--script', 'visit.txt', ...server.baseArgs], { cwd: dir, env });
  const first = await visit();
  assert.equal(first.status, 0, first.stderr);
  assert.equal(first.stdout, 'visit 1\n');
  assert.equal((await visit()).stdout, 'visit 2\n');
});

test('a base address with any path opens the page at its origin\'s /play/, the arguments unchanged', async () => {
  const dir = tempFolder();
  fs.writeFileSync(path.join(dir, 'where.txt'), 'args\nexit 0\n');
  const r = await runWeb(['--script', 'where.txt', '--data-dir', 'data', '--base-url', `${server.url}/somewhere/else/`],
    { cwd: dir, env: { TULLO_WEB_SITE: '', TULLO_WEB_PAGE: '' } });
  assert.equal(r.status, 0, r.stderr);
  assert.deepEqual(JSON.parse(r.stdout), ['--script', 'where.txt', '--base-url', `${server.url}/somewhere/else/`]);
});
