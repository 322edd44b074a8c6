// The page in windows of every common size, at device pixel ratios 1 and 2,
// with a mouse and with a touch screen: the editor's whole screen is in the
// window (whole-factor scaled where that fits, scaled down where not), a
// click or tap at a known place adds the vertex at the logical pixel shown
// there, a touch drag moves it, and the file panel can be reached.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const d = require('./driver.js');

const windows = [
  { width: 1920, height: 1080, touch: false, panel: 'beside' },
  { width: 1366, height: 768, touch: false, panel: 'beside' },
  { width: 800, height: 600, touch: false },
  { width: 390, height: 844, touch: true, panel: 'below' },
];
const cases = [];
for (const w of windows) for (const ratio of [1, 2]) cases.push({ ...w, ratio });

// Logical pixels to click, away from the panel's status lines, palette and
// icons; the pointer rests at `away` between clicks.
const targets = [[100, 300], [517, 161], [333, 407]];
const away = [560, 380];

// The last device pixel (along one axis) that shows logical pixel `target`
// when `logical` pixels are shown on `device` pixels by nearest neighbour,
// or null when none shows it.
function lastDevicePixelShowing(target, logical, device) {
  let found = null;
  const start = Math.max(0, Math.floor(target * device / logical) - 2);
  for (let p = start; p < device && Math.floor((p + 0.5) * logical / device) <= target; ++p) {
    if (Math.floor((p + 0.5) * logical / device) === target) found = p;
  }
  return found;
}

// The centre of the green marker of the selected vertex near (x, y): the
// bounding box of its green pixels, whose middle is the vertex's pixel.
async function selectedMarkerCentre(page, [x, y]) {
  await d.shows(page, [{ x0: x - 8, y0: y - 8, x1: x + 8, y1: y + 8, colour: d.colours.green, min: 8 }],
                `a marker near (${x},${y})`);
  const pixels = await d.screen(page);
  let x0 = 640, y0 = 480, x1 = -1, y1 = -1;
  for (let py = Math.max(0, y - 12); py <= Math.min(479, y + 12); ++py) {
    for (let px = Math.max(0, x - 12); px <= Math.min(639, x + 12); ++px) {
      if (pixels[py * 640 + px] !== d.colours.green) continue;
      x0 = Math.min(x0, px); x1 = Math.max(x1, px); y0 = Math.min(y0, py); y1 = Math.max(y1, py);
    }
  }
  return [(x0 + x1) / 2, (y0 + y1) / 2];
}

async function canvasBox(page) {
  return page.locator('#screen').boundingBox();
}

// The page point of the last device pixel that shows the logical pixel, and
// that pixel (a neighbour when a scaled-down canvas shows no device pixel of
// it). The point is the device pixel's top-left corner, as a mouse reports
// the pixel under its hot spot (whole CSS pixels at ratio 1).
async function pointShowing(page, ratio, [x, y]) {
  const box = await canvasBox(page);
  const deviceWidth = Math.round(box.width * ratio), deviceHeight = Math.round(box.height * ratio);
  let tx = x, ty = y, px, py;
  while ((px = lastDevicePixelShowing(tx, 640, deviceWidth)) === null) ++tx;
  while ((py = lastDevicePixelShowing(ty, 480, deviceHeight)) === null) ++ty;
  return { point: { x: box.x + px / ratio, y: box.y + py / ratio }, pixel: [tx, ty] };
}

async function tap(page, session, point) {
  await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: point.x, y: point.y }] });
  await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

