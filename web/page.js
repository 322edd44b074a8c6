// Vexlo's page: the canvas at a whole-factor scale, the working folder in
// the browser's storage (IndexedDB, file by file, shared by the page's
// tabs), the file panel (list, upload, download, drag and drop), the
// question before a page with unsaved edits unloads, and the notice shown
// when the editor ends. The editor itself is vexlo.js / vexlo.wasm, the same
// editor as on the desktop, on the canvas device.
'use strict';

const FOLDER = '/vexlo';
const ICON_SHEETS = ['qzicons1.bmp', 'qzicons2.bmp'];
const MAX_UPLOAD_BYTES = 32 * 1024 * 1024;
const STORAGE_WAIT_MS = 4000;    // a storage that does not answer by then is taken as unavailable
const SYNC_EVERY_MS = 300;       // how often the folder is checked for changes to list and store
const RETRY_AFTER_MS = 5000;     // after a failed store

const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const panel = document.getElementById('files');
const fileList = document.getElementById('file-list');
const emptyFolder = document.getElementById('empty-folder');
const storageStatus = document.getElementById('storage-status');
const messages = document.getElementById('messages');
const layout = document.getElementById('layout');
const frame = document.getElementById('frame');
const canvasMessage = document.getElementById('canvas-message');

// ---- The canvas: 640 x 480 logical pixels, shown at the largest whole
// factor of device pixels that fits, or scaled down where not even one fits
// (a phone); nearest-neighbour sampling either way (page.css). The panel
// goes beside the canvas when that costs the canvas nothing, else below it,
// where the page scrolls down to it.
const PANEL_WIDTH = 240;
const PANEL_PEEK = 48;  // below the canvas, the panel's first line stays in the window

// The canvas's size in device pixels within w x h CSS pixels.
function fitInto(w, h, ratio) {
  const factor = Math.floor(Math.min(w * ratio / 640, h * ratio / 480));
  if (factor >= 1) return { width: 640 * factor, height: 480 * factor, factor };
  const width = Math.max(1, Math.floor(Math.min(w * ratio, h * ratio * 4 / 3)));
  return { width, height: Math.max(1, Math.floor(width * 3 / 4)), factor: width / 640 };
}

let fittedTo = '';

function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const width = document.documentElement.clientWidth;
  const height = window.innerHeight;
  fittedTo = `${width}x${height}@${ratio}`;
  const beside = fitInto(width - PANEL_WIDTH, height, ratio);
  const below = fitInto(width, height - PANEL_PEEK, ratio);
  const besideFits = width - PANEL_WIDTH >= 160 && beside.width >= below.width;
  const size = besideFits ? beside : below;
  layout.className = besideFits ? 'beside' : 'below';
  const stageWidth = besideFits ? width - PANEL_WIDTH : width;
  const stageHeight = besideFits ? height : size.height / ratio;
  stage.style.width = besideFits ? '' : '100%';
  stage.style.height = besideFits ? '' : stageHeight + 'px';
  // Whole device pixels from the stage's corner, so a whole factor stays sharp.
  frame.style.left = Math.max(0, Math.floor((stageWidth * ratio - size.width) / 2)) / ratio + 'px';
  frame.style.top = Math.max(0, Math.floor((stageHeight * ratio - size.height) / 2)) / ratio + 'px';
  frame.style.width = size.width / ratio + 'px';
  frame.style.height = size.height / ratio + 'px';
  canvas.dataset.factor = String(size.factor);
}
window.addEventListener('resize', fitCanvas);
// A scroll bar that comes or goes changes the room without a resize event.
if (typeof ResizeObserver === 'function') {
  new ResizeObserver(() => requestAnimationFrame(() => {
    const now = `${document.documentElement.clientWidth}x${window.innerHeight}@${window.devicePixelRatio || 1}`;
    if (now !== fittedTo) fitCanvas();
  })).observe(document.body);
}
fitCanvas();

// ---- Messages: the newest first next to the upload button, a few kept, the
// newest scrolled into view; those about files dropped on the editor also
// over the canvas for a while.
const CANVAS_MESSAGE_MS = 8000;
let canvasMessageTimer = 0;

function say(text, onCanvas = false) {
  const item = document.createElement('li');
  item.textContent = text;
  messages.prepend(item);
  while (messages.children.length > 6) messages.lastChild.remove();
  messages.dataset.count = String(Number(messages.dataset.count || 0) + 1);
  if (onCanvas) {
    canvasMessage.textContent = text;
    canvasMessage.hidden = false;
    clearTimeout(canvasMessageTimer);
    canvasMessageTimer = setTimeout(() => { canvasMessage.hidden = true; }, CANVAS_MESSAGE_MS);
  } else {
    item.scrollIntoView({ block: 'nearest' });
  }
}

