'use strict';
// The real game in headless Chromium against a real tullo-server, through build/web/tullo-web:
// the tour, a saved game that outlives the page, and two fingers on the shop's pager.
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { test, before, after } = require('node:test');
const { ROOT, tempFolder, runWeb } = require('./runner_run');
const { startGameServer } = require('../../web/runner/game_server');

let server;
before(async () => {
  if (!process.env.TULLO_SERVER_EXE) throw new Error('TULLO_SERVER_EXE names no tullo-server (CTest sets it)');
  server = await startGameServer(process.env.TULLO_SERVER_EXE, path.join(ROOT, 'build/web/site'));
});
after(async () => { await server?.stop(); });

const ASSEMBLE = [
  'until-idle 20',
  ...['leftleg', 'rightleg', 'rainbow', 'clay', 'vindle', 'hands', 'lefteye', 'righteye', 'lips', 'eyebrows']
    .map((part, i) => `drag @Tullo.scrollElements[${i}] Builder#${part}`),
  'wait 5.2',
  'expect active @Tullo.animatedTullo true',
];

// Every run has a fixed seed: a start draws whether the rating prompt shows (one in five), and
// the prompt would cover the screens the scripts tap.

// Each run's limit, so that a page that never ends its script fails the test in good time.
const LIMIT = { TULLO_WEB_TIMEOUT: '300' };

function writeScript(dir, lines) {
  fs.writeFileSync(path.join(dir, 'script.txt'), lines.join('\n') + '\n');
  return 'script.txt';
}

test('the tour plays in the browser: assembly by touch, reveal, reaction, a coupon, the wall, a like, a post, a share', async () => {
  const dir = tempFolder();
  fs.mkdirSync(path.join(dir, 'out'));
  const r = await runWeb(['--headless', '--data-dir', 'data', '--seed', '4', '--script', path.join(ROOT, 'tools/tour/tour.txt'), ...server.baseArgs], { cwd: dir, env: LIMIT });
  assert.equal(r.status, 0, `${r.stdout}\n${r.stderr}`);
  const shots = fs.readdirSync(path.join(dir, 'out')).filter((f) => f.endsWith('.png'));
  assert.ok(shots.includes('01-assembly.png') && shots.includes('06-purchase-with-coupon.png'), shots.join(' '));
  for (const shot of shots) {
    const bytes = fs.readFileSync(path.join(dir, 'out', shot));
    assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], shot);
  }
});

// Cap 2 costs 90 on the demo server; TULLO10 takes 10 % off: 81 paid, 219 coins left of 300.
test('a later start of the page keeps the coins and the items bought', async () => {
  const dir = tempFolder();
  const buy = writeScript(dir, [
    ...ASSEMBLE,
    'click @Tullo.accessoriesBtn', 'until-idle 20', 'click @Tullo.scrollCap[2]',
    'type @APIManager.myinput TULLO10', 'click /Canvas/PurchasePanel/Validate', 'until-idle 20',
    'click /Canvas/PurchasePanel/Buy', 'until-idle 20',
    'expect pref COINS 219', 'expect pref CAP2 1', 'quit',
  ]);
  const first = await runWeb(['--headless', '--data-dir', 'data', '--seed', '4', '--script', buy, ...server.baseArgs], { cwd: dir, env: LIMIT });
  assert.equal(first.status, 0, `${first.stdout}\n${first.stderr}`);
  // A later start as on the desktop: the assembly again (no living Tullo yet) with the main
  // buttons shown at once and no hints, the same user (no new id asked for).
  const again = await runWeb(['--headless', '--data-dir', 'data', '--seed', '4', '--script', writeScript(dir, [
    'until-idle 20', 'expect pref COINS 219', 'expect pref CAP2 1', 'expect pref CAPBUY2 1',
    'expect active @Tullo.animatedTullo false', 'expect text @Tullo.coins_txt 219',
    ...['tulloBtn', 'coinsBtn', 'muteBtn', 'infoBtn', 'rateusBtn'].map((b) => `expect active @Tullo.${b} true`),
    'frames 200', 'expect children @Tullo.tutorialGO 0', 'quit',
  ]), ...server.baseArgs], { cwd: dir, env: LIMIT });
  assert.equal(again.status, 0, `${again.stdout}\n${again.stderr}`);
  assert.match(first.stdout + first.stderr, /new user id created/);
  assert.doesNotMatch(again.stdout + again.stderr, /new user id created/, 'the later start asked for a new user id');
});

// Touches go in through the browser (CDP), so they take the page's real touch path. While
// the script waits, the hook puts fingers on the screen at each printed position: two fingers
// dragging must leave the pager's content where it is; one finger moves it (the control).
test('the pager follows one finger and waits while two are on the screen', async () => {
  const { run } = require('../../web/runner/tullo_web');
  const dir = tempFolder();
  const content = '/Canvas/BottomPanels/AccessoriesScroll/Content';
  const script = writeScript(dir, [
    ...ASSEMBLE, 'click @Tullo.accessoriesBtn', 'until-idle 20', 'wait 1',
    `print ${content}`, 'wait 2', `print ${content}`, 'wait 2', `print ${content}`, 'wait 1', 'quit',
  ]);
  const xs = [];
  let cdp;
  const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
  const drag = async (fingers) => {
    const box = await (await cdp.page.$('canvas')).boundingBox();
    // On the caps row of the bottom panel (its tiles are 86–94 % down the portrait screen).
    const at = (dx) => fingers.map((f, i) => ({ x: box.x + box.width * 0.6 + dx, y: box.y + box.height * (0.87 + 0.04 * i), id: i }));
    await touch('touchStart', at(0));
    for (let step = 1; step <= 8; step++) await touch('touchMove', at(-20 * step));
  };
  const onLine = async (stream, text, page) => {
    if (stream !== 'out' || !text.startsWith('{')) return;
    const state = JSON.parse(text);
    if (state.path !== content) return;
    xs.push(state.worldPosition[0] ?? state.worldPosition.x);
    if (!cdp) { cdp = await page.createCDPSession(); cdp.page = page; }
    if (xs.length === 1) await drag([0, 1]);
    else if (xs.length === 2) { await touch('touchEnd', []); await drag([0]); }
    else await touch('touchEnd', []);
  };
  const status = await run(['--headless', '--data-dir', 'data', '--seed', '4', '--script', script, ...server.baseArgs], { cwd: dir, env: { ...process.env, ...LIMIT }, hooks: { onLine } });
  assert.equal(status, 0);
  assert.equal(xs.length, 3);
  assert.equal(xs[1], xs[0], 'two fingers moved the pager');
  assert.notEqual(xs[2], xs[1], 'one finger did not move the pager: touches do not reach the game');
});
