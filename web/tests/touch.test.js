// The editor on a phone's touch screen (390 x 844 CSS pixels, device pixel
// ratio 2), with taps only: three taps make a triangle, the close icon
// closes it, the save-as icon's prompt is answered through the text field
// that brings up the on-screen keyboard, and the panel's Download button
// hands over the saved file.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const d = require('./driver.js');

const { black, white, grey, red, green } = d.colours;

const p0 = [260, 180], p1 = [380, 180], p2 = [380, 300];
const firstTwo = [[300, 180], [320, 180], [340, 180], [380, 220], [380, 240], [380, 260]];
const closing = [[300, 220], [320, 240], [340, 260]];
// The icons' middles: "Clos(E) polyline" is the first of the second row of
// the bottom-left sheet, "Save as polyline (F2)" the fourth of the right one.
const closeIcon = [14, 465];
const saveAsIcon = [622, 437];

const segments = (points, colour) => points.map(([x, y]) => [x, y, colour]);
const marker = ([x, y], colour, bound) => ({ x0: x - 5, y0: y - 5, x1: x + 5, y1: y + 5, colour, ...bound });
const savePrompt = { x0: 0, y0: 104, x1: 279, y1: 111, colour: grey, min: 150 };

const expectedTriangle = Buffer.from(
  [['-60', '-60'], [' 60', '-60'], [' 60', ' 60'], ['-60', '-60']]
    .map(([x, y]) => `${x}\r\n${y}\r\n4294967295\r\n 0\r\n`).join(''), 'latin1');

async function tapPixel(page, [x, y]) {
  const p = await d.pagePoint(page, x, y);
  await page.touchscreen.tap(p.x, p.y);
}

test('on a phone: draw a triangle, close it, save it with the on-screen keyboard, download it', async () => {
  const browser = await d.startBrowser();
  try {
    const page = await browser.newPage({ width: 390, height: 844 }, { deviceScaleFactor: 2, hasTouch: true, isMobile: true });
    await d.openEditor(page, browser.url);

    for (const p of [p0, p1, p2]) {
      await tapPixel(page, p);
      await d.shows(page, [marker(p, green, { min: 8 })], `a vertex at (${p})`);
    }
    await d.shows(page, [...segments(firstTwo, white), ...segments(closing, black), marker(p0, red, { min: 8 }),
                         marker(p1, red, { min: 8 })], 'three vertices');
    assert.strictEqual(await page.isHidden('#line-entry'), true, 'no text field outside a prompt');

    await tapPixel(page, closeIcon);
    await d.shows(page, [...segments([...firstTwo, ...closing], white)], 'the closing segment');

    await tapPixel(page, saveAsIcon);
    await d.shows(page, [savePrompt], "the prompt 'Please enter file name to save to: '");
    await page.locator('#line-entry').waitFor({ state: 'visible', timeout: d.BOUND_MS });
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'line-field',
                       'the text field has the focus, so the on-screen keyboard comes up');
    const field = await page.locator('#line-field').boundingBox();
    assert.ok(field.y >= 0 && field.y + field.height <= 844, 'the text field is in the window');

    // What the on-screen keyboard types goes to the prompt, mistakes and
    // Backspace included.
    await page.keyboard.type('trx', { delay: 20 });
    await page.keyboard.press('Backspace');
    await page.keyboard.type('i.txt', { delay: 20 });
    await d.shows(page, [{ x0: 280, y0: 104, x1: 280 + 8 * 7 - 1, y1: 111, colour: grey, min: 28 }], 'the echo of tri.txt');
    await page.keyboard.press('Enter');
    const listed = page.locator('#file-list li[data-name="tri.txt"]');
    await listed.waitFor({ timeout: d.BOUND_MS });
    await page.locator('#line-entry').waitFor({ state: 'hidden', timeout: d.BOUND_MS });
    assert.strictEqual(await page.title(), 'Vexlo \u2014 tri.txt');

    const download = listed.getByRole('button');
    await download.scrollIntoViewIfNeeded();
    const [file] = await Promise.all([page.waitForEvent('download', { timeout: d.BOUND_MS }), download.tap()]);
    assert.strictEqual(file.suggestedFilename(), 'tri.txt');
    assert.deepStrictEqual(fs.readFileSync(await file.path()), expectedTriangle);
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
  }
});
