'use strict';
// Finds and starts the installed Chromium: headless, quiet (no updates, sync or first-run
// screens), one profile folder per data folder.
const fs = require('fs');
const os = require('os');
const path = require('path');

const CANDIDATES = ['chromium', 'chromium-browser', 'google-chrome-stable', 'google-chrome'];

class BrowserMissing extends Error {}

function isExecutable(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// TULLO_CHROMIUM names the browser; otherwise the first of CANDIDATES on PATH.
function findChromium(env = process.env) {
  if (env.TULLO_CHROMIUM) {
    if (isExecutable(env.TULLO_CHROMIUM)) return env.TULLO_CHROMIUM;
    throw new BrowserMissing(`TULLO_CHROMIUM=${env.TULLO_CHROMIUM} is not a program that can be run; point it at chromium or unset it`);
  }
  for (const dir of (env.PATH || '').split(path.delimiter).filter(Boolean)) {
    for (const name of CANDIDATES) {
      const file = path.join(dir, name);
      if (isExecutable(file)) return file;
    }
  }
  throw new BrowserMissing('no chromium found on PATH: install it (scripts/bootstrap test, or apt-get install chromium) or set TULLO_CHROMIUM');
}

function chromiumFlags() {
  const flags = [
    '--headless=new', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    // A page in a tab that never has focus must still animate and play at full rate.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--autoplay-policy=no-user-gesture-required',
  ];
  // Chromium's sandbox cannot start as root; as anyone else it stays on.
  if (process.getuid?.() === 0) flags.push('--no-sandbox');
  return flags;
}

// The Chromium profile that holds a data folder's saved game.
function profileFolder(dataDir) {
  return path.join(dataDir, 'browser-profile');
}

// Chromium marks a profile in use with a SingletonLock link to "HOST-PID"; a second browser on
// the same profile would hand its page to the first one and quit. Reports the live owner.
function profileOwner(profile) {
  let target;
  try {
    target = fs.readlinkSync(path.join(profile, 'SingletonLock'));
  } catch {
    return null;
  }
  const m = /^(.*)-(\d+)$/.exec(target);
  if (!m || m[1] !== os.hostname()) return null;
  try {
    process.kill(Number(m[2]), 0);
    return Number(m[2]);
  } catch (e) {
    return e.code === 'EPERM' ? Number(m[2]) : null;
  }
}

module.exports = { findChromium, chromiumFlags, profileFolder, profileOwner, BrowserMissing };
