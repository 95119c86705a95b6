#!/usr/bin/env node
'use strict';
// tullo-web: the browser build of the game run the way `tullo` runs, for scripts and tests.
// It takes tullo's command line, opens the game in a headless Chromium page with touch
// emulation, hands the page its arguments and input files, prints what the game prints, writes
// the files the script names (screenshots) where tullo would, and exits with the game's status:
// 0 every expectation held, 1 one failed, 2 the run could not happen (the cause is printed).
//
// Settings (environment):
//   TULLO_CHROMIUM     the browser (default: chromium on PATH)
//   TULLO_WEB_PAGE     the page's address (default: <origin of --base-url>/play/)
//   TULLO_WEB_SITE     a site folder the runner serves to the page itself (default without
//                      --base-url: build/web/site beside this launcher)
//   TULLO_WEB_TIMEOUT  seconds the whole run may take (default 600)
//   TULLO_WEB_VERBOSE  1: also print the browser's own console lines (to stderr, marked)
const fs = require('fs');
const path = require('path');
const { parseCommandLine, namedFiles, UsageError } = require('./command_line');
const { findChromium, chromiumFlags, profileFolder, profileOwner, BrowserMissing } = require('./browser');
const { installBridge } = require('./page_bridge');
const { serveSiteTo, SITE_URL } = require('./site_files');

const BINDING = '__tulloRunner';
const LOAD_TIMEOUT_MS = 60_000;

class RunFailure extends Error {}

function say(line) {
  process.stderr.write(`tullo-web: ${line}\n`);
}

function seconds(env, name, fallback) {
  const value = env[name] === undefined ? fallback : Number(env[name]);
  if (!(value > 0)) throw new UsageError(`${name}=${env[name]}: give a number of seconds above 0`);
  return value;
}

// Where the page comes from: { url, siteFolder } (siteFolder: a folder the runner serves).
function pageSource(options, env) {
  if (env.TULLO_WEB_PAGE) return { url: env.TULLO_WEB_PAGE, siteFolder: null };
  const site = env.TULLO_WEB_SITE || (options.baseUrl ? null : env.TULLO_WEB_DEFAULT_SITE);
  if (site) {
    if (!fs.existsSync(path.join(site, 'index.html')))
      throw new RunFailure(`no site in ${site} (no index.html): build it with 'cmake --build --preset web' or set TULLO_WEB_SITE`);
    return { url: SITE_URL, siteFolder: site };
  }
  if (!options.baseUrl) throw new RunFailure('no page to open: give --base-url (the page is at its origin\'s /play/) or set TULLO_WEB_PAGE');
  let origin;
  try {
    origin = new URL(options.baseUrl).origin;
  } catch {
    throw new UsageError(`--base-url ${options.baseUrl}: not a web address; write it as http://HOST:PORT/tullo/api/`);
  }
  return { url: `${origin}/play/`, siteFolder: null };
}

// Writes a file the page saved where tullo would have written it: the script's word for it,
// relative to this working folder. Only files that the script names may be written.
function saveFile(message, allowed) {
  const target = allowed.get(message.path);
  if (!target) {
    say(`the page asked to write ${message.path}, which the script does not name; not written`);
    return;
  }
  try {
    fs.mkdirSync(path.dirname(target), { recursive: true });
    fs.writeFileSync(target, Buffer.from(message.data, 'base64'));
  } catch (e) {
    // tullo reports a file it cannot write as a failed command; the page cannot hear back.
    say(`cannot write ${target}: ${e.message}`);
  }
}

