// The file panel and the browser's storage: what uploads store and what they
// refuse (with a message saying why, storing nothing: exactly the files the
// editor could not read as a shape or a backdrop), a file dropped on the editor is
// opened as it would be on the desktop, and a storage that is unavailable or
// full costs no file and no hang.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const zlib = require('node:zlib');
const d = require('./driver.js');

const square = Buffer.from('-10\r\n-10\r\n4294967295\r\n 0\r\n 10\r\n-10\r\n4294967295\r\n 0\r\n 10\r\n 10\r\n4294967295\r\n 0\r\n');

// A 24-bit bitmap of one colour, bottom-up.
function bitmap(width, height, rgb) {
  const rowBytes = Math.ceil(width * 3 / 4) * 4;
  const b = Buffer.alloc(54 + rowBytes * height);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(rowBytes * height, 34);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const p = 54 + y * rowBytes + 3 * x;
      b[p] = rgb & 0xff;
      b[p + 1] = (rgb >> 8) & 0xff;
      b[p + 2] = rgb >> 16;
    }
  return b;
}

// An 8-bit bitmap whose header names a palette of two colours, with every
// pixel the index 7: its headers pass, its pixels cannot be read.
function paletteBeyondItsColours(width, height) {
  const rowBytes = Math.ceil(width / 4) * 4;
  const b = Buffer.alloc(54 + 2 * 4 + rowBytes * height);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(b.length, 2);
  b.writeUInt32LE(54 + 8, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(8, 28);
  b.writeUInt32LE(rowBytes * height, 34);
  b.writeUInt32LE(2, 46);
  b.fill(7, 54 + 8);
  return b;
}

// A PNG picture, 8-bit RGBA: pixel(x, y) gives [r, g, b, a].
function png(width, height, pixel) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const chunk = (type, data) => {
    const b = Buffer.alloc(12 + data.length);
    b.writeUInt32BE(data.length, 0);
    b.write(type, 4, 'latin1');
    data.copy(b, 8);
    let crc = 0xffffffff;
    for (let i = 4; i < 8 + data.length; ++i) crc = crcTable[(crc ^ b[i]) & 0xff] ^ (crc >>> 8);
    b.writeUInt32BE((crc ^ 0xffffffff) >>> 0, 8 + data.length);
    return b;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  const rows = Buffer.alloc((4 * width + 1) * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) Buffer.from(pixel(x, y)).copy(rows, y * (4 * width + 1) + 1 + 4 * x);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// A sprite of one colour in a transparent frame one pixel wide, with a
// pixel of alpha 100 (transparent too) at (3, 1).
function sprite(width, height, rgb) {
  return png(width, height, (x, y) => {
    const inside = x > 0 && y > 0 && x < width - 1 && y < height - 1;
    return [rgb >> 16, (rgb >> 8) & 0xff, rgb & 0xff, !inside ? 0 : x === 3 && y === 1 ? 100 : 255];
  });
}

async function listedNames(page) {
  return page.$$eval('#file-list li', (items) => items.map((item) => item.dataset.name));
}

async function upload(page, files) {
  const said = () => page.$eval('#messages', (list) => Number(list.dataset.count || 0));
  const before = await said();
  await page.setInputFiles('#upload', files.map(([name, buffer]) => ({ name, mimeType: 'application/octet-stream', buffer })));
  await page.waitForFunction((n) => Number(document.getElementById('messages').dataset.count || 0) >= n,
                             before + files.length, { timeout: d.BOUND_MS });
  return page.$$eval('#messages li', (items) => items.map((item) => item.textContent));
}

// Drops files on an element of the page, as the browser hands them over.
async function dropOn(page, selector, name, bytes) {
  await page.evaluate(({ selector, name, bytes }) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], name));
    const target = document.querySelector(selector);
    target.dispatchEvent(new DragEvent('dragover', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    target.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, { selector, name, bytes: Array.from(bytes) });
}

test('uploads store shape files and bitmaps, and refuse the rest with a message', async () => {
  const browser = await d.startBrowser();
  try {
    const page = await browser.newPage();
    await d.openEditor(page, browser.url);
    const cases = [
      // name, bytes, stored, what the message says
      ['square.txt', square, true, /square\.txt stored/],
      ['blue.bmp', bitmap(4, 2, 0x3366cc), true, /blue\.bmp stored/],
      // One vertex a line, its numbers between commas, as the shape file
      // reader takes them.
      ['row.txt', Buffer.from('10,20,4294901760,0\r\n-5,7.5,4294901760,0\r\n'), true, /row\.txt stored/],
      ['notes.txt', Buffer.from('a shopping list\n'), false, /notes\.txt is not stored: .*at byte 0, "a" is not a number/],
      ['word.txt', Buffer.from('10\r\n20\r\nred\r\n 0\r\n'), false, /at byte 8, "red" is not a number/],
      ['three.txt', Buffer.from('1,2,3\r\n'), false, /at byte 0, incomplete last record/],
      ['fake.bmp', Buffer.from('BM is how this letter starts\n'), false, /fake\.bmp is not stored: it starts as a BMP picture, but/],
      ['wide.bmp', (() => { const b = bitmap(4, 2, 0); b.writeInt32LE(20000, 18); return b; })(), false,
       /20000 x 2 pixels\) is outside 1 to 16384/],
      ['short.bmp', bitmap(4, 2, 0).subarray(0, 60), false, /headers promise more pixels/],
      ['palette.bmp', paletteBeyondItsColours(4, 2), false, /its pixel data cannot be read/],
      ['sprite.png', sprite(6, 4, 0x3366cc), true, /sprite\.png stored/],
      ['wide.png', (() => { const b = sprite(6, 4, 0); b.writeUInt32BE(20000, 16); return b; })(), false,
       /wide\.png is not stored: it starts as a PNG picture, but its size \(20000 x 4 pixels\) is outside 1 to 16384/],
      ['cut.png', sprite(6, 4, 0).subarray(0, 50), false, /cut\.png is not stored: it starts as a PNG picture, but/],
      ['crc.png', (() => { const b = sprite(6, 4, 0); b[45] ^= 1; return b; })(), false,
       /crc\.png is not stored: it starts as a PNG picture, but its pixel data cannot be read/],
      ['.hidden.txt', square, true, /\.hidden\.txt stored/],
      ['.square.txt.k3j2h1.tmp', square, false, /kept for the temporary copies a save makes/],
      ['gr\u00fc\u00dfe.txt', square, false, /plain ASCII/],
      ['say "hi".txt', square, false, /cannot hold "/],
      ['qzicons1.bmp', bitmap(2, 2, 0), false, /icon sheets/],
    ];
    for (const [name, bytes, stored, message] of cases) {
      if (process.env.VEXLO_TEST_TRACE) console.log('upload', name);
      const messages = await upload(page, [[name, bytes]]);
      assert.match(messages[0], message, name);
      assert.strictEqual((await listedNames(page)).includes(name), stored, name);
    }
    // A huge file, made in the page (handing 33 MB through the test's
    // connection would take longer than reading it), dropped on the panel.
    const said = await page.$eval('#messages', (list) => Number(list.dataset.count || 0));
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(33 * 1024 * 1024).fill(0x31)], 'huge.txt'));
      document.getElementById('files').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
                                                                          cancelable: true }));
    });
    await page.waitForFunction((n) => Number(document.getElementById('messages').dataset.count || 0) > n, said,
                               { timeout: d.BOUND_MS });
    assert.match(await page.textContent('#messages li'), /huge\.txt is 33\.0 MB: files up to 32\.0 MB/);
    assert.deepStrictEqual(await listedNames(page), ['.hidden.txt', 'blue.bmp', 'row.txt', 'sprite.png', 'square.txt']);
    // The editor is untouched and still running.
    assert.strictEqual(await page.title(), 'Vexlo');
    const frames = await d.frameCount(page);
    await d.waitForFrames(page, 3, frames);
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
  }
});

