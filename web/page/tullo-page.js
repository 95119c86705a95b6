// The page's side of the game: the command line, the saved game's storage, the console, files
// handed in and out, the exit status, and sound unlocked by the first touch. Loaded before
// tullo.js, which picks up the Module object set here.
"use strict";

(function () {
  const status = document.getElementById("status");
  const show = (text) => { status.textContent = text; status.hidden = !text; };

  // The same command line as `tullo`: window.tulloArgs (set by a test runner before the page
  // loads), else the query string (?seed=3&set=APIManager.Baseurl=... -> --seed 3 --set ...;
  // a name without a value is a flag: ?headless -> --headless), else nothing.
  function commandLine() {
    if (Array.isArray(window.tulloArgs)) return window.tulloArgs.map(String);
    const args = [];
    for (const [name, value] of new URLSearchParams(window.location.search)) {
      args.push("--" + name);
      if (value !== "") args.push(value);
    }
    return args;
  }

  // The backend is the page's own server (same origin, so no CORS): its /tullo/api/, and its
  // health check for the network probe, unless the command line names others.
  function withOwnServer(args) {
    const named = (option, field) => args.includes(option) ||
      args.some((a, i) => args[i - 1] === "--set" && a.startsWith(field + "="));
    const origin = window.location.origin;
    const out = args.slice();
    if (!named("--base-url", "APIManager.Baseurl")) out.push("--base-url", origin + "/tullo/api/");
    if (!named("--probe-url", "InternetCheck.probeUrl")) out.push("--probe-url", origin + "/healthz");
    return out;
  }

  const args = withOwnServer(commandLine());
  const dataDirAt = args.indexOf("--data-dir");
  // The saved game's folder: --data-dir's, else the default one under XDG_DATA_HOME.
  const dataHome = "/data";
  const storeMount = dataDirAt >= 0 && args[dataDirAt + 1] ? args[dataDirAt + 1] : dataHome;
  // Where the engine keeps rasterised art (XDG_CACHE_HOME), on IndexedDB like the saved game.
  const cacheHome = "/cache";
  const inDataFolder = (path) => path === storeMount || path.startsWith(storeMount.replace(/\/$/, "") + "/");

  const mkdirs = (path) => {
    let at = "";
    for (const part of path.split("/").filter(Boolean)) {
      at += "/" + part;
      try { FS.mkdir(at); } catch (e) { /* already there */ }
    }
  };

  // Files the game finishes writing (a renamed temporary, or a file closed after writing)
  // outside its data folder go to window.tulloSaveFile, when a runner provides it.
  function reportWrittenFiles() {
    if (typeof window.tulloSaveFile !== "function") return;
    // The path as the script names it: relative to the working folder unless a handed-in file
    // (the script) spells it out in full.
    const named = (path) => {
      const cwd = FS.cwd().replace(/\/$/, "") + "/";
      if (!path.startsWith(cwd)) return path;
      const spelled = Object.values(window.tulloFiles || {}).some((text) => String(text).includes(path));
      return spelled ? path : path.slice(cwd.length);
    };
    const send = (path) => {
      if (inDataFolder(path) || path.startsWith(cacheHome + "/") || path.startsWith("/assets/") || /\.tmp[^/]*$/.test(path)) return;
      if (Object.keys(window.tulloFiles || {}).includes(path)) return;
      try { window.tulloSaveFile(named(path), FS.readFile(path)); } catch (e) { console.error("could not hand " + path + " to the runner: " + e); }
    };
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const result = rename.apply(this, arguments);
      send(FS.lookupPath(to).path);
      return result;
    };
    const close = FS.close;
    FS.close = function (stream) {
      const written = stream && stream.path && (stream.flags & 3) !== 0 && FS.isFile(stream.node.mode);
      const path = written ? stream.path : null;
      const result = close.apply(this, arguments);
      if (path) send(path);
      return result;
    };
  }

  // Every copy of the page's files to IndexedDB goes through here: one sync at a time
  // (IndexedDB fails two at once); a request during a sync gets one more sync after it, so
  // whatever it asked to keep was in memory when that sync started. `then` runs after it.
  const sync = { running: false, next: null };
  let artSyncTimer = 0;
  function syncFiles(then) {
    if (sync.running) {
      sync.next = sync.next || [];
      if (then) sync.next.push(then);
      return;
    }
    startSync(then ? [then] : []);
  }
  function startSync(callbacks) {
    sync.running = true;
    FS.syncfs(false, (error) => {
      sync.running = false;
      if (error) console.error("store: the game could not be saved to the browser's storage (IndexedDB: " + error +
                               "); allow this site to store data, then keep playing");
      for (const then of callbacks) then();
      if (sync.next) {
        const next = sync.next;
        sync.next = null;
        startSync(next);
      }
    });
  }

  window.Module = {
    arguments: args,
    canvas: document.getElementById("canvas"),
    print: (text) => console.log(text),
    printErr: (text) => console.error(text),
    setStatus: (text) => show(text ? "Loading…" : ""),
    preRun: [() => {
      ENV.XDG_DATA_HOME = dataHome;
      // Files handed in by a runner (window.tulloFiles: { "/in/script.txt": "text", ... }).
      for (const [path, text] of Object.entries(window.tulloFiles || {})) {
        if (path.lastIndexOf("/") > 0) mkdirs(path.slice(0, path.lastIndexOf("/")));
        FS.writeFile(path, text);
      }
      // The saved game lives on IndexedDB, and so does the art the game rasterised on earlier
      // visits (its cache under XDG_CACHE_HOME, unless --no-art-cache): read both in before
      // the game opens its store and draws its first frame.
      mkdirs(storeMount);
      FS.mount(IDBFS, {}, storeMount);
      if (!args.includes("--no-art-cache")) {
        ENV.XDG_CACHE_HOME = cacheHome;
        mkdirs(cacheHome);
        FS.mount(IDBFS, {}, cacheHome);
      }
      Module.addRunDependency("saved-game");
      FS.syncfs(true, (error) => {
        if (error) console.error("store: the saved game could not be read from the browser's storage (IndexedDB: " + error + "); starting without it");
        Module.removeRunDependency("saved-game");
      });
      reportWrittenFiles();
    }],
    onRuntimeInitialized: () => show(""),
    // The exit status goes to the runner once the saved game is on IndexedDB.
    onExit: (code) => syncFiles(() => {
      if (typeof window.tulloExit === "function") window.tulloExit(code);
    }),
    // The store after each commit, and the art cache after it kept a file, ask for a sync.
    tulloSyncFiles: () => syncFiles(),
    tulloArtKept: () => {
      // Art comes in bursts (a screen's pictures): one sync after the burst.
      clearTimeout(artSyncTimer);
      artSyncTimer = setTimeout(() => syncFiles(), 500);
    },
    onAbort: (what) => {
      show("The game stopped: " + what + ". Reload the page to start again.");
      if (typeof window.tulloExit === "function") window.tulloExit(2);
    },
  };

  // A frame as soon as the screen changes size or the tab comes back.
  const wake = () => { Module.tulloAwake = true; };
  window.addEventListener("resize", wake);
  document.addEventListener("visibilitychange", wake);

  // Browsers start sound suspended until the user touches the page: resume it on the first
  // touch, click or key, and again whenever it was suspended since.
  const unlockSound = () => {
    const context = Module.SDL2 && Module.SDL2.audioContext;
    if (context && context.state !== "running") context.resume();
    wake();
  };
  for (const type of ["touchend", "pointerup", "mousedown", "keydown"]) {
    window.addEventListener(type, unlockSound, { capture: true, passive: true });
  }
})();
