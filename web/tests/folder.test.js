// The working folder in the browser's storage, at its edges: two tabs saving
// at once keep both files and see each other's, a browser that keeps no
// files still lists what the editor saved and downloads it, a page closed
// right after a save leaves the file under its own name (old bytes or new,
// never a temporary copy), and temporary copies that older pages stored are
// gone after a start.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const d = require('./driver.js');

const { black, white, grey, green } = d.colours;
const rest = [560, 440];  // a spot for the pointer that no check looks at
const savePrompt = { x0: 0, y0: 104, x1: 279, y1: 111, colour: grey, min: 150 };
const loadPrompt = { x0: 0, y0: 104, x1: 215, y1: 111, colour: grey, min: 100 };
const TEMPORARY = /^\..+\.[0-9a-z]+\.(tmp|old)$/;

// A new vertex where the pointer clicks.
async function click(page, [x, y]) {
  await d.pointTo(page, x, y);
  await d.waitForFrames(page, 2);
  await page.mouse.down();
  try {
    await d.shows(page, [{ x0: x - 5, y0: y - 5, x1: x + 5, y1: y + 5, colour: green, min: 8 }],
                  `a new vertex at (${x},${y})`);
  } finally {
    await page.mouse.up();
  }
  await d.pointTo(page, ...rest);
  await d.waitForFrames(page, 2);
}

// F2 with no working file: the prompt, the name, Enter; waits for the title
// that names the saved file.
async function saveAs(page, name) {
  await d.holdUntil(page, 'F2', [savePrompt], 'the save prompt');
  await page.keyboard.type(name, { delay: 20 });
  await page.keyboard.press('Enter');
  await page.waitForFunction((title) => document.title === title, `Vexlo \u2014 ${name}`, { timeout: d.BOUND_MS });
}

// F3, the name, Enter; waits until the prompt is gone (the editor has read
// the file) and the title names the file.
async function load(page, name) {
  await d.holdUntil(page, 'F3', [loadPrompt], 'the load prompt');
  await page.keyboard.type(name, { delay: 20 });
  await page.keyboard.press('Enter');
  await d.shows(page, [{ ...loadPrompt, min: undefined, max: 0 }], 'the screen without the load prompt');
  await page.waitForFunction((title) => document.title === title, `Vexlo \u2014 ${name}`, { timeout: d.BOUND_MS });
}

async function listedNames(page) {
  return page.$$eval('#file-list li', (items) => items.map((item) => item.dataset.name));
}

async function waitListed(page, names) {
  await page.waitForFunction((wanted) => {
    const listed = Array.from(document.querySelectorAll('#file-list li')).map((item) => item.dataset.name);
    return wanted.every((name) => listed.includes(name));
  }, names, { timeout: d.BOUND_MS });
}

// Every file record in the page's database, read straight from IndexedDB:
// key -> bytes as a latin1 string.
async function storedFiles(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const opening = indexedDB.open('/vexlo');
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const db = opening.result;
      const files = {};
      const transaction = db.transaction('FILE_DATA', 'readonly');
      const request = transaction.objectStore('FILE_DATA').openCursor();
      request.onsuccess = () => {
        const cursor = request.result;
        if (!cursor) return;
        const contents = cursor.value && cursor.value.contents;
        if (contents) files[cursor.key] = String.fromCharCode(...new Uint8Array(contents));
        cursor.continue();
      };
      transaction.oncomplete = () => {
        db.close();
        resolve(files);
      };
      transaction.onerror = () => reject(transaction.error);
    };
  }));
}

// Records put into the page's database by hand, as another page would have
// left them.
async function plantFiles(page, files) {
  await page.evaluate((files) => new Promise((resolve, reject) => {
    const opening = indexedDB.open('/vexlo');
    opening.onerror = () => reject(opening.error);
    opening.onsuccess = () => {
      const db = opening.result;
      const transaction = db.transaction('FILE_DATA', 'readwrite');
      const store = transaction.objectStore('FILE_DATA');
      for (const [name, text] of Object.entries(files)) {
        const contents = Uint8Array.from(text, (c) => c.charCodeAt(0));
        store.put({ timestamp: Date.now(), mode: 0o100666, contents }, '/vexlo/' + name);
      }
      transaction.oncomplete = () => {
        db.close();
        resolve();
      };
      transaction.onerror = () => reject(transaction.error);
    };
  }), files);
}

async function memoryBytes(page, name) {
  return page.evaluate((name) => String.fromCharCode(...FS.readFile('/vexlo/' + name)), name);
}