test('a file dropped on the editor is stored and opened; one dropped on the panel only stored', async () => {
  const browser = await d.startBrowser();
  try {
    const page = await browser.newPage();
    await d.openEditor(page, browser.url);
    await d.pointTo(page, 520, 300);
    await dropOn(page, '#files', 'kept.txt', square);
    await page.locator('#file-list li[data-name="kept.txt"]').waitFor({ timeout: d.BOUND_MS });
    await d.waitForFrames(page, 3);
    assert.strictEqual(await page.title(), 'Vexlo');

    await dropOn(page, '#screen', 'opened.txt', square);
    await page.waitForFunction(() => document.title === 'Vexlo \u2014 opened.txt', null, { timeout: d.BOUND_MS });
    // The square's corners, around the screen's centre.
    await d.shows(page, [[320, 230, d.colours.white], [330, 240, d.colours.white],
                         { x0: 325, y0: 245, x1: 335, y1: 255, colour: d.colours.red, min: 8 }], 'the dropped square');

    await dropOn(page, '#screen', 'blue.bmp', bitmap(20, 10, 0x3366cc));
    await d.shows(page, [[312, 237, 0x3366cc], [327, 244, 0x3366cc], [309, 240, 0x000000]], 'the dropped backdrop');
    assert.strictEqual(await page.title(), 'Vexlo \u2014 opened.txt');
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
  }
});

