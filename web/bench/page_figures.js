// The page's figures, measured in Debian's headless Chromium against the
// built page (build/web/site):
//   - the first frame: milliseconds from the start of loading the page to the
//     editor's first frame on the canvas, median of 7 fresh loads;
//   - a frame's own work in the page with the 10,000-vertex wavy ring of the
//     frame benchmarks (vertex markers and snap to vertex on, the pointer on
//     the ring): the time from one animation frame to the editor's next wait
//     for one, less its 1 ms sleep; median of 300 frames;
//   - the size of vexlo.wasm and vexlo.js, each compressed with gzip -9.
//
//   node web/bench/page_figures.js [WEB_DIR]
'use strict';
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const { launchChromium } = require('../tests/driver.js');
const { serve } = require('../serve.js');

const dir = process.argv[2] || path.join(__dirname, '..', '..', 'build', 'web', 'site');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The ring of bench/editor_frame_bench.cpp as a shape file.
function ringFile(n) {
  const lines = [];
  const number = (v) => (v < 0 ? '' : ' ') + String(v);
  for (let i = 0; i < n; ++i) {
    const t = 2 * Math.PI * i / n;
    const r = 100 + 20 * Math.sin(7 * t);
    lines.push(number(r * Math.cos(t)), number(r * Math.sin(t)), '3238002687', ' 0');
  }
  return lines.join('\r\n') + '\r\n';
}

(async () => {
  for (const name of ['vexlo.wasm', 'vexlo.js']) {
    const bytes = fs.readFileSync(path.join(dir, name));
    console.log(`${name}: ${bytes.length} bytes, ${zlib.gzipSync(bytes, { level: 9 }).length} with gzip -9`);
  }
  const server = await serve(dir, 0);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchChromium();
  try {
    const firsts = [];
    for (let i = 0; i < 7; ++i) {
      const context = await browser.newContext();
      const page = await context.newPage();
      await page.goto(url);
      await page.waitForFunction(() => window.vexloFirstFrameMs !== undefined, null, { timeout: 30000 });
      firsts.push(await page.evaluate(() => window.vexloFirstFrameMs));
      await context.close();
    }
    console.log(`first frame: median ${median(firsts).toFixed(0)} ms after the page started loading ` +
                `(${firsts.map((v) => v.toFixed(0)).join(', ')})`);

    const page = await browser.newPage({ viewport: { width: 1000, height: 600 } });
    await page.goto(url);
    await page.waitForFunction(() => window.vexloFrames >= 1, null, { timeout: 30000 });
    await page.evaluate((text) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([text], 'ring.txt'));
      document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
    }, ringFile(10000));
    await page.waitForFunction(() => document.title.includes('ring.txt'), null, { timeout: 30000 });
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.move(box.x + 420.5 * box.width / 640, box.y + 240.5 * box.height / 480);
    await page.keyboard.press('x');  // snap to vertex
    const from = await page.evaluate(() => window.vexloFrames);
    await page.waitForFunction((n) => window.vexloFrames >= n, from + 360, { timeout: 60000 });
    const work = await page.evaluate(() => Module.vexloFrameWorkMs.slice(-300));
    console.log(`frame in the page with 10000 vertices: median ${median(work).toFixed(3)} ms of work ` +
                `over ${work.length} frames (min ${Math.min(...work).toFixed(3)}, max ${Math.max(...work).toFixed(3)})`);
  } finally {
    await browser.close();
    server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