// ---- The working folder. The editor's files live in memory (Emscripten's
// MEMFS, under FOLDER); each one is also kept in IndexedDB as a record of its
// own under its name, so it outlives the page and every tab of the page
// shares it.
//
// Changes go to the database file by file. A file whose bytes changed is put
// in a transaction of its own, so the database holds its old record or the
// new one, whole. A file that left the folder is deleted, and only while its
// record is still the one this tab stored or read: a tab never takes what it
// lacks for a deletion. The editor's save writes a temporary copy beside the
// file and renames it over the file within one step of the editor, before
// the page runs again, so the page never sees, let alone stores, a temporary
// name; those that older pages stored go at start.
//
// Files that other tabs stored come into this tab's memory when a tab says
// it stored one (BroadcastChannel), when the tab is shown or focused, and
// before a name typed at a prompt is used. A file this tab changed and has
// not stored yet is never replaced.
const DB_NAME = FOLDER;      // where earlier pages kept the folder (through IDBFS): their files load
const DB_VERSION = 21;
const DB_STORE = 'FILE_DATA';
const DB_KEY_PREFIX = FOLDER + '/';
// The temporary copies a save makes beside a file: ".NAME.TAG.tmp", and
// ".NAME.TAG.old" for the copy of the old bytes; TAG in base 36.
const TEMPORARY_NAME = /^\..+\.[0-9a-z]{1,13}\.(tmp|old)$/;
const LOAD_WAIT_MS = 30000;  // reading the stored files at start

const storage = {
  db: null,             // the open database; null when the browser keeps no files
  available: true,      // false once the database could not be opened, or was closed
  known: new Map(),     // name -> { sig, stamp }: the file in memory when this tab last stored or read it,
                        // and the stamp of that record
  stamp: 0,             // the last stamp this tab gave a record
  busy: new Set(),      // names with a store or deletion under way
  failed: new Set(),    // names whose last store or deletion failed
  retryAt: 0,
  refreshing: null,     // the refresh under way (a promise)
  refreshAgain: false,
  listed: '',           // the panel's list as last built
  storeSoon: false,
};
const folderChannel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('vexlo-folder') : null;

// Files of the folder in memory, by name. sig changes with every write and
// rename onto the name (the node, its size and its time of change).
function memoryFile(name) {
  let info;
  try {
    info = FS.stat(FOLDER + '/' + name);
  } catch (e) {
    return null;
  }
  if (!FS.isFile(info.mode)) return null;
  return { name, size: info.size, mode: info.mode, sig: `${info.ino}:${info.size}:${+info.mtime}` };
}

function folderFiles() {
  const files = [];
  for (const name of FS.readdir(FOLDER)) {
    if (name === '.' || name === '..') continue;
    const file = memoryFile(name);
    if (file) files.push(file);
  }
  return files.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
}

// Names that go to the database: not the icon sheets (they come with the
// page) nor a save's temporary copies.
function storable(name) {
  return !ICON_SHEETS.includes(name) && !TEMPORARY_NAME.test(name);
}

function isStored(file) {
  const known = storage.known.get(file.name);
  return !!storage.db && !!known && known.sig === file.sig;
}

function setStatus(text, state) {
  storageStatus.textContent = text;
  storageStatus.classList.toggle('problem', state === 'problem');
  storageStatus.dataset.state = state;
}

function updateStatus() {
  storageStatus.dataset.stored = Array.from(storage.known.keys()).sort().join('/');
  // Files only in this page are marked while storing is refused or fails,
  // not during the moment every save takes to be stored.
  fileList.classList.toggle('unstored', !storage.available || storage.failed.size > 0);
  if (!storage.available) {
    setStatus('This browser keeps no files for this page (private window, or storage turned off): files ' +
              'last until the page is closed. Download what you want to keep.', 'problem');
  } else if (storage.failed.size > 0) {
    setStatus('Could not store the files in this browser (its storage may be full): they stay here until ' +
              'the page is closed. Download what you want to keep.', 'problem');
  } else if (storage.busy.size > 0) {
    setStatus('Storing files in this browser…', 'storing');
  } else {
    setStatus('All files are stored in this browser.', 'stored');
  }
}

function formatSize(bytes) {
  if (bytes < 1024) return bytes + ' B';
  if (bytes < 1024 * 1024) return (bytes / 1024).toFixed(1) + ' KB';
  return (bytes / 1024 / 1024).toFixed(1) + ' MB';
}