test('an uploaded PNG sprite is shown by F7, a dropped one opened as the backdrop, with transparent pixels skipped',
     async () => {
  const browser = await d.startBrowser();
  try {
    const page = await browser.newPage();
    await d.openEditor(page, browser.url);
    await d.pointTo(page, 520, 300);
    const messages = await upload(page, [['sprite.png', sprite(20, 10, 0x3366cc)]]);
    assert.match(messages[0], /sprite\.png stored/);
    const bitmapPrompt = { x0: 0, y0: 104, x1: 247, y1: 111, colour: d.colours.grey, min: 100 };
    await d.holdUntil(page, 'F7', [bitmapPrompt], 'the bitmap prompt');
    await page.keyboard.type('sprite.png', { delay: 20 });
    await page.keyboard.press('Enter');
    // 20 x 10 at (310, 235); its frame and (313, 236) are transparent.
    await d.shows(page, [[311, 236, 0x3366cc], [328, 243, 0x3366cc], [310, 235, 0x000000], [329, 240, 0x000000],
                         [313, 236, 0x000000], [314, 236, 0x3366cc],
                         { x0: 310, y0: 235, x1: 329, y1: 244, colour: 0x3366cc, min: 143, max: 143 }],
                  'the PNG backdrop');

    await dropOn(page, '#screen', 'dropped.png', sprite(8, 6, 0xaa2200));
    await page.locator('#file-list li[data-name="dropped.png"]').waitFor({ timeout: d.BOUND_MS });
    // 8 x 6 at (316, 237), in place of the first.
    await d.shows(page, [[317, 238, 0xaa2200], [322, 241, 0xaa2200], [316, 237, 0x000000], [319, 238, 0x000000],
                         [311, 236, 0x000000]], 'the dropped PNG backdrop');
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
  }
});

test('without storage, or with storage full, the editor runs and keeps every file until the page closes', async () => {
  const browser = await d.startBrowser();
  try {
    // A private window's IndexedDB: every open fails.
    const noStorage = await browser.newPage();
    await noStorage.addInitScript(() => {
      IDBFactory.prototype.open = function () { throw new DOMException('storage is off', 'InvalidStateError'); };
    });
    await d.openEditor(noStorage, browser.url);
    assert.match(await noStorage.textContent('#storage-status'), /keeps no files/);
    await upload(noStorage, [['square.txt', square]]);
    assert.deepStrictEqual(await listedNames(noStorage), ['square.txt']);

    // A full storage: writes fail once the page runs.
    const full = await browser.newPage();
    await d.openEditor(full, browser.url);
    await full.waitForFunction(() => document.getElementById('storage-status').dataset.state === 'stored', null,
                               { timeout: d.BOUND_MS });
    await full.evaluate(() => {
      IDBObjectStore.prototype.put = function () { throw new DOMException('full', 'QuotaExceededError'); };
    });
    await upload(full, [['square.txt', square]]);
    await full.waitForFunction(() => document.getElementById('storage-status').dataset.state === 'problem', null,
                               { timeout: d.BOUND_MS });
    assert.match(await full.textContent('#storage-status'), /Could not store the files/);
    assert.deepStrictEqual(await listedNames(full), ['square.txt']);
    const [download] = await Promise.all([full.waitForEvent('download', { timeout: d.BOUND_MS }),
                                          full.locator('#file-list li[data-name="square.txt"] button').click()]);
    assert.deepStrictEqual(require('fs').readFileSync(await download.path()), square);
    await d.waitForFrames(full, 3);
  } finally {
    await browser.close();
  }
});

