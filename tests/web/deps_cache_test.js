'use strict';
// web/build-deps's shared cache, with the toolchain replaced by stand-ins that only log their
// calls and write the files asked for (a real build takes minutes): the folder is keyed by the
// script's text, named by TULLO_WEB_DEPS when set, renamed into place only when complete (a
// failed build leaves no folder under the key and the next run resumes where it stopped), and
// reused by another clone without building anything.
const assert = require('node:assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { test } = require('node:test');

const SCRIPT = path.join(__dirname, '../../web/build-deps');

// A clone holding only web/build-deps (all the script reads of its checkout).
function clone(top, name, edit = (s) => s) {
  const dir = path.join(top, name);
  fs.mkdirSync(path.join(dir, 'web'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'web/build-deps'), edit(fs.readFileSync(SCRIPT, 'utf8')), { mode: 0o755 });
  return dir;
}

// Stand-ins for the toolchain: each logs "name args" to $STUB_LOG; emcmake fails when its
// arguments name $STUB_FAIL; emcc and emar write their output file.
function stubs(top) {
  const bin = path.join(top, 'bin');
  fs.mkdirSync(bin);
  const log = 'echo "$(basename "$0") $*" >>"$STUB_LOG"';
  const tools = {
    emcc: `${log}\n[[ $1 == --version ]] && echo 'emcc stand-in 1.0'\nwhile (($#)); do [[ $1 == -o ]] && : >"$2"; shift; done`,
    emar: `${log}\n: >"$2"`,
    emcmake: `${log}\nif [[ -n \${STUB_FAIL:-} && $* == *"$STUB_FAIL"* ]]; then exit 1; fi`,
    cmake: log,
    ninja: log,
    tclsh: log,
  };
  for (const [name, body] of Object.entries(tools)) fs.writeFileSync(path.join(bin, name), `#!/usr/bin/env bash\n${body}\n`, { mode: 0o755 });
  return bin;
}

// Unpacked sources as `apt-get source` would leave them, so nothing is downloaded.
function sources(dir) {
  const files = {
    'SDL2-2.0/x': '', 'freetype-2.0/x': '', 'SDL2_ttf-2.0/x': '', 'SDL2_image-2.0/x': '',
    'SDL2_mixer-2.0/x': '', 'sqlite3-3.0/sqlite3.c': '', 'sqlite3-3.0/sqlite3.h': '',
    'libdeflate-1.0/lib/deflate.c': '', 'libdeflate-1.0/libdeflate.h': '', 'zlib-1.0/zlib.h': '', 'zlib-1.0/zconf.h': '',
    'libpng-1.6.0/x': '', 'libjpeg-turbo-2.0/x': '',
  };
  for (const z of ['adler32', 'compress', 'crc32', 'deflate', 'gzclose', 'gzlib', 'gzread', 'gzwrite', 'infback',
    'inffast', 'inflate', 'inftrees', 'trees', 'uncompr', 'zutil']) files[`zlib-1.0/${z}.c`] = '';
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, 'src', name)), { recursive: true });
    fs.writeFileSync(path.join(dir, 'src', name), text);
  }
}

function setup() {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), 'tullo-deps-cache-'));
  const env = { ...process.env, PATH: `${stubs(top)}:${process.env.PATH}`, STUB_LOG: path.join(top, 'calls.log'),
    TULLO_WEB_DEPS_CACHE: path.join(top, 'cache') };
  delete env.TULLO_WEB_DEPS;
  const deps = (dir, args = [], extra = {}) => {
    fs.writeFileSync(env.STUB_LOG, '');
    const r = spawnSync(path.join(dir, 'web/build-deps'), args, { env: { ...env, ...extra }, encoding: 'utf8' });
    return { ...r, calls: fs.readFileSync(env.STUB_LOG, 'utf8') };
  };
  return { top, deps };
}

test('the folder is named by the script and its inputs, or by TULLO_WEB_DEPS', () => {
  const { top, deps } = setup();
  const a = deps(clone(top, 'a'), ['--print-dir']).stdout.trim();
  assert.equal(path.dirname(a), path.join(top, 'cache'));
  assert.equal(deps(clone(top, 'b'), ['--print-dir']).stdout.trim(), a, 'two clones of one script share a folder');
  const edited = deps(clone(top, 'c', (s) => s.replace('-DSDL_TEST=OFF', '-DSDL_TEST=OFF -DSDL_X=1')), ['--print-dir']);
  assert.notEqual(edited.stdout.trim(), a, 'an edited script reuses the old libraries');
  assert.equal(deps(clone(top, 'd'), ['--print-dir'], { TULLO_WEB_DEPS: '/elsewhere' }).stdout.trim(), '/elsewhere');
  const xdg = deps(clone(top, 'e'), ['--print-dir'], { TULLO_WEB_DEPS_CACHE: '', XDG_CACHE_HOME: path.join(top, 'xdg') });
  assert.equal(path.dirname(xdg.stdout.trim()), path.join(top, 'xdg/tullo/web-deps'));
});

test('a failed build leaves nothing under the key; the next run resumes, renames, and other clones reuse it', () => {
  const { top, deps } = setup();
  const first = clone(top, 'first');
  const folder = deps(first, ['--print-dir']).stdout.trim();
  sources(`${folder}.partial`);

  const failed = deps(first, [], { STUB_FAIL: 'SDL2_image' });
  assert.notEqual(failed.status, 0);
  assert.match(failed.stderr, /configuring sdl2_image failed/);
  assert.equal(fs.existsSync(folder), false, 'a half-built cache is in place');
  assert.match(failed.calls, /SDL2-2\.0/, 'SDL2 was not built before the failure');

  const resumed = deps(first);
  assert.equal(resumed.status, 0, resumed.stderr);
  assert.equal(resumed.stdout.trim().split('\n').at(-1), folder);
  assert.doesNotMatch(resumed.calls, /SDL2-2\.0/, 'SDL2 was built again although its stamp was there');
  assert.match(resumed.calls, /SDL2_image-2\.0/);
  assert.equal(fs.existsSync(`${folder}.partial`), false);
  for (const kept of ['prefix/lib/libsqlite3.a', 'prefix/include/zlib.h', 'build/sdl2.log'])
    assert.ok(fs.existsSync(path.join(folder, kept)), `${kept} is missing from the finished folder`);
  for (const dropped of ['src', 'build/sdl2'])
    assert.equal(fs.existsSync(path.join(folder, dropped)), false, `${dropped}, which no build needs, was kept`);

  const other = deps(clone(top, 'other'));
  assert.equal(other.status, 0, other.stderr);
  assert.equal(other.stdout.trim(), folder);
  assert.doesNotMatch(other.calls, /emcmake|emar|cmake --build/, 'a second clone built again');
});