function download(name) {
  let data;
  try {
    data = FS.readFile(FOLDER + '/' + name);
  } catch (e) {
    say(`Could not read ${name}.`);
    return;
  }
  const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The panel lists every file the editor has, stored or not, each with its
// Download button; the icon sheets, written at every start, are left out.
function listFiles(files = folderFiles()) {
  const shown = files.filter((f) => !ICON_SHEETS.includes(f.name));
  const kept = shown.map((f) => isStored(f));
  const listing = shown.map((f, i) => `${f.name}\u0000${f.size}\u0000${kept[i]}`).join('\u0001');
  if (listing === storage.listed) return;
  storage.listed = listing;
  fileList.replaceChildren(...shown.map((f, i) => {
    const item = document.createElement('li');
    item.dataset.name = f.name;
    item.dataset.stored = kept[i] ? 'yes' : 'no';
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = f.name;
    name.title = kept[i] ? f.name : f.name + ' (only in this page until it is stored)';
    const size = document.createElement('span');
    size.className = 'size';
    size.textContent = formatSize(f.size);
    const button = document.createElement('button');
    button.type = 'button';
    button.textContent = 'Download';
    button.setAttribute('aria-label', 'Download ' + f.name);
    button.addEventListener('click', () => {
      download(f.name);
      canvas.focus();  // the keys go on to the editor
    });
    item.append(name, size, button);
    return item;
  }));
  emptyFolder.hidden = shown.length > 0;
}

// ---- IndexedDB.
function requestResult(request) {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error || new Error('request failed'));
  });
}

function transactionDone(transaction) {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error || new Error('transaction failed'));
    transaction.onabort = () => reject(transaction.error || new Error('transaction aborted'));
  });
}

// The promise's outcome, or a rejection once ms have passed without one.
function within(promise, ms) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no answer')), ms);
    promise.then((value) => {
      clearTimeout(timer);
      resolve(value);
    }, (error) => {
      clearTimeout(timer);
      reject(error);
    });
  });
}

function nameOfKey(key) {
  if (typeof key !== 'string' || !key.startsWith(DB_KEY_PREFIX)) return null;
  const name = key.slice(DB_KEY_PREFIX.length);
  return name.length > 0 && !name.includes('/') ? name : null;
}

function openDatabase() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open(DB_NAME, DB_VERSION);
    request.onupgradeneeded = () => {
      const db = request.result;
      const store = db.objectStoreNames.contains(DB_STORE) ? request.transaction.objectStore(DB_STORE)
                                                            : db.createObjectStore(DB_STORE);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error || new Error('no database'));
  });
}

// Storage ends for this page (a newer page changes the database, or the
// browser closes it): files stay in memory, listed, with their Download.
function loseDatabase() {
  if (storage.db) storage.db.close();
  storage.db = null;
  storage.available = false;
  updateStatus();
  listFiles();
}

// Temporary copies that older pages stored, and the icon sheets they stored
// with the user's files, leave the database.
async function clearLeftovers(db) {
  const transaction = db.transaction(DB_STORE, 'readwrite');
  const store = transaction.objectStore(DB_STORE);
  const request = store.openKeyCursor();
  request.onsuccess = () => {
    const cursor = request.result;
    if (!cursor) return;
    const name = nameOfKey(cursor.primaryKey);
    if (name !== null && !storable(name)) store.delete(cursor.primaryKey);
    cursor.continue();
  };
  await transactionDone(transaction);
}

// Puts a record another tab stored into memory, unless this tab changed or
// removed the file and has not stored that yet. True when memory changed.
function takeRecord(name, record) {
  if (!record || typeof record !== 'object' || !ArrayBuffer.isView(record.contents) && !(record.contents instanceof ArrayBuffer)) {
    return false;
  }
  if (typeof record.mode === 'number' && !FS.isFile(record.mode)) return false;
  const stamp = +record.timestamp;
  const known = storage.known.get(name);
  const file = memoryFile(name);
  if (file ? !known || known.sig !== file.sig : !!known) return false;
  if (file && known.stamp === stamp) return false;
  const contents = record.contents instanceof ArrayBuffer ? new Uint8Array(record.contents)
    : new Uint8Array(record.contents.buffer, record.contents.byteOffset, record.contents.byteLength);
  try {
    FS.writeFile(FOLDER + '/' + name, contents);
  } catch (e) {
    return false;  // no memory for it now; a later refresh tries again
  }
  storage.known.set(name, { sig: memoryFile(name).sig, stamp });
  return true;
}