test('a name typed at a prompt cannot leave the folder: the save fails and says so', async () => {
  const browser = await d.startBrowser();
  try {
    const page = await browser.newPage();
    await d.openEditor(page, browser.url);
    await d.pointTo(page, 300, 200);
    await d.waitForFrames(page, 2);
    await page.mouse.down();
    await d.waitForFrames(page, 2);
    await page.mouse.up();
    await d.pointTo(page, 520, 300);
    await d.waitForFrames(page, 2);
    await d.holdUntil(page, 'F2', [{ x0: 0, y0: 104, x1: 279, y1: 111, colour: d.colours.grey, min: 150 }],
                      'the save prompt');
    await page.keyboard.type('../escape.txt', { delay: 20 });
    await page.keyboard.press('Enter');
    // "Could not save ../escape.txt", centred in the message line.
    await d.shows(page, [{ x0: 200, y0: 360, x1: 440, y1: 367, colour: d.colours.grey, min: 150 }],
                  'the message that the save failed');
    assert.strictEqual(await page.evaluate(() => FS.analyzePath('/escape.txt').exists), false);
    assert.deepStrictEqual(await listedNames(page), []);
    assert.strictEqual(await page.title(), 'Vexlo *');
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
  }
});

test('every upload says what became of it, next to the upload button and in view; a drop on the editor also over it',
     async () => {
  const browser = await d.startBrowser();
  try {
    // The panel below the canvas, the page taller than the window.
    const page = await browser.newPage({ width: 800, height: 600 });
    await d.openEditor(page, browser.url);
    assert.strictEqual(await page.getAttribute('#layout', 'class'), 'below');
    const inView = async (selector) => {
      const box = await page.locator(selector).boundingBox();
      return box !== null && box.y >= 0 && box.y + box.height <= 600;
    };

    await page.locator('#upload-label').scrollIntoViewIfNeeded();
    assert.match((await upload(page, [['square.txt', square]]))[0], /^square\.txt stored\.$/);

    // Declining "Replace square.txt in the folder?" keeps the old file, and says so.
    const questions = [];
    page.on('dialog', (dialog) => {
      questions.push(dialog.message());
      dialog.dismiss();
    });
    const declined = (await upload(page, [['square.txt', Buffer.from('1\r\n2\r\n3\r\n 0\r\n')]]))[0];
    assert.deepStrictEqual(questions, ['Replace square.txt in the folder?']);
    assert.match(declined, /^square\.txt is not stored: the folder keeps its own square\.txt\.$/);
    assert.deepStrictEqual(Buffer.from(await page.evaluate(() => Array.from(FS.readFile('/vexlo/square.txt')))), square);
    assert.ok(await inView('#messages li:first-child'), 'the newest message is in view');

    // The messages follow the upload button that caused them.
    const button = await page.locator('#upload-label').boundingBox();
    const list = await page.locator('#messages').boundingBox();
    assert.ok(list.y >= button.y + button.height && list.y - (button.y + button.height) < 60,
              'the messages stand right below the upload button');

    // A refused drop on the canvas is told over the canvas as well.
    await page.evaluate(() => window.scrollTo(0, 0));
    await dropOn(page, '#screen', 'notes.txt', Buffer.from('hello\r\n'));
    await page.locator('#canvas-message').waitFor({ state: 'visible', timeout: d.BOUND_MS });
    assert.match(await page.textContent('#canvas-message'), /^notes\.txt is not stored: /);
    assert.ok(await inView('#canvas-message'));
    assert.deepStrictEqual(page.problems, []);
  } finally {
    await browser.close();
  }
});
