// Closing the page with unsaved edits: the browser asks first while the
// title carries the edit mark (" *"), and closes without a word otherwise.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const d = require('./driver.js');

const { grey, green } = d.colours;

// Closes the page as a user would (the page's beforeunload runs). True when
// the browser asked: the question is then answered "stay", and the page
// stays open.
async function closeAsks(page) {
  const asked = page.waitForEvent('dialog', { timeout: d.BOUND_MS }).then(async (dialog) => {
    assert.strictEqual(dialog.type(), 'beforeunload');
    await dialog.dismiss();
    return true;
  });
  const closed = page.waitForEvent('close', { timeout: d.BOUND_MS }).then(() => false);
  await page.close({ runBeforeUnload: true });
  const answer = await Promise.race([asked, closed]);
  asked.catch(() => {});
  closed.catch(() => {});
  return answer;
}

async function addVertex(page, x, y) {
  await d.pointTo(page, x, y);
  await d.waitForFrames(page, 2);
  await page.mouse.down();
  try {
    await d.shows(page, [{ x0: x - 5, y0: y - 5, x1: x + 5, y1: y + 5, colour: green, min: 8 }], 'the new vertex');
  } finally {
    await page.mouse.up();
  }
}

test('closing the page asks while the title marks unsaved edits, and only then', async () => {
  const browser = await d.startBrowser();
  try {
    // Nothing edited (a click on the panel makes the page one the user
    // has used: browsers ask only on those).
    const idle = await browser.newPage();
    await d.openEditor(idle, browser.url);
    await idle.click('#files h1');
    assert.strictEqual(await idle.title(), 'Vexlo');
    assert.strictEqual(await closeAsks(idle), false, 'a page without edits closes at once');

    // A vertex added: the title has the mark, the browser asks, and the
    // editor runs on after "stay".
    const edited = await browser.newPage();
    await d.openEditor(edited, browser.url);
    await addVertex(edited, 300, 200);
    await edited.waitForFunction(() => document.title === 'Vexlo *', null, { timeout: d.BOUND_MS });
    assert.strictEqual(await closeAsks(edited), true, 'a page with unsaved edits asks');
    await d.waitForFrames(edited, 3);
    assert.strictEqual(await edited.title(), 'Vexlo *');

    // Saved: the mark goes, and so does the question.
    await d.pointTo(edited, 520, 300);
    await d.holdUntil(edited, 'F2', [{ x0: 0, y0: 104, x1: 279, y1: 111, colour: grey, min: 150 }], 'the save prompt');
    await edited.keyboard.type('done.txt', { delay: 20 });
    await edited.keyboard.press('Enter');
    await edited.waitForFunction(() => document.title === 'Vexlo \u2014 done.txt', null, { timeout: d.BOUND_MS });
    assert.deepStrictEqual(edited.problems, []);
    assert.strictEqual(await closeAsks(edited), false, 'a saved page closes at once');
  } finally {
    await browser.close();
  }
});
