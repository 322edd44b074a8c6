// Runs the browser's frame benchmark (build/web/web-bench/frame_bench.js) in
// Debian's headless Chromium and prints what it measured.
//
//   node web/bench/run_frame_bench.js [BENCH_DIR]
'use strict';
const path = require('path');
const { launchChromium } = require('../tests/driver.js');
const { serve } = require('../serve.js');

const dir = process.argv[2] || path.join(__dirname, '..', '..', 'build', 'web', 'web-bench');

(async () => {
  const fs = require('fs');
  fs.writeFileSync(path.join(dir, 'index.html'),
    '<!doctype html><meta charset="utf-8"><script>var Module = { print: (t) => { window.benchOutput = t; } };</script>' +
    '<script src="frame_bench.js"></script>');
  const server = await serve(dir, 0);
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.benchOutput !== undefined, null, { timeout: 120000 });
    console.log('headless Chromium:', await page.evaluate(() => window.benchOutput));
  } finally {
    await browser.close();
    server.close();
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