// Brings memory up to date with the database: records that are new or
// changed since this tab last saw them, and files that other tabs deleted.
async function readStoredChanges(db) {
  // What this tab knew as the listing began: a file it stored or read since
  // may be missing from the listing without having been deleted.
  const before = new Map(storage.known);
  // The stamp of every record, without its bytes.
  const stamps = new Map();
  const listing = db.transaction(DB_STORE, 'readonly');
  const cursorRequest = listing.objectStore(DB_STORE).index('timestamp').openKeyCursor();
  cursorRequest.onsuccess = () => {
    const cursor = cursorRequest.result;
    if (!cursor) return;
    const name = nameOfKey(cursor.primaryKey);
    if (name !== null && storable(name)) stamps.set(name, +cursor.key);
    cursor.continue();
  };
  await transactionDone(listing);

  let changed = false;
  const wanted = [];
  for (const [name, stamp] of stamps) {
    const known = storage.known.get(name);
    const file = memoryFile(name);
    if (file ? known && known.sig === file.sig && known.stamp !== stamp : !known) wanted.push(name);
  }
  for (const [name, known] of Array.from(storage.known)) {
    if (stamps.has(name) || storage.busy.has(name) || before.get(name) !== known) continue;
    const file = memoryFile(name);
    if (!file || file.sig !== known.sig) continue;  // this tab's own change, stored soon
    try {
      FS.unlink(FOLDER + '/' + name);
    } catch (e) {
      continue;
    }
    storage.known.delete(name);
    changed = true;
  }
  if (wanted.length > 0) {
    const reading = db.transaction(DB_STORE, 'readonly');
    const store = reading.objectStore(DB_STORE);
    for (const name of wanted) {
      const request = store.get(DB_KEY_PREFIX + name);
      request.onsuccess = () => {
        if (takeRecord(name, request.result)) changed = true;
      };
    }
    await transactionDone(reading);
  }
  if (changed) {
    listFiles();
    updateStatus();
  }
}

// One refresh at a time; asked for while one runs, it runs once more after.
// Resolves when memory is up to date (or the database did not answer).
function refreshFolder() {
  if (!storage.db) return Promise.resolve();
  if (storage.refreshing) {
    storage.refreshAgain = true;
    return storage.refreshing;
  }
  storage.refreshing = (async () => {
    do {
      storage.refreshAgain = false;
      try {
        await readStoredChanges(storage.db);
      } catch (e) {
        break;  // memory stays as it is; the next refresh tries again
      }
    } while (storage.refreshAgain && storage.db);
  })().finally(() => {
    storage.refreshing = null;
  });
  return storage.refreshing;
}

function tellOtherTabs(name) {
  if (folderChannel) folderChannel.postMessage({ changed: name });
}

// Puts the file's bytes under its name in one transaction.
function storeFile(file) {
  let contents;
  try {
    contents = FS.readFile(FOLDER + '/' + file.name);
  } catch (e) {
    return;
  }
  storage.stamp = Math.max(Date.now(), storage.stamp + 1);
  const stamp = storage.stamp;
  storage.busy.add(file.name);
  let done = false;
  const finish = (ok) => {
    if (done) return;
    done = true;
    storage.busy.delete(file.name);
    if (ok) {
      storage.known.set(file.name, { sig: file.sig, stamp });
      storage.failed.delete(file.name);
      tellOtherTabs(file.name);
      scheduleStore();  // changed again meanwhile?
    } else {
      storage.failed.add(file.name);
      storage.retryAt = performance.now() + RETRY_AFTER_MS;
    }
    updateStatus();
    listFiles();
  };
  try {
    const transaction = storage.db.transaction(DB_STORE, 'readwrite');
    transaction.objectStore(DB_STORE).put({ timestamp: stamp, mode: file.mode, contents }, DB_KEY_PREFIX + file.name);
    transactionDone(transaction).then(() => finish(true), () => finish(false));
  } catch (e) {
    finish(false);
  }
  updateStatus();
}

// Deletes the file's record, if it is still the one this tab knows: a record
// another tab stored since stays, and comes back into memory.
function deleteRecord(name, known) {
  storage.busy.add(name);
  let done = false;
  const finish = (ok) => {
    if (done) return;
    done = true;
    storage.busy.delete(name);
    if (ok) {
      if (storage.known.get(name) === known) storage.known.delete(name);
      storage.failed.delete(name);
      tellOtherTabs(name);
    } else {
      storage.failed.add(name);
      storage.retryAt = performance.now() + RETRY_AFTER_MS;
    }
    updateStatus();
  };
  try {
    const transaction = storage.db.transaction(DB_STORE, 'readwrite');
    const store = transaction.objectStore(DB_STORE);
    const request = store.get(DB_KEY_PREFIX + name);
    request.onsuccess = () => {
      if (request.result && +request.result.timestamp === known.stamp) store.delete(DB_KEY_PREFIX + name);
    };
    transactionDone(transaction).then(() => finish(true), () => finish(false));
  } catch (e) {
    finish(false);
  }
  updateStatus();
}

// Lists the folder, and stores what changed in it since this tab last stored
// or read each file.
function storeChanges() {
  if (typeof FS === 'undefined' || !FS.analyzePath(FOLDER).exists) return;
  const files = folderFiles();
  listFiles(files);
  if (!storage.db) return;
  const retrying = performance.now() >= storage.retryAt;
  const present = new Set();
  for (const file of files) {
    present.add(file.name);
    if (!storable(file.name) || storage.busy.has(file.name)) continue;
    const known = storage.known.get(file.name);
    if (known && known.sig === file.sig) continue;
    if (storage.failed.has(file.name) && !retrying) continue;
    storeFile(file);
  }
  for (const [name, known] of Array.from(storage.known)) {
    if (present.has(name) || storage.busy.has(name)) continue;
    if (storage.failed.has(name) && !retrying) continue;
    deleteRecord(name, known);
  }
}

