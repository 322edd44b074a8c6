// Help on the page: the first-visit hint over the canvas goes at the first
// key or click and stays away on later visits; the Help button shows the
// user guide's mouse and key tables (docs/editor.md), row for row.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const d = require('./driver.js');

// The rows of the guide's table under "## NAME", as arrays of cell texts
// with the Markdown code marks removed.
function guideRows(name) {
  const lines = fs.readFileSync(path.join(d.root, 'docs', 'editor.md'), 'utf8').split('\n');
  const start = lines.indexOf(`## ${name}`);
  assert.ok(start >= 0, `docs/editor.md has a section ${name}`);
  const rows = [];
  for (let i = start + 1; i < lines.length && !lines[i].startsWith('## '); ++i) {
    if (lines[i].startsWith('|')) rows.push(lines[i].slice(1, -1).split('|').map((c) => c.trim().replace(/`/g, '')));
  }
  return rows.slice(2);  // past the header and its rule
}

test('the first-visit hint shows once: a key dismisses it, a reload does not bring it back', async () => {
  const browser = await d.startBrowser();
  try {
    const page = await browser.newPage();
    await d.openEditor(page, browser.url);
    const hint = page.locator('#hint');
    assert.ok(await hint.isVisible(), 'the hint shows on a first visit');
    assert.match(await hint.textContent(), /add a vertex[\s\S]*E closes[\s\S]*F2 saves[\s\S]*clicked the canvas/);
    const box = await hint.boundingBox(), canvas = await page.locator('#screen').boundingBox();
    assert.ok(box.x >= canvas.x && box.y >= canvas.y && box.x + box.width <= canvas.x + canvas.width &&
              box.y + box.height <= canvas.y + canvas.height, 'the hint lies over the canvas');
    assert.strictEqual(await page.locator('#hint p').count(), 4);

    await page.keyboard.press('Shift');
    assert.ok(await hint.isHidden(), 'a key dismisses the hint');
    await page.reload();
    await d.waitForFrames(page, 1);
    assert.ok(await hint.isHidden(), 'the hint is not shown again');

    // Another browser profile: a click dismisses it there, and adds the
    // vertex it was aimed at.
    const other = await browser.newPage();
    await d.openEditor(other, browser.url);
    assert.ok(await other.locator('#hint').isVisible());
    await d.pointTo(other, 400, 300);
    await d.waitForFrames(other, 2);
    await other.mouse.down();
    await other.mouse.up();
    assert.ok(await other.locator('#hint').isHidden(), 'a click dismisses the hint');
    await d.pointTo(other, 500, 150);
    await d.shows(other, [{ x0: 395, y0: 295, x1: 405, y1: 305, colour: d.colours.green, min: 8 }], 'the vertex clicked');
    assert.deepStrictEqual([...page.problems, ...other.problems], []);
  } finally {
    await browser.close();
  }
});

test('the Help button shows the guide\'s mouse and key tables', async () => {
  const browser = await d.startBrowser();
  try {
    const page = await browser.newPage();
    await d.openEditor(page, browser.url);
    const help = page.locator('#help');
    assert.ok(await help.isHidden());
    await page.getByRole('button', { name: 'Help: keys' }).click();
    assert.ok(await help.isVisible());
    assert.ok(await page.locator('#hint').isHidden(), 'the hint gives way to the help');

    for (const name of ['Mouse', 'Keys']) {
      const shown = await page.$$eval(`#help table[data-section="${name}"] tbody tr`,
                                      (rows) => rows.map((row) => Array.from(row.cells, (cell) => cell.textContent.trim())));
      assert.deepStrictEqual(shown, guideRows(name), `the ${name} table`);
    }
    const close = await page.$$eval('#help table[data-section="Keys"] tbody tr',
                                    (rows) => rows.map((row) => row.cells[0].textContent + ': ' + row.cells[2].textContent)
                                      .filter((text) => text.startsWith('E: ')));
    assert.deepStrictEqual(close, ['E: Close the polyline: append a copy of vertex 0']);

    await page.getByRole('button', { name: 'Close' }).click();
    assert.ok(await help.isHidden());
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'screen', 'the keys go back to the editor');
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
  }
});
