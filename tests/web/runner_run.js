'use strict';
// Runs build/web/tullo-web as a test runs tullo: in a folder of its own, collecting what it
// prints and its exit status.
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const ROOT = path.resolve(__dirname, '../..');
const LAUNCHER = process.env.TULLO_WEB_EXE || path.join(ROOT, 'build/web/tullo-web');
const STANDIN = path.join(__dirname, 'fixtures/standin');

// Folders made for a test (a working folder, a data folder with its browser profile), removed
// when the test file's process ends.
const made = [];
process.on('exit', () => { for (const dir of made) fs.rmSync(dir, { recursive: true, force: true }); });

function tempFolder(prefix = 'tullo-web-test-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  made.push(dir);
  return dir;
}

// Starts tullo-web; resolves to { status, stdout, stderr } when it ends. `onStart` gets the child.
function runWeb(args, { cwd, env = {}, onStart } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(LAUNCHER, args, { cwd, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('error', reject);
    child.on('close', (status, signal) => resolve({ status, signal, stdout, stderr }));
    if (onStart) onStart(child);
  });
}

// Writes a script into `folder` and runs the stand-in page with it.
function runStandIn(folder, script, args = [], env = {}) {
  fs.writeFileSync(path.join(folder, 'script.txt'), script);
  return runWeb(['--headless', '--script', 'script.txt', ...args], { cwd: folder, env: { TULLO_WEB_SITE: STANDIN, ...env } });
}

module.exports = { ROOT, LAUNCHER, STANDIN, tempFolder, runWeb, runStandIn };