// A store at the page's next turn: the editor has just closed or renamed a
// file.
function scheduleStore() {
  if (storage.storeSoon) return;
  storage.storeSoon = true;
  setTimeout(() => {
    storage.storeSoon = false;
    storeChanges();
  }, 0);
}

// Names typed at the editor's prompts stay inside the folder: a file opened,
// renamed or removed elsewhere (such as "../name") would live only in memory
// and be lost with the page, so the attempt fails as a file the system
// refuses does, and the editor says it could not save or finds no file.
// /tmp stays open for the temporary copies of a careful save. A file closed
// after writing, renamed or removed is stored at the page's next turn.
function keepFilesInFolder() {
  const inside = (path) => {
    const full = PATH.normalize(path.startsWith('/') ? path : FS.cwd() + '/' + path);
    return full === FOLDER || full.startsWith(FOLDER + '/') || full.startsWith('/tmp/') || full.startsWith('/dev/');
  };
  const EACCES = 2;  // Emscripten's number for "permission denied"
  const refuse = () => { throw new FS.ErrnoError(EACCES); };
  const { open, close, rename, unlink } = FS;
  FS.open = function (path, ...rest) {
    if (typeof path === 'string' && !inside(path)) refuse();
    return open.call(FS, path, ...rest);
  };
  FS.close = function (stream, ...rest) {
    const wrote = stream && (stream.flags & 3) !== 0;  // O_WRONLY or O_RDWR
    try {
      return close.call(FS, stream, ...rest);
    } finally {
      if (wrote) scheduleStore();
    }
  };
  FS.rename = function (from, to) {
    if (!inside(from) || !inside(to)) refuse();
    const result = rename.call(FS, from, to);
    scheduleStore();
    return result;
  };
  FS.unlink = function (path) {
    if (!inside(path)) refuse();
    const result = unlink.call(FS, path);
    scheduleStore();
    return result;
  };
}

// Opens the database, clears what older pages left, and reads the stored
// files into memory before the editor starts. Without a database the editor
// starts all the same, on a folder that lasts as long as the page.
function mountFolder() {
  keepFilesInFolder();
  FS.mkdir(FOLDER);
  FS.chdir(FOLDER);
  addRunDependency('vexlo-folder');
  (async () => {
    let opened = null;
    let gaveUp = false;
    try {
      const opening = openDatabase();
      opening.then((db) => { if (gaveUp) db.close(); }, () => {});
      opened = await within(opening, STORAGE_WAIT_MS);
      storage.db = opened;
      await within(clearLeftovers(opened), LOAD_WAIT_MS);
      await within(readStoredChanges(opened), LOAD_WAIT_MS);
      opened.onversionchange = loseDatabase;
      opened.onclose = loseDatabase;
    } catch (e) {
      gaveUp = true;
      if (opened) opened.close();
      storage.db = null;
      storage.available = false;
    }
    try {
      await sheetsLoaded;
    } catch (e) {
      return;  // the notice says so; the editor does not start
    }
    for (const [name, bytes] of iconSheets) FS.writeFile(FOLDER + '/' + name, bytes);
    updateStatus();
    storeChanges();
    removeRunDependency('vexlo-folder');
  })();
}

if (folderChannel) folderChannel.onmessage = () => refreshFolder();
window.addEventListener('focus', () => refreshFolder());
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'visible') refreshFolder();
});

// ---- Uploads.

// Why a name cannot be stored, or '' when it can. Names must be typable at
// the editor's prompts: printable ASCII, no path. A leading dot is a plain
// name; only the shape of a save's temporary copies is kept for them, since
// those are never stored and are cleared at start.
function nameProblem(name) {
  if (name.length === 0) return 'A file without a name cannot be stored.';
  if (name.length > 255) return `${name.slice(0, 40)}…: the name is too long (at most 255 characters).`;
  if (/[\/\\]/.test(name)) return `${name}: a name cannot hold / or \\.`;
  if (name === '.' || name === '..') return `${name} names a folder, not a file.`;
  if (!/^[\x20-\x7e]+$/.test(name)) return `${name}: only letters, digits and plain ASCII signs can be typed at the editor's prompts.`;
  if (name.includes('"') || name.startsWith(' ')) return `${name}: a name cannot hold " or start with a blank.`;
  if (ICON_SHEETS.includes(name)) return `${name} is the name of one of the editor's icon sheets.`;
  if (TEMPORARY_NAME.test(name)) {
    return `${name}: names of the form .NAME.TAG.tmp and .NAME.TAG.old are kept for the temporary copies a save makes.`;
  }
  return '';
}

