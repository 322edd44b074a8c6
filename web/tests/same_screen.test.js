// One input script (same-screen.vxs) run in the page, with real mouse and
// keyboard events, and in vexlo-replay on the desktop: the two screens must
// be identical, pixel for pixel.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const d = require('./driver.js');

const script = path.join(__dirname, 'same-screen.vxs');
const replay = process.env.VEXLO_REPLAY || path.join(d.root, 'build', 'test', 'bin', 'vexlo-replay');

// The page's names of the replay script's keys (letters, digits, F1..F9,
// Tab, Enter and the rest used here).
function pageKey(name) {
  if (/^[A-Za-z]$/.test(name)) return 'Key' + name.toUpperCase();
  if (/^[0-9]$/.test(name)) return 'Digit' + name;
  const named = { tab: 'Tab', enter: 'Enter', space: 'Space', escape: 'Escape', backspace: 'Backspace',
                  up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight' };
  if (/^f[1-9]$/i.test(name)) return name.toUpperCase();
  if (named[name.toLowerCase()]) return named[name.toLowerCase()];
  throw new Error(`no page key for ${name}`);
}

// A 24-bit bottom-up BMP (what vexlo-replay writes) as 0xRRGGBB numbers, top
// row first.
function readBmp(file) {
  const b = fs.readFileSync(file);
  const offset = b.readUInt32LE(10), width = b.readInt32LE(18), height = b.readInt32LE(22);
  assert.strictEqual(b.readUInt16LE(28), 24);
  const rowBytes = Math.ceil(width * 3 / 4) * 4;
  const pixels = new Array(width * height);
  for (let y = 0; y < height; ++y) {
    const row = offset + (height - 1 - y) * rowBytes;
    for (let x = 0; x < width; ++x) {
      const p = row + 3 * x;
      pixels[y * width + x] = (b[p + 2] << 16) | (b[p + 1] << 8) | b[p];
    }
  }
  return pixels;
}

// Runs the script's commands in the page. Every input is held for two
// frames, so that each reaches the editor whatever the page's frame rate.
async function runInPage(page, lines) {
  for (const line of lines) {
    const words = line.replace(/\s#.*$/, '').trim().split(/\s+/);
    const [command, ...args] = words;
    if (!command || command.startsWith('#')) continue;
    switch (command) {
      case 'click': {
        await d.pointTo(page, Number(args[0]), Number(args[1]));
        await d.waitForFrames(page, 2);
        await page.mouse.down();
        await d.waitForFrames(page, 2);
        await page.mouse.up();
        await d.waitForFrames(page, 2);
        break;
      }
      case 'pointer':
        await d.pointTo(page, Number(args[0]), Number(args[1]));
        await d.waitForFrames(page, 2);
        break;
      case 'press':
        for (const key of args) await page.keyboard.down(pageKey(key));
        await d.waitForFrames(page, 2);
        for (const key of args) await page.keyboard.up(pageKey(key));
        await d.waitForFrames(page, 2);
        break;
      case 'wait':
        await d.waitForFrames(page, Number(args[0]));
        break;
      case 'shot':
        return;
      default:
        throw new Error(`the page runs no "${command}"`);
    }
  }
}

test('the same input gives the same screen in the page and in vexlo-replay', async () => {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vexlo-same-screen-'));
  const browser = await d.startBrowser();
  try {
    execFileSync(replay, [script, '--dir', work], { stdio: 'pipe' });
    const expected = readBmp(path.join(work, 'same-screen.bmp'));

    const page = await browser.newPage();
    await d.openEditor(page, browser.url);
    await runInPage(page, fs.readFileSync(script, 'utf8').split('\n'));
    const got = await d.screen(page);

    const differing = [];
    for (let i = 0; i < got.length; ++i) if (got[i] !== expected[i]) differing.push(i);
    if (process.env.VEXLO_FAILURE_SHOT && differing.length) await page.screenshot({ path: process.env.VEXLO_FAILURE_SHOT });
    const first = differing.slice(0, 5).map((i) => `(${i % 640},${Math.floor(i / 640)}) page ` +
                                                  `${got[i].toString(16)}, replay ${expected[i].toString(16)}`);
    assert.strictEqual(differing.length, 0, `${differing.length} pixels differ, first: ${first.join('; ')}`);
    // Not a blank screen that would match anything blank.
    assert.ok(new Set(got).size > 4);
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
});