test('two tabs on the folder at once keep both files, list both, and each loads the other\'s', async () => {
  const browser = await d.startBrowser();
  try {
    const a = await browser.newPage();
    await d.openEditor(a, browser.url);
    const b = await browser.newTab(a);
    await d.openEditor(b, browser.url);

    // A: a level segment; B: an upright one. Each tab started before the
    // other saved anything.
    await click(a, [200, 150]);
    await click(a, [300, 150]);
    await saveAs(a, 'a.txt');
    await click(b, [400, 300]);
    await click(b, [400, 400]);
    await saveAs(b, 'b.txt');

    await waitListed(a, ['a.txt', 'b.txt']);
    await waitListed(b, ['a.txt', 'b.txt']);
    await b.waitForFunction(() => (document.getElementById('storage-status').dataset.state === 'stored'), null,
                            { timeout: d.BOUND_MS });
    await a.waitForFunction(() => (document.getElementById('storage-status').dataset.state === 'stored'), null,
                            { timeout: d.BOUND_MS });
    const stored = await storedFiles(a);
    assert.strictEqual(stored['/vexlo/a.txt'], await memoryBytes(a, 'a.txt'));
    assert.strictEqual(stored['/vexlo/b.txt'], await memoryBytes(b, 'b.txt'));

    // F3 in each tab finds the file the other one saved.
    await load(a, 'b.txt');
    await d.shows(a, [[400, 330, white], [400, 350, white], [400, 370, white], [250, 150, black]],
                  "B's segment loaded in A");
    await load(b, 'a.txt');
    await d.shows(b, [[230, 150, white], [250, 150, white], [270, 150, white], [400, 350, black]],
                  "A's segment loaded in B");
    assert.deepStrictEqual([...a.problems, ...b.problems], []);
  } finally {
    await browser.close();
  }
});

test('a file this tab changed and could not store yet is never replaced by another tab\'s copy', async () => {
  const browser = await d.startBrowser();
  try {
    const a = await browser.newPage();
    await d.openEditor(a, browser.url);
    await click(a, [200, 150]);
    await click(a, [300, 150]);
    await saveAs(a, 'both.txt');
    const b = await browser.newTab(a);
    await d.openEditor(b, browser.url);
    await waitListed(b, ['both.txt']);

    // B's storage refuses writes for a while: its own third vertex stays
    // unstored in B.
    await b.evaluate(() => {
      window.realPut = IDBObjectStore.prototype.put;
      IDBObjectStore.prototype.put = function () { throw new DOMException('full', 'QuotaExceededError'); };
    });
    await load(b, 'both.txt');
    await click(b, [200, 250]);
    await b.waitForFunction(() => document.title.endsWith(' *'), null, { timeout: d.BOUND_MS });
    await b.keyboard.down('F1');
    await b.waitForFunction(() => document.title === 'Vexlo \u2014 both.txt', null, { timeout: d.BOUND_MS });
    await b.keyboard.up('F1');
    const fromB = await memoryBytes(b, 'both.txt');
    await b.waitForFunction(() => document.getElementById('storage-status').dataset.state === 'problem', null,
                            { timeout: d.BOUND_MS });

    // A saves its own third vertex under the same name, and stores it.
    await click(a, [300, 250]);
    await a.waitForFunction(() => document.title.endsWith(' *'), null, { timeout: d.BOUND_MS });
    await a.keyboard.down('F1');
    await a.waitForFunction(() => document.title === 'Vexlo \u2014 both.txt', null, { timeout: d.BOUND_MS });
    await a.keyboard.up('F1');
    await a.waitForFunction(() => document.getElementById('storage-status').dataset.state === 'stored', null,
                            { timeout: d.BOUND_MS });
    assert.strictEqual((await storedFiles(a))['/vexlo/both.txt'], await memoryBytes(a, 'both.txt'));

    // B, shown again, loads both.txt: its own copy, not A's.
    await b.bringToFront();
    await load(b, 'both.txt');
    await d.shows(b, [[250, 200, white], [300, 200, black]], "B's own third segment");
    assert.strictEqual(await memoryBytes(b, 'both.txt'), fromB);
    assert.strictEqual(await b.getAttribute('#file-list li[data-name="both.txt"]', 'data-stored'), 'no');

    // Once B can store again its copy goes to the database, and A, whose
    // copy is stored, takes it.
    await b.evaluate(() => { IDBObjectStore.prototype.put = window.realPut; });
    await a.waitForFunction((bytes) => String.fromCharCode(...FS.readFile('/vexlo/both.txt')) === bytes, fromB,
                            { timeout: d.BOUND_MS });
    assert.strictEqual((await storedFiles(a))['/vexlo/both.txt'], fromB);
    await b.waitForFunction(() => document.getElementById('storage-status').dataset.state === 'stored', null,
                            { timeout: d.BOUND_MS });
    assert.deepStrictEqual([...a.problems, ...b.problems], []);
  } finally {
    await browser.close();
  }
});