// What the editor makes of the bytes, by the checks its own F3 and F7 apply
// (web/upload_check.cpp, in the editor's WebAssembly): { kind: 'shape' or
// 'bitmap' }, or { problem } saying why the editor could not use them.
// The function is called straight, not through ccall: this Emscripten's
// ccall answers with a promise whenever the editor is paused in one of its
// waits, as it nearly always is.
function checkUpload(bytes) {
  const buffer = Module._vexlo_upload_buffer(bytes.length);
  if (!buffer) return { problem: 'there is not enough memory to check it' };
  try {
    Module.HEAPU8.set(bytes, buffer);
    const verdict = Module.UTF8ToString(Module._vexlo_check_upload(buffer, bytes.length));
    if (verdict === 'shape' || verdict === 'bitmap') return { kind: verdict };
    return { problem: verdict };
  } finally {
    Module._vexlo_upload_release(buffer);
  }
}

function fileExists(name) {
  try {
    return FS.isFile(FS.stat(FOLDER + '/' + name).mode);
  } catch (e) {
    return false;
  }
}

// Stores the files in the folder; opens them in the editor as well when they
// were dropped on it. Every file gets a message, whatever becomes of it: next
// to the upload button, and over the canvas too for a drop on the editor.
async function upload(files, open) {
  const tell = (text) => say(text, open);
  for (const file of files) {
    const problem = nameProblem(file.name);
    if (problem) {
      tell(problem + ' Not stored.');
      continue;
    }
    if (file.size > MAX_UPLOAD_BYTES) {
      tell(`${file.name} is ${formatSize(file.size)}: files up to ${formatSize(MAX_UPLOAD_BYTES)} can be uploaded. Not stored.`);
      continue;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      tell(`${file.name} could not be read (a folder?). Not stored.`);
      continue;
    }
    let verdict;
    try {
      await editorLoaded;
      verdict = checkUpload(bytes);
    } catch (e) {
      verdict = { problem: 'the editor that checks files is not running' };
    }
    if (verdict.problem) {
      tell(`${file.name} is not stored: ${verdict.problem}.`);
      continue;
    }
    if (fileExists(file.name) && !window.confirm(`Replace ${file.name} in the folder?`)) {
      tell(`${file.name} is not stored: the folder keeps its own ${file.name}.`);
      continue;
    }
    try {
      FS.writeFile(FOLDER + '/' + file.name, bytes);
    } catch (e) {
      tell(`${file.name} could not be stored: ${e.message || e}.`);
      continue;
    }
    const opened = open && Module.vexloRunning;
    tell(opened ? `${file.name} stored and opened.` : `${file.name} stored.`);
    if (opened) Module.vexloDrops.push(file.name);
  }
  storeChanges();
  if (Module.vexloRunning) canvas.focus();
}

document.getElementById('upload').addEventListener('change', (event) => {
  upload(Array.from(event.target.files), false).finally(() => { event.target.value = ''; });
});

function acceptDrops(target, open) {
  target.addEventListener('dragover', (event) => {
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    panel.classList.add('dragging');
  });
  target.addEventListener('dragleave', () => panel.classList.remove('dragging'));
  target.addEventListener('drop', (event) => {
    event.preventDefault();
    panel.classList.remove('dragging');
    upload(Array.from(event.dataTransfer.files), open);
  });
}
acceptDrops(panel, false);
acceptDrops(canvas, true);

// ---- Typing at a prompt without a keyboard. On a touch screen the canvas
// brings up no on-screen keyboard; while the editor reads a line, a text
// field over the canvas does, and what is typed there goes to the prompt as
// if typed on the canvas: characters, Backspace, and Enter to end the line.
const lineEntry = document.getElementById('line-entry');
const lineField = document.getElementById('line-field');
const coarsePointer = window.matchMedia ? window.matchMedia('(pointer: coarse)') : { matches: false };
let lastPointerType = '';
let lineOpen = false;
let lineSent = '';

function usingTouch() {
  return lastPointerType === 'touch' || lastPointerType === 'pen' || (lastPointerType === '' && coarsePointer.matches);
}

function startLine() {
  lineOpen = true;
  lineSent = '';
  lineField.value = '';
  if (!usingTouch()) return;
  lineEntry.hidden = false;
  lineField.focus();
}

function endLine() {
  lineOpen = false;
  if (lineEntry.hidden) return;
  const hadFocus = document.activeElement === lineField;
  lineEntry.hidden = true;
  if (hadFocus && Module.vexloRunning) canvas.focus();
}