// Runs the game with tullo's command line `argv`; resolves to its exit status. Failures that
// keep the run from happening reject with a message. `hooks.onLine(stream, text, page, at)`, for
// tests and benchmarks, hears every line the game prints ('out' or 'err', at: the page's
// performance.now() when printed, milliseconds after navigation) with the puppeteer
// page, to act on the page at a point the script marks; a hook that throws ends the run.
// `hooks.onPage(page)` gets the page before it loads (to watch its network, say), and
// `hooks.frameTimes` makes the page record each animation frame's time (window.tulloFrameTimes).
async function run(argv, { env = process.env, cwd = process.cwd(), hooks = {} } = {}) {
  const options = parseCommandLine(argv, { cwd, env });
  const timeout = seconds(env, 'TULLO_WEB_TIMEOUT', 600);
  const verbose = env.TULLO_WEB_VERBOSE === '1';
  const executablePath = findChromium(env);
  const site = pageSource(options, env);
  const profile = profileFolder(options.dataDir);
  const owner = profileOwner(profile);
  if (owner) throw new RunFailure(`the data folder ${options.dataDir} is in use by another run (browser process ${owner}); wait for it to end or use another --data-dir`);
  fs.mkdirSync(profile, { recursive: true });
  const logStream = options.logFile ? fs.createWriteStream(options.logFile, { flags: 'a' }) : null;
  const allowed = namedFiles(options.scriptText, cwd);
  const puppeteer = require('puppeteer-core');
  const browserLines = [];  // the browser's own console lines, shown when the run fails
  let browser = null;
  let timer = null;
  try {
    try {
      browser = await puppeteer.launch({
        executablePath, headless: false, pipe: true, userDataDir: profile, args: chromiumFlags(),
        defaultViewport: null, handleSIGINT: true, handleSIGTERM: true, handleSIGHUP: true,
      });
    } catch (e) {
      throw new RunFailure(`chromium (${executablePath}) did not start: ${e.message.split('\n')[0]}`);
    }
    const page = (await browser.pages())[0] || (await browser.newPage());
    await page.setViewport({ ...options.viewport, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    let resolve, reject;
    const finished = new Promise((yes, no) => { resolve = yes; reject = no; });
    finished.catch(() => {});  // awaited below, once the page is loading
    timer = setTimeout(() => reject(new RunFailure(`the run took longer than ${timeout} s (TULLO_WEB_TIMEOUT); stopped`)), timeout * 1000);
    page.on('error', (e) => reject(new RunFailure(`the page crashed: ${e.message}`)));
    // Nobody is there to answer a dialog; left open, it would stop the page until the time limit.
    page.on('dialog', (dialog) => {
      say(`the page opened a dialog (${dialog.type()}: "${dialog.message()}"); dismissed`);
      dialog.dismiss().catch(() => {});
    });
    page.on('console', (msg) => {
      const line = `${msg.type()}: ${msg.text()}`;
      browserLines.push(line);
      if (browserLines.length > 20) browserLines.shift();
      if (verbose) say(`browser: ${line}`);
    });
    await page.exposeFunction(BINDING, (json) => {
      const message = JSON.parse(json);
      switch (message.kind) {
        case 'out':
        case 'err':
          (message.kind === 'out' ? process.stdout : process.stderr).write(message.text + '\n');
          logStream?.write(message.text + '\n');
          if (hooks.onLine) Promise.resolve().then(() => hooks.onLine(message.kind, message.text, page, message.at)).catch(reject);
          break;
        case 'save':
          saveFile(message, allowed);
          break;
        case 'exit':
          resolve(Number.isInteger(message.status) ? message.status : 2);
          break;
        case 'crash':
          reject(new RunFailure(`the game stopped with an error: ${message.text}`));
          break;
      }
    });
    if (site.siteFolder) await serveSiteTo(page, site.siteFolder);
    await page.evaluateOnNewDocument(installBridge, {
      args: options.pageArgs, files: options.files, binding: BINDING, frameTimes: Boolean(hooks.frameTimes),
    });
    if (hooks.onPage) await hooks.onPage(page);
    let response;
    try {
      response = await page.goto(site.url, { waitUntil: 'domcontentloaded', timeout: LOAD_TIMEOUT_MS });
    } catch (e) {
      throw new RunFailure(`the page ${site.url} did not load: ${e.message.split('\n')[0]}`);
    }
    // A page from the cache that the server confirmed (304) has loaded as well as a 200.
    if (response && response.status() >= 400)
      throw new RunFailure(`the page ${site.url} did not load: the server answered ${response.status()} ${response.statusText()}`);
    return await finished;
  } catch (e) {
    if (e instanceof RunFailure && browserLines.length && !verbose)
      e.message += `\nthe browser's last console lines:\n  ${browserLines.join('\n  ')}`;
    throw e;
  } finally {
    clearTimeout(timer);
    // A clean close lets Chromium write the profile (the saved game) to disk.
    if (browser) await browser.close().catch(() => {});
    if (logStream) await new Promise((done) => logStream.end(done));
  }
}

async function main() {
  let status;
  try {
    status = await run(process.argv.slice(2));
  } catch (e) {
    if (e instanceof UsageError || e instanceof RunFailure || e instanceof BrowserMissing) say(e.message);
    else say(`failed: ${e.stack || e}`);
    status = 2;
  }
  // Let stdout drain before the process ends (a pipe may still hold the last lines).
  process.stdout.write('', () => process.exit(status));
}

if (require.main === module) main();

module.exports = { run, RunFailure };
