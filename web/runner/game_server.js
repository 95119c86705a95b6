'use strict';
// A tullo-server on a free loopback port serving a built site at /play/ and the game's backend
// at /tullo/api/ from one address, with the demo coupons: for the browser tests and benchmarks.
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

// Resolves to { url, baseArgs, stop() } once the server prints its address.
function startGameServer(exe, site) {
  const dataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tullo-web-server-'));
  const child = spawn(exe, ['--listen', '127.0.0.1:0', '--data-dir', dataDir, '--seed-demo', '--web-root', site],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let seen = '';
    child.on('error', (e) => reject(new Error(`${exe} did not start: ${e.message}`)));
    child.on('exit', (code) => reject(new Error(`${exe} ended (status ${code}) before it listened`)));
    child.stdout.on('data', (d) => {
      seen += d;
      const m = /listening on (\S+)/.exec(seen);
      if (!m) return;
      child.removeAllListeners('exit');
      child.stdout.resume();
      const url = m[1];
      resolve({
        url,
        baseArgs: ['--base-url', `${url}/tullo/api/`, '--probe-url', `${url}/healthz`],
        stop: () => new Promise((done) => {
          child.once('exit', () => { fs.rmSync(dataDir, { recursive: true, force: true }); done(); });
          child.kill('SIGTERM');
        }),
      });
    });
  });
}

module.exports = { startGameServer };