// The keys that turn what the prompt has into what the field shows: as many
// Backspaces as characters after their common start, then the rest. The
// editor's prompts take printable ASCII only.
function lineKeys(from, to) {
  let same = 0;
  while (same < from.length && same < to.length && from[same] === to[same]) ++same;
  const keys = [];
  for (let i = same; i < from.length; ++i) keys.push(-2);
  for (const c of to.slice(same)) keys.push(c.charCodeAt(0));
  return keys;
}

lineField.addEventListener('input', () => {
  const typable = lineField.value.replace(/[^\x20-\x7e]/g, '');
  if (typable !== lineField.value) lineField.value = typable;
  if (lineOpen && Module.vexloTypeLine) Module.vexloTypeLine(lineKeys(lineSent, typable));
  lineSent = typable;
});
lineEntry.addEventListener('submit', (event) => {
  event.preventDefault();
  if (lineOpen && Module.vexloTypeLine) Module.vexloTypeLine([-3]);
});
// A tap on the canvas during a prompt keeps the keyboard up.
canvas.addEventListener('pointerdown', (event) => {
  lastPointerType = event.pointerType || 'mouse';
  if (lineOpen && usingTouch()) {
    lineEntry.hidden = false;
    setTimeout(() => lineField.focus(), 0);
  }
});

// ---- Help: a first-visit hint over the canvas, gone at the first click or
// key and not shown again in this browser; and the key table on demand,
// which the build copies from docs/editor.md into index.html.
const HINT_SEEN = 'vexlo-hint-seen';
const hint = document.getElementById('hint');
const help = document.getElementById('help');

function hintSeen() {
  try {
    return window.localStorage.getItem(HINT_SEEN) === '1';
  } catch (e) {
    return false;  // no storage: shown on every visit, still gone at a click
  }
}

function dismissHint() {
  if (hint.hidden) return;
  hint.hidden = true;
  try {
    window.localStorage.setItem(HINT_SEEN, '1');
  } catch (e) {
    // Nothing kept: the hint comes again next time.
  }
  window.removeEventListener('pointerdown', dismissHint, true);
  window.removeEventListener('keydown', dismissHint, true);
}

if (!hintSeen()) {
  hint.hidden = false;
  window.addEventListener('pointerdown', dismissHint, true);
  window.addEventListener('keydown', dismissHint, true);
}

document.getElementById('help-button').addEventListener('click', () => {
  dismissHint();
  help.showModal();
});
// Closing the dialog gives the focus back to the button that opened it, and
// its close event comes a task later; the Close button hands the keys to
// the editor at once, so a key pressed right after goes to the editor.
// Escape closes it without the button and is covered by the event.
document.getElementById('help-close').addEventListener('click', () => {
  help.close();
  if (Module.vexloRunning) canvas.focus();
});
help.addEventListener('close', () => {
  if (Module.vexloRunning) canvas.focus();
});

// ---- The end: Q and Y end the editor; the notice offers a new start, with
// the folder as it was left.
const notice = document.getElementById('notice');
const restart = document.getElementById('restart');

function showNotice(text, canRestart) {
  document.getElementById('notice-text').textContent = text;
  notice.hidden = false;
  restart.hidden = !canRestart;
  document.title = 'Vexlo';
  Module.vexloRunning = false;
  endLine();
  if (canRestart) restart.focus();
}

function showEnd(text) {
  showNotice(text, true);
  storeChanges();
}
restart.addEventListener('click', () => window.location.reload());

// A page that cannot start says which file failed and what to check; a new
// start would fail the same way, so none is offered.
const SERVE_ADVICE = 'Serve the folder that holds index.html over HTTP (tools/dev web, or any web server) ' +
                     'and open its http:// address; the page cannot start from file://.';
let startFailed = false;

function failStart(what, check) {
  if (startFailed) return;
  startFailed = true;
  showNotice(`Vexlo could not start: ${what}\n${check}`, false);
  notice.dataset.failed = 'start';
}

// What a fetch of a file of the page answered, for the notice.
async function fetchProblem(name) {
  try {
    const response = await fetch(name, { method: 'HEAD', cache: 'no-store' });
    return response.ok ? '' : `the server answered ${response.status} ${response.statusText}`.trim();
  } catch (e) {
    return 'the server did not answer';
  }
}

