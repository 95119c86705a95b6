'use strict';
// Reads a tullo command line and turns it into what the page needs: the arguments it gets as
// window.tulloArgs, the files it gets as window.tulloFiles, and what the runner itself handles
// (the browser profile for the data folder, the window size, the log file, the page address).
const fs = require('fs');
const path = require('path');

// Options of tullo that take a value (the game's own settings included); every other option
// is a flag. Both `--name VALUE` and `--name=VALUE` are accepted, as tullo accepts them.
const VALUE_OPTIONS = new Set([
  '--scene', '--data-dir', '--base-url', '--probe-url', '--set', '--script', '--fixed-dt',
  '--log', '--window', '--seed', '--store-page-url', '--website-url',
]);

class UsageError extends Error {}

// Splits argv into [{name, value}] and bare arguments ({value}), keeping the order.
function splitOptions(argv) {
  const items = [];
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    const eq = arg.startsWith('--') ? arg.indexOf('=') : -1;
    if (eq > 0) {
      items.push({ name: arg.slice(0, eq), value: arg.slice(eq + 1), joined: true });
    } else if (VALUE_OPTIONS.has(arg)) {
      if (i + 1 >= argv.length) throw new UsageError(`${arg} needs a value`);
      items.push({ name: arg, value: argv[++i] });
    } else {
      items.push({ name: arg });
    }
  }
  return items;
}

// Where a file the page reads lives in the page's file system. A relative path stays as it is
// (the page starts in "/"), so that messages naming it read as they do with tullo; a path that
// leaves the working folder becomes absolute.
function pagePath(file, cwd) {
  const normal = path.normalize(file);
  if (!path.isAbsolute(normal) && !normal.startsWith('..')) return normal;
  return path.resolve(cwd, file);
}

function readInputFile(option, file, cwd) {
  try {
    return fs.readFileSync(path.resolve(cwd, file), 'utf8');
  } catch (e) {
    throw new UsageError(`${option} ${file}: cannot read the file (${e.code || e.message}); check the path`);
  }
}

function defaultDataFolder(env) {
  const base = env.XDG_DATA_HOME || path.join(env.HOME || '/tmp', '.local', 'share');
  return path.join(base, 'tullo');
}

function parseWindow(text) {
  const m = /^(\d+)x(\d+)$/.exec(text);
  if (!m) return null;
  return { width: Number(m[1]), height: Number(m[2]) };
}

// The page's file system starts empty, but a script's screenshot into out/ needs out/ as it
// does with tullo. Each folder of a file the script names that exists here is made in the page
// too (an empty marker file inside it, which the page writes before main runs); a folder
// missing here stays missing there, so the game reports it as tullo does.
const FOLDER_MARKER = '.tullo-web-folder';
function addFolders(files, scriptText, cwd) {
  for (const [inPage, onDisk] of namedFiles(scriptText, cwd)) {
    const folder = path.posix.dirname(inPage);
    if (!inPage.startsWith('/') || folder === '/' || !fs.existsSync(path.dirname(onDisk))) continue;
    if (!fs.statSync(path.dirname(onDisk)).isDirectory()) continue;
    const marker = `${folder}/${FOLDER_MARKER}`;
    if (!(marker in files)) files[marker] = '';
  }
}

// The result:
//   pageArgs    the arguments for the page (--data-dir and --log are the runner's own)
//   files       { pagePath: text } for --script and --scene
//   dataDir     the data folder (absolute), whose browser profile the run uses
//   viewport    { width, height } from --window (540x960 by default)
//   logFile     --log's file, or null
//   baseUrl     --base-url's value, or null
//   scriptText  the script's text, or null (the files it names are the ones the page may write)
function parseCommandLine(argv, { cwd = process.cwd(), env = process.env } = {}) {
  const items = splitOptions(argv);
  const pageArgs = [];
  const files = {};
  let dataDir = null;
  let logFile = null;
  let baseUrl = null;
  let scriptText = null;
  let viewport = { width: 540, height: 960 };
  for (const item of items) {
    switch (item.name) {
      case '--data-dir':
        dataDir = path.resolve(cwd, item.value);
        continue;
      case '--log':
        logFile = path.resolve(cwd, item.value);
        continue;
      case '--script':
      case '--scene': {
        const text = readInputFile(item.name, item.value, cwd);
        const inPage = pagePath(item.value, cwd);
        files[inPage.startsWith('/') ? inPage : '/' + inPage] = text;
        if (item.name === '--script') scriptText = text;
        pageArgs.push(item.name, inPage);
        continue;
      }
      case '--window':
        viewport = parseWindow(item.value) || viewport;  // tullo itself reports a bad size
        break;
      case '--base-url':
        baseUrl = item.value;
        break;
    }
    if (item.value === undefined) pageArgs.push(item.name);
    else if (item.joined) pageArgs.push(`${item.name}=${item.value}`);
    else pageArgs.push(item.name, item.value);
  }
  addFolders(files, scriptText, cwd);
  return {
    pageArgs, files, viewport, logFile, baseUrl, scriptText,
    dataDir: dataDir || defaultDataFolder(env),
  };
}

// The files a script names, as the page may name them when it writes one: the word as
// written, and the path it resolves to in the page's file system (whose working folder is "/").
// Returns Map(page path -> the file on this machine, relative to cwd as tullo would write it).
// The page may write only these, as tullo writes only the files its script names.
function namedFiles(scriptText, cwd) {
  const names = new Map();
  if (!scriptText) return names;
  for (const line of scriptText.split('\n')) {
    for (const m of line.matchAll(/"([^"]*)"|(\S+)/g)) {
      const word = m[1] !== undefined ? m[1] : m[2];
      if (word === '') continue;
      const target = path.resolve(cwd, word);
      names.set(word, target);
      names.set(path.posix.resolve('/', word), target);
    }
  }
  return names;
}

module.exports = { parseCommandLine, namedFiles, UsageError, VALUE_OPTIONS };
