'use strict';
// What the runner puts into the page before any of the page's own scripts run: the command
// line and the input files, and the functions the game calls to print, to save a file and to
// exit. Everything the page sends comes back over one binding, so the runner sees output, saved
// files and the exit in the order the game made them.

// Runs in the page (serialised by puppeteer); `setup` is { args, files, binding, frameTimes }.
function installBridge(setup) {
  if (window !== window.top) return;
  const send = (message) => window[setup.binding](JSON.stringify(message));
  window.tulloArgs = setup.args;
  window.tulloFiles = setup.files;
  const text = (values) => values.map((v) => (typeof v === 'string' ? v : String(v))).join(' ');
  const toRunner = (stream) => (...values) => send({ kind: stream, text: text(values), at: performance.now() });
  console.log = console.info = console.debug = toRunner('out');
  console.warn = console.error = toRunner('err');
  window.tulloSaveFile = (filePath, bytes) => {
    const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    let binary = '';
    for (let i = 0; i < view.length; i += 0x8000) binary += String.fromCharCode.apply(null, view.subarray(i, i + 0x8000));
    send({ kind: 'save', path: String(filePath), data: btoa(binary) });
  };
  window.tulloExit = (status) => send({ kind: 'exit', status: Number(status) });
  if (setup.frameTimes) {
    // Every animation frame the page asks for: when its callbacks started (page time, ms) and
    // how long they took together (the game's frame on the main thread).
    window.tulloFrameTimes = [];
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => request((t) => {
      const start = performance.now();
      try {
        callback(t);
      } finally {
        const frames = window.tulloFrameTimes;
        const work = performance.now() - start;
        if (frames.length && frames[frames.length - 1].t === t) frames[frames.length - 1].work += work;
        else frames.push({ t, start, work });
      }
    });
  }
  // A failure that nothing catches ends the run: the game cannot go on after it.
  window.addEventListener('error', (e) => send({ kind: 'crash', text: String(e.message || e.error) }));
  window.addEventListener('unhandledrejection', (e) => send({ kind: 'crash', text: String(e.reason && (e.reason.stack || e.reason)) }));
}

module.exports = { installBridge };