// Fetches and compiles vexlo.wasm, so that a failure names the file and the
// likely cause: missing (404), not WebAssembly, or served with a type other
// than application/wasm (compiled all the same, from its bytes).
async function loadWasm(imports) {
  let response;
  try {
    response = await fetch('vexlo.wasm', { credentials: 'same-origin' });
  } catch (e) {
    throw { what: 'vexlo.wasm could not be fetched (the server did not answer).', check: SERVE_ADVICE };
  }
  if (!response.ok) {
    throw { what: `vexlo.wasm could not be fetched: the server answered ${response.status} ${response.statusText}.`.replace(' .', '.'),
            check: 'Check that vexlo.wasm lies beside index.html in the folder served. ' + SERVE_ADVICE };
  }
  const type = (response.headers.get('Content-Type') || '').split(';')[0].trim();
  if (type === 'application/wasm' && typeof WebAssembly.instantiateStreaming === 'function') {
    try {
      return await WebAssembly.instantiateStreaming(response.clone(), imports);
    } catch (e) {
      // Read the bytes below, for the same verdict either way.
    }
  }
  const bytes = await response.arrayBuffer();
  try {
    return await WebAssembly.instantiate(bytes, imports);
  } catch (e) {
    const typeNote = type === 'application/wasm' ? '' :
      ` The server sent it as ${type || 'no type'}; it should send .wasm files as application/wasm.`;
    throw { what: `vexlo.wasm is not WebAssembly this browser can run (${e.message}).${typeNote}`,
            check: 'Check that the folder served holds the vexlo.wasm built with this vexlo.js, whole.' };
  }
}

// ---- The editor.
const iconSheets = new Map();

var Module = {
  canvas,
  preRun: [mountFolder],
  vexloDrops: [],
  vexloRunning: false,
  print: (text) => console.log(text),
  printErr(text) {
    console.error(text);
    // A failed start-up ends the editor with its report, as on the desktop;
    // starting again would meet the same report.
    if (text.startsWith('Aborting due to runtime error')) showNotice(text, false);
  },
  instantiateWasm(imports, receive) {
    loadWasm(imports).then((result) => receive(result.instance, result.module),
                           (problem) => failStart(problem.what || String(problem), problem.check || SERVE_ADVICE));
    return {};
  },
  onRuntimeInitialized() {
    Module.vexloRunning = true;
    editorLoadedNow();
    canvas.focus();
  },
  // The canvas device asks before it hands over the Enter that ends a
  // prompt's line: the name typed may be that of a file another tab has just
  // stored, so the folder is brought up to date first. True when it will call
  // done once that is finished.
  vexloLineEnding(done) {
    if (!storage.db) return false;
    within(refreshFolder(), STORAGE_WAIT_MS).catch(() => {}).then(done);
    return true;
  },
  // A prompt reads a line, and has read it.
  onVexloLineStart() {
    startLine();
  },
  onVexloLineEnd() {
    endLine();
  },
  // Frames shown so far, and when the first one was: for the tests and the
  // start-up figure.
  onVexloFrame() {
    if (window.vexloFirstFrameMs === undefined) window.vexloFirstFrameMs = performance.now();
    window.vexloFrames = (window.vexloFrames || 0) + 1;
  },
  onVexloClosed() {
    showEnd('Vexlo has ended.');
  },
  onAbort(what) {
    if (startFailed) return;
    showEnd(`Vexlo stopped: ${what}`);
  },
};

let editorLoadedNow;
const editorLoaded = new Promise((resolve) => { editorLoadedNow = resolve; });

setInterval(() => {
  if (Module.calledRun) storeChanges();
}, SYNC_EVERY_MS);
window.addEventListener('pagehide', () => storeChanges());
// Closing or reloading the page would lose the edits the title marks (" *")
// as unsaved: the browser asks first. Saved files are stored as they are
// written, and need no question.
window.addEventListener('beforeunload', (event) => {
  storeChanges();
  if (Module.vexloRunning && document.title.endsWith(' *')) {
    event.preventDefault();
    event.returnValue = '';
  }
});

// The icon sheets and the editor load side by side; the editor starts once
// the sheets are in its folder (mountFolder). Opened from file://, the page
// can fetch neither: it says so at once.
const sheetsLoaded = location.protocol === 'file:'
  ? new Promise(() => {})
  : Promise.all(ICON_SHEETS.map((name) => fetch(name).then((response) => {
    if (!response.ok) throw new Error(`${name} could not be fetched: the server answered ${response.status} ${response.statusText}.`.replace(' .', '.'));
    return response.arrayBuffer();
  }, () => {
    throw new Error(`${name} could not be fetched (the server did not answer).`);
  }).then((buffer) => iconSheets.set(name, new Uint8Array(buffer)))));
if (location.protocol === 'file:') {
  failStart('the page was opened from a file (file://), where the browser lets it fetch neither vexlo.wasm nor its icon sheets.',
            SERVE_ADVICE);
} else {
  sheetsLoaded.catch((error) => failStart(error.message,
    'Check that qzicons1.bmp and qzicons2.bmp lie beside index.html in the folder served. ' + SERVE_ADVICE));
  const script = document.createElement('script');
  script.src = 'vexlo.js';
  script.onerror = async () => {
    const problem = await fetchProblem('vexlo.js');
    failStart(`vexlo.js could not be loaded${problem ? ': ' + problem : ''}.`,
              'Check that vexlo.js lies beside index.html in the folder served. ' + SERVE_ADVICE);
  };
  document.body.append(script);
}
