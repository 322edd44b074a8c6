// How the page starts from the folder the build makes: that folder holds the
// page's files and nothing else; a page that cannot fetch or run its
// WebAssembly (a file missing, the wrong file, opened from file://) says
// which file failed and what to check, and offers no new start that would
// fail the same way; a server that sends vexlo.wasm with another type still
// gets a working editor.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { pathToFileURL } = require('url');
const d = require('./driver.js');
const { serve } = require('../serve.js');

const PAGE_FILES = ['index.html', 'page.css', 'page.js', 'qzicons1.bmp', 'qzicons2.bmp', 'vexlo.js', 'vexlo.wasm'];

test('the site folder holds the page\'s files and nothing else', () => {
  assert.deepStrictEqual(fs.readdirSync(d.webDir).sort(), PAGE_FILES);
  for (const name of PAGE_FILES) assert.ok(fs.statSync(path.join(d.webDir, name)).isFile(), name);
});

// A copy of the site folder, changed by `change(folder)`.
function changedSite(change) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vexlo-site-'));
  for (const name of PAGE_FILES) fs.copyFileSync(path.join(d.webDir, name), path.join(folder, name));
  change(folder);
  return folder;
}

// Serves the folder with every file's type as `types` gives it.
function serveWithTypes(folder, types) {
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://localhost').pathname.slice(1) || 'index.html';
    if (!PAGE_FILES.includes(name)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream' });
    response.end(fs.readFileSync(path.join(folder, name)));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function openPage(browser, url) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.problems = problems;
  await page.goto(url);
  return page;
}

async function noticeOf(page) {
  await page.locator('#notice').waitFor({ state: 'visible', timeout: d.BOUND_MS });
  return { text: await page.textContent('#notice-text'), restart: await page.locator('#restart').isVisible() };
}

const plainTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.bmp': 'image/bmp' };

test('a page that cannot start says which file failed and what to check', async (t) => {
  const browser = await d.launchChromium();
  const folders = [];
  const servers = [];
  const site = async (change, types) => {
    const folder = changedSite(change);
    folders.push(folder);
    const server = types ? await serveWithTypes(folder, types) : await serve(folder, 0);
    servers.push(server);
    return `http://127.0.0.1:${server.address().port}/`;
  };
  try {
    await t.test('vexlo.wasm missing', async () => {
      const page = await openPage(browser, await site((folder) => fs.rmSync(path.join(folder, 'vexlo.wasm'))));
      const notice = await noticeOf(page);
      assert.match(notice.text, /Vexlo could not start: vexlo\.wasm could not be fetched: the server answered 404/);
      assert.match(notice.text, /beside index\.html/);
      assert.match(notice.text, /over HTTP/);
      assert.strictEqual(notice.restart, false, 'no new start that would fail the same way');
      assert.doesNotMatch(notice.text, /FS error/);
      assert.deepStrictEqual(page.problems, []);
    });

    await t.test('vexlo.wasm is not WebAssembly, sent as text', async () => {
      const url = await site((folder) => fs.writeFileSync(path.join(folder, 'vexlo.wasm'), '<!doctype html><p>Not here</p>'),
                             { ...plainTypes, '.wasm': 'text/html' });
      const notice = await noticeOf(await openPage(browser, url));
      assert.match(notice.text, /vexlo\.wasm is not WebAssembly/);
      assert.match(notice.text, /sent it as text\/html; it should send \.wasm files as application\/wasm/);
      assert.strictEqual(notice.restart, false);
    });

    await t.test('vexlo.js missing', async () => {
      const page = await openPage(browser, await site((folder) => fs.rmSync(path.join(folder, 'vexlo.js'))));
      const notice = await noticeOf(page);
      assert.match(notice.text, /vexlo\.js could not be loaded: the server answered 404/);
      assert.strictEqual(notice.restart, false);
    });

    await t.test('an icon sheet missing', async () => {
      const page = await openPage(browser, await site((folder) => fs.rmSync(path.join(folder, 'qzicons2.bmp'))));
      const notice = await noticeOf(page);
      assert.match(notice.text, /qzicons2\.bmp could not be fetched: the server answered 404/);
      assert.strictEqual(notice.restart, false);
    });

    await t.test('opened from file://', async () => {
      const page = await openPage(browser, pathToFileURL(path.join(d.webDir, 'index.html')).href);
      const notice = await noticeOf(page);
      assert.match(notice.text, /opened from a file \(file:\/\/\)/);
      assert.match(notice.text, /tools\/dev web/);
      assert.strictEqual(notice.restart, false);
    });

    await t.test('vexlo.wasm sent with a type other than application/wasm still starts', async () => {
      const page = await openPage(browser, await site(() => {}, { ...plainTypes, '.wasm': 'application/octet-stream' }));
      await page.waitForFunction(() => (window.vexloFrames || 0) >= 1, null, { timeout: d.BOUND_MS });
      assert.ok(await page.locator('#notice').isHidden());
      assert.deepStrictEqual(page.problems, []);
    });
  } finally {
    await browser.close();
    for (const server of servers) await new Promise((resolve) => server.close(resolve));
    for (const folder of folders) fs.rmSync(folder, { recursive: true, force: true });
  }
});