for (const c of cases) {
  const name = `${c.width} x ${c.height}, device pixel ratio ${c.ratio}${c.touch ? ', touch' : ''}`;
  test(`the editor fits and takes clicks at ${name}`, async () => {
    const browser = await d.startBrowser();
    try {
      const page = await browser.newPage({ width: c.width, height: c.height },
                                         { deviceScaleFactor: c.ratio, hasTouch: c.touch, isMobile: c.touch });
      await d.openEditor(page, browser.url);
      const session = c.touch ? await page.context().newCDPSession(page) : null;

      // The whole screen in the window, at a whole factor of device pixels
      // where one fits, else as large as the window allows.
      const box = await canvasBox(page);
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= c.width + 0.01 && box.y + box.height <= c.height + 0.01,
                `canvas at ${JSON.stringify(box)} is not inside the window`);
      const deviceWidth = box.width * c.ratio, deviceHeight = box.height * c.ratio;
      const wholeFactor = Math.floor(Math.min(c.width * c.ratio / 640, c.height * c.ratio / 480));
      if (deviceWidth >= 640) {
        const factor = deviceWidth / 640;
        assert.ok(Number.isInteger(factor) && deviceHeight === 480 * factor, `not a whole factor: ${deviceWidth} x ${deviceHeight}`);
        assert.ok(factor <= wholeFactor);
      } else {
        assert.strictEqual(wholeFactor, 0, 'scaled down although a whole factor fits');
        assert.ok(box.width >= c.width * 0.95 || box.height >= c.height * 0.95, 'scaled down more than the window needs');
      }
      const panel = await page.locator('#files').boundingBox();
      if (c.panel === 'beside') assert.ok(panel.x >= box.x + box.width - 0.01, 'the panel is not beside the canvas');
      if (c.panel === 'below') assert.ok(panel.y >= box.y + box.height - 0.01, 'the panel is not below the canvas');

      // The first-visit hint lies over the canvas, whole.
      const hint = await page.locator('#hint').boundingBox();
      assert.ok(hint.x >= box.x && hint.y >= box.y && hint.x + hint.width <= box.x + box.width + 0.01 &&
                hint.y + hint.height <= box.y + box.height + 0.01, `the hint at ${JSON.stringify(hint)} leaves the canvas`);

      // Each click or tap adds a vertex at the pixel shown under it.
      for (const target of targets) {
        const { point, pixel } = await pointShowing(page, c.ratio, target);
        if (c.touch) {
          await tap(page, session, point);
        } else {
          await page.mouse.move(point.x, point.y);
          await d.waitForFrames(page, 2);
          await page.mouse.down();
          await d.waitForFrames(page, 2);
          await page.mouse.up();
          await d.pointTo(page, ...away);
        }
        assert.deepStrictEqual(await selectedMarkerCentre(page, pixel), pixel, `clicked at ${JSON.stringify(point)}`);
      }

      // A touch drag moves the vertex it adds.
      if (c.touch) {
        const from = (await pointShowing(page, c.ratio, [200, 150])).point;
        const { point: to, pixel } = await pointShowing(page, c.ratio, [260, 210]);
        await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: from.x, y: from.y }] });
        await d.waitForFrames(page, 3);
        for (let step = 1; step <= 5; ++step) {
          const x = from.x + (to.x - from.x) * step / 5, y = from.y + (to.y - from.y) * step / 5;
          await session.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x, y }] });
          await d.waitForFrames(page, 1);
        }
        await d.waitForFrames(page, 2);
        await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        assert.deepStrictEqual(await selectedMarkerCentre(page, pixel), pixel, 'the dragged vertex');
        const pixels = await d.screen(page);
        assert.notStrictEqual(pixels[150 * 640 + 200], d.colours.green, 'a vertex stayed where the drag began');
      }

      // The panel's upload button can be brought into view and used.
      const upload = page.locator('#upload-label');
      await upload.evaluate((element) => element.scrollIntoView({ block: 'center' }));
      const button = await upload.boundingBox();
      assert.ok(button.y >= 0 && button.y + button.height <= c.height && button.x >= 0 && button.x + button.width <= c.width,
                `the upload button at ${JSON.stringify(button)} cannot be reached`);
      await upload.click({ trial: true });
      assert.deepStrictEqual(page.problems, []);
    } finally {
      await browser.close();
    }
  });
}
