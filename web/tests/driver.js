// Drives Vexlo's page in Debian's headless Chromium through playwright-core:
// serves the built page, opens it, maps the editor's 640 x 480 pixels to the
// page, reads the canvas back and waits for what the editor shows.
//
// The built page comes from VEXLO_WEB_DIR (default: build/web/site under the
// repository); the browser from VEXLO_CHROMIUM (default /usr/bin/chromium).
'use strict';
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('../serve.js');

const root = path.resolve(__dirname, '..', '..');
const webDir = process.env.VEXLO_WEB_DIR || path.join(root, 'build', 'web', 'site');
const chromiumPath = process.env.VEXLO_CHROMIUM || '/usr/bin/chromium';
// Generous bounds for a loaded machine: every wait ends as soon as what it
// waits for is there.
const BOUND_MS = 20000;

// Debian's Chromium, headless, kept off the network beyond the local page.
function launchChromium() {
  return chromium.launch({
    executablePath: chromiumPath,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
}

// The page's script errors are collected in page.problems.
function watched(page) {
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.problems = problems;
  return page;
}

async function startBrowser() {
  const server = await serve(webDir, 0);
  const browser = await launchChromium();
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    browser,
    url,
    // options: deviceScaleFactor, hasTouch, isMobile, as Playwright takes them.
    async newPage(viewport = { width: 1000, height: 600 }, options = {}) {
      const context = await browser.newContext({ viewport, acceptDownloads: true, ...options });
      return watched(await context.newPage());
    },
    // Another tab beside page: the same browser profile, so the same
    // storage.
    async newTab(page) {
      return watched(await page.context().newPage());
    },
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// Opens the page and waits for the editor's first frame.
async function openEditor(page, url) {
  await page.goto(url);
  await waitForFrames(page, 1);
}

async function frameCount(page) {
  return page.evaluate(() => window.vexloFrames || 0);
}

// Waits until the editor has shown n more frames than now.
async function waitForFrames(page, n, from) {
  const start = from === undefined ? await frameCount(page) : from;
  await page.waitForFunction((target) => (window.vexloFrames || 0) >= target, start + n, { timeout: BOUND_MS });
}

// The page position of the middle of the editor's pixel (x, y).
async function pagePoint(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  return { x: box.x + (x + 0.5) * box.width / 640, y: box.y + (y + 0.5) * box.height / 480 };
}

async function pointTo(page, x, y) {
  const p = await pagePoint(page, x, y);
  await page.mouse.move(p.x, p.y);
}

// The canvas's pixels as 0xRRGGBB numbers, row by row.
async function screen(page) {
  const data = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    return Array.from(canvas.getContext('2d').getImageData(0, 0, 640, 480).data);
  });
  const pixels = new Array(640 * 480);
  for (let i = 0; i < pixels.length; ++i) pixels[i] = (data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2];
  return pixels;
}

// Conditions on the screen: [x, y, colour] for one pixel, or
// {x0, y0, x1, y1, colour, min, max} for how many pixels of a rectangle have
// the colour.
function failedConditions(pixels, conditions) {
  const failed = [];
  for (const c of conditions) {
    if (Array.isArray(c)) {
      const [x, y, colour] = c;
      const got = pixels[y * 640 + x];
      if (got !== colour) failed.push(`(${x},${y}) is ${got.toString(16)}, expected ${colour.toString(16)}`);
    } else {
      let count = 0;
      for (let y = c.y0; y <= c.y1; ++y)
        for (let x = c.x0; x <= c.x1; ++x) count += pixels[y * 640 + x] === c.colour ? 1 : 0;
      if ((c.min !== undefined && count < c.min) || (c.max !== undefined && count > c.max)) {
        failed.push(`${count} pixels of ${c.colour.toString(16)} in (${c.x0},${c.y0})-(${c.x1},${c.y1}), expected` +
                    (c.min !== undefined ? ` at least ${c.min}` : '') + (c.max !== undefined ? ` at most ${c.max}` : ''));
      }
    }
  }
  return failed;
}

// Waits until the screen meets every condition. The check runs in the page,
// on every frame the editor shows.
async function shows(page, conditions, what) {
  const check = `(${failedConditions.toString()})(window.vexloScreen(), ${JSON.stringify(conditions)})`;
  try {
    await page.waitForFunction((code) => {
      window.vexloScreen = window.vexloScreen || (() => {
        const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
        const pixels = new Array(640 * 480);
        for (let i = 0; i < pixels.length; ++i) pixels[i] = (data[4 * i] << 16) | (data[4 * i + 1] << 8) | data[4 * i + 2];
        return pixels;
      });
      return eval(code).length === 0;
    }, check, { timeout: BOUND_MS, polling: 30 });
  } catch (error) {
    if (process.env.VEXLO_FAILURE_SHOT) await page.screenshot({ path: process.env.VEXLO_FAILURE_SHOT }).catch(() => {});
    const failed = await page.evaluate((code) => eval(code), check).catch(() => ['(the page is gone)']);
    throw new Error(`${what || 'the screen'} not shown within ${BOUND_MS} ms:\n  ${failed.join('\n  ')}\n` +
                    `  page: ${await pageState(page)}`);
  }
}

// What the page was doing when a wait failed, so that a failure seen once
// says where it stuck: whether frames still come, whether the tab is shown,
// whether a prompt's line is held for the folder, whether a folder refresh
// is under way.
async function pageState(page) {
  const sample = () => page.evaluate(() => JSON.stringify({
    frames: window.vexloFrames || 0,
    visibility: document.visibilityState,
    focus: document.hasFocus(),
    title: document.title,
    line: typeof VexloCanvas === 'undefined' ? 'no device' :
      VexloCanvas.line === null ? 'none' : { keys: VexloCanvas.line, end: VexloCanvas.lineEnd },
    refreshing: typeof storage === 'undefined' ? 'no storage' : !!storage.refreshing,
    storing: typeof storage === 'undefined' ? [] : Array.from(storage.busy),
  }));
  try {
    const first = await sample();
    await new Promise((resolve) => setTimeout(resolve, 1000));
    return `${first}, a second later ${await sample()}`;
  } catch (error) {
    return `(not readable: ${error.message})`;
  }
}

// Holds a key down until the screen shows the conditions, then lets it go.
async function holdUntil(page, key, conditions, what) {
  await page.keyboard.down(key);
  try {
    await shows(page, conditions, what);
  } finally {
    await page.keyboard.up(key);
  }
}

const colours = { black: 0x000000, white: 0xffffff, grey: 0xc8c8c8, red: 0xff0000, green: 0x00ff00 };

module.exports = { launchChromium, startBrowser, openEditor, frameCount, waitForFrames, pagePoint, pointTo, screen,
                   shows, holdUntil, failedConditions, colours, BOUND_MS, root, webDir };