test('with storage refused, a saved file is listed and downloads with its exact bytes', async () => {
  const browser = await d.startBrowser();
  try {
    const page = await browser.newPage();
    await page.addInitScript(() => {
      IDBFactory.prototype.open = function () { throw new DOMException('storage is off', 'InvalidStateError'); };
    });
    await d.openEditor(page, browser.url);
    assert.match(await page.textContent('#storage-status'), /keeps no files/);
    await click(page, [300, 200]);
    await click(page, [340, 180]);
    await saveAs(page, 'kept.txt');
    const item = page.locator('#file-list li[data-name="kept.txt"]');
    await item.waitFor({ timeout: d.BOUND_MS });
    assert.strictEqual(await item.getAttribute('data-stored'), 'no');
    const [download] = await Promise.all([page.waitForEvent('download', { timeout: d.BOUND_MS }),
                                          item.locator('button').click()]);
    assert.strictEqual(download.suggestedFilename(), 'kept.txt');
    // The two vertices around the screen's centre (320, 240), as the editor
    // writes them.
    assert.strictEqual(fs.readFileSync(await download.path(), 'latin1'),
                       '-20\r\n-40\r\n4294967295\r\n 0\r\n 20\r\n-60\r\n4294967295\r\n 0\r\n');
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
  }
});

test('a page closed right after a save leaves the file under its name, and no temporary copy survives a start',
     async () => {
  const browser = await d.startBrowser();
  try {
    let page = await browser.newPage();
    await d.openEditor(page, browser.url);
    await click(page, [300, 200]);
    await saveAs(page, 'tri.txt');
    await page.waitForFunction(() => (document.getElementById('storage-status').dataset.stored || '')
      .split('/').includes('tri.txt'), null, { timeout: d.BOUND_MS });
    let before = (await storedFiles(page))['/vexlo/tri.txt'];
    assert.ok(before, 'the first save is stored');

    // Each round: the file loaded in a new page, one more vertex, F1 (the
    // working file), and the page closed as soon as the title says saved.
    const corners = [[340, 200], [340, 240], [300, 260]];
    for (let round = 0; round < corners.length; ++round) {
      await load(page, 'tri.txt');
      await click(page, corners[round]);
      await page.waitForFunction(() => document.title.endsWith(' *'), null, { timeout: d.BOUND_MS });
      const next = await browser.newTab(page);
      await page.keyboard.down('F1');
      await page.waitForFunction(() => document.title === 'Vexlo \u2014 tri.txt', null, { timeout: d.BOUND_MS });
      const saved = await memoryBytes(page, 'tri.txt');
      await page.close();
      page = next;
      await d.openEditor(page, browser.url);
      const stored = await storedFiles(page);
      const names = Object.keys(stored).map((key) => key.slice('/vexlo/'.length));
      assert.deepStrictEqual(names.filter((name) => TEMPORARY.test(name)), [], `round ${round}`);
      assert.ok(stored['/vexlo/tri.txt'] === saved || stored['/vexlo/tri.txt'] === before,
                `round ${round}: tri.txt holds its old bytes or the new ones`);
      assert.deepStrictEqual(await listedNames(page), ['tri.txt']);
      before = stored['/vexlo/tri.txt'];
    }

    // Temporary copies an older page left, beside a plain file whose name
    // starts with a dot: the copies go at the next start, the file stays.
    const square = '-10\r\n-10\r\n4294967295\r\n 0\r\n';
    await plantFiles(page, { '.tri.txt.1x2y3z4.tmp': square, '.tri.txt.k9j8h7.old': square, '.plain.txt': square });
    const next = await browser.newTab(page);
    await page.close();
    page = next;
    await d.openEditor(page, browser.url);
    await waitListed(page, ['.plain.txt']);
    assert.deepStrictEqual(await listedNames(page), ['.plain.txt', 'tri.txt']);
    assert.deepStrictEqual(Object.keys(await storedFiles(page)).sort(), ['/vexlo/.plain.txt', '/vexlo/tri.txt']);
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
  }
});
