// The desktop's end-to-end session in the page, with real mouse and keyboard
// events: three clicks make three vertices, E closes the shape, F2 saves it
// (its bytes checked through the page's download), N and Y empty the shape,
// F3 loads it back, Q and Y end the editor. Then a reload finds the file
// still in the browser's storage, and F3 loads it again.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const d = require('./driver.js');

const { black, white, grey, red, green } = d.colours;

// The triangle, in editor pixels: shape points (-60,-60), (60,-60), (60,60)
// around the origin at the screen's centre.
const p0 = [260, 180], p1 = [380, 180], p2 = [380, 300];
const firstTwo = [[300, 180], [320, 180], [340, 180], [380, 220], [380, 240], [380, 260]];
const closing = [[300, 220], [320, 240], [340, 260]];
const rest = [520, 300];  // a spot for the pointer that no check looks at

const segments = (points, colour) => points.map(([x, y]) => [x, y, colour]);
const marker = ([x, y], colour, bound) => ({ x0: x - 5, y0: y - 5, x1: x + 5, y1: y + 5, colour, ...bound });
const promptRow = (x1, min) => ({ x0: 0, y0: 104, x1, y1: 111, colour: grey, min });
const question = { x0: 240, y0: 380, x1: 391, y1: 387, colour: grey, min: 60 };
const quitQuestion = { x0: 288, y0: 380, x1: 375, y1: 387, colour: grey, min: 40 };

// Per vertex x, y, colour and pen-up flag, each line ended by CR LF;
// numbers that are not negative get a leading blank.
const expectedTriangle = Buffer.from(
  [['-60', '-60'], [' 60', '-60'], [' 60', ' 60'], ['-60', '-60']]
    .map(([x, y]) => `${x}\r\n${y}\r\n4294967295\r\n 0\r\n`).join(''), 'latin1');

async function click(page, [x, y]) {
  await d.pointTo(page, x, y);
  await d.waitForFrames(page, 2);
  await page.mouse.down();
  try {
    await d.shows(page, [marker([x, y], green, { min: 8 })], `a new vertex at (${x},${y})`);
  } finally {
    await page.mouse.up();
  }
}

// Types a name at a prompt whose text ends at pixel x, and waits for its echo.
async function typeName(page, name, x) {
  await page.keyboard.type(name, { delay: 20 });
  await d.shows(page, [{ x0: x, y0: 104, x1: x + 8 * name.length - 1, y1: 111, colour: grey, min: 4 * name.length }],
                `the echo of ${name}`);
}

async function loadTriangle(page) {
  await d.holdUntil(page, 'F3', [promptRow(215, 100)], "the prompt 'Please enter file to load: '");
  await typeName(page, 'tri.txt', 216);
  await page.keyboard.press('Enter');
  await d.shows(page, [...segments([...firstTwo, ...closing], white), marker(p1, red, { min: 8 })],
                'the closed triangle loaded from tri.txt');
}

test('the desktop session in the page, then a reload that keeps the file', async () => {
  const browser = await d.startBrowser();
  try {
    const page = await browser.newPage();
    await d.openEditor(page, browser.url);
    assert.strictEqual(await page.title(), 'Vexlo');

    await click(page, p0);
    await click(page, p1);
    await click(page, p2);
    await d.pointTo(page, ...rest);
    await d.shows(page, [...segments(firstTwo, white), ...segments(closing, black), marker(p0, red, { min: 8 }),
                         marker(p1, red, { min: 8 }), marker(p2, green, { min: 8 })], 'three vertices');
    assert.strictEqual(await page.title(), 'Vexlo *');

    await d.holdUntil(page, 'e', [...segments([...firstTwo, ...closing], white), promptRow(300, undefined)],
                      'the closing segment');

    await d.holdUntil(page, 'F2', [promptRow(279, 150)], "the prompt 'Please enter file name to save to: '");
    await typeName(page, 'tri.txt', 280);
    await page.keyboard.press('Enter');
    const listed = page.locator('#file-list li[data-name="tri.txt"]');
    await listed.waitFor({ timeout: d.BOUND_MS });
    assert.strictEqual(await page.title(), 'Vexlo \u2014 tri.txt');
    // The README's picture of the page (docs/browser.png).
    if (process.env.VEXLO_BROWSER_SHOT) await page.screenshot({ path: process.env.VEXLO_BROWSER_SHOT });

    const [download] = await Promise.all([page.waitForEvent('download', { timeout: d.BOUND_MS }),
                                          listed.getByRole('button').click()]);
    assert.strictEqual(download.suggestedFilename(), 'tri.txt');
    assert.deepStrictEqual(fs.readFileSync(await download.path()), expectedTriangle);
    // Back on the canvas: the editor re-arms its commands only while it has
    // the pointer, at the end of a frame that saw it.
    await d.pointTo(page, ...rest);
    await d.waitForFrames(page, 2);

    // The question shows once N is up again.
    await page.keyboard.press('n');
    await d.shows(page, [question], "the question 'Are you sure (Y/N)?'");
    await d.holdUntil(page, 'y', [...segments([...firstTwo, ...closing], black), marker(p0, red, { max: 0 }),
                                  marker(p2, green, { max: 0 })], 'the empty shape');

    await loadTriangle(page);

    await d.holdUntil(page, 'q', [quitQuestion], "the question 'Quit (Y/N)?'");
    await page.keyboard.down('y');
    await page.locator('#notice').waitFor({ state: 'visible', timeout: d.BOUND_MS });
    await page.keyboard.up('y');
    assert.match(await page.textContent('#notice-text'), /Vexlo has ended/);

    // Everything the editor wrote is in IndexedDB before the page goes.
    await page.waitForFunction(() => (document.getElementById('storage-status').dataset.stored || '')
      .split('/').includes('tri.txt'), null, { timeout: d.BOUND_MS });
    await page.getByRole('button', { name: 'Start Vexlo again' }).click();
    await page.waitForFunction(() => window.vexloFrames >= 1, null, { timeout: d.BOUND_MS });
    await page.locator('#file-list li[data-name="tri.txt"]').waitFor({ timeout: d.BOUND_MS });
    assert.ok(await page.locator('#notice').isHidden());
    await d.pointTo(page, ...rest);
    await d.waitForFrames(page, 2);
    await loadTriangle(page);
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
  }
});
