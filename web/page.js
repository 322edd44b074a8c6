// Vexlo's page: the canvas at a whole-factor scale, the working folder in
// the browser's storage (IndexedDB, through Emscripten's IDBFS), the file
// panel (list, upload, download, drag and drop) and the notice shown when
// the editor ends. The editor itself is vexlo.js / vexlo.wasm, the same
// editor as on the desktop, on the canvas device.
'use strict';

const FOLDER = '/vexlo';
const ICON_SHEETS = ['qzicons1.bmp', 'qzicons2.bmp'];
const MAX_UPLOAD_BYTES = 32 * 1024 * 1024;
const STORAGE_WAIT_MS = 4000;    // a storage that does not answer by then is taken as unavailable
const SYNC_EVERY_MS = 300;       // how often the folder is checked for changes to store
const RETRY_AFTER_MS = 5000;     // after a failed store

const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const panel = document.getElementById('files');
const fileList = document.getElementById('file-list');
const emptyFolder = document.getElementById('empty-folder');
const storageStatus = document.getElementById('storage-status');
const messages = document.getElementById('messages');

// ---- The canvas: 640 x 480 pixels, shown at the largest whole factor of
// device pixels that fits.
function fitCanvas() {
  const ratio = window.devicePixelRatio || 1;
  const factor = Math.max(1, Math.floor(Math.min(stage.clientWidth * ratio / 640, stage.clientHeight * ratio / 480)));
  canvas.style.width = (640 * factor / ratio) + 'px';
  canvas.style.height = (480 * factor / ratio) + 'px';
  canvas.dataset.factor = String(factor);
}
window.addEventListener('resize', fitCanvas);
fitCanvas();

// ---- Messages of the panel: the newest first, a few kept.
function say(text) {
  const item = document.createElement('li');
  item.textContent = text;
  messages.prepend(item);
  while (messages.children.length > 6) messages.lastChild.remove();
  messages.dataset.count = String(Number(messages.dataset.count || 0) + 1);
}

// ---- The working folder.
const storage = {
  available: true,   // IndexedDB answered when the page started
  syncing: false,
  storedSignature: '',  // the folder as last stored
  listedSignature: '',  // the folder as last listed
  retryAt: 0,
};

function folderFiles() {
  const files = [];
  for (const name of FS.readdir(FOLDER)) {
    if (name === '.' || name === '..') continue;
    const info = FS.stat(FOLDER + '/' + name);
    if (FS.isFile(info.mode)) files.push({ name, size: info.size, mtime: +info.mtime });
  }
  return files.sort((a, b) => a.name.localeCompare(b.name));
}

function folderSignature() {
  return folderFiles().map((f) => `${f.name}\u0000${f.size}\u0000${f.mtime}`).join('\u0001');
}

function setStatus(text, problem) {
  storageStatus.textContent = text;
  storageStatus.classList.toggle('problem', !!problem);
  storageStatus.dataset.state = problem ? 'problem' : (storage.syncing ? 'storing' : 'stored');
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

// The icon sheets come with the page and are written at every start; the
// list shows the user's own files.
function listFiles() {
  const files = folderFiles().filter((f) => !ICON_SHEETS.includes(f.name));
  fileList.replaceChildren(...files.map((f) => {
    const item = document.createElement('li');
    item.dataset.name = f.name;
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = f.name;
    name.title = f.name;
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
  emptyFolder.hidden = files.length > 0;
  storage.listedSignature = folderSignature();
}

// Stores the folder in IndexedDB when it changed since the last store.
function storeIfChanged(force) {
  if (!storage.available || storage.syncing) return;
  const signature = folderSignature();
  if (signature !== storage.listedSignature) listFiles();
  if (!force && (signature === storage.storedSignature || performance.now() < storage.retryAt)) return;
  storage.syncing = true;
  setStatus('Storing files in this browser…');
  FS.syncfs(false, (error) => {
    storage.syncing = false;
    if (error) {
      storage.retryAt = performance.now() + RETRY_AFTER_MS;
      setStatus('Could not store the files in this browser (its storage may be full): they stay here until ' +
                'the page is closed. Download what you want to keep.', true);
      return;
    }
    storage.storedSignature = signature;
    storageStatus.dataset.stored = folderFiles().map((f) => f.name).join('/');
    setStatus('All files are stored in this browser.');
  });
}

// Names typed at the editor's prompts stay inside the folder: a file opened,
// renamed or removed elsewhere (such as "../name") would live only in memory
// and be lost with the page, so the attempt fails as a file the system
// refuses does, and the editor says it could not save or finds no file.
// /tmp stays open for the temporary copies of a careful save.
function keepFilesInFolder() {
  const inside = (path) => {
    const full = PATH.normalize(path.startsWith('/') ? path : FS.cwd() + '/' + path);
    return full === FOLDER || full.startsWith(FOLDER + '/') || full.startsWith('/tmp/') || full.startsWith('/dev/');
  };
  const EACCES = 2;  // Emscripten's number for "permission denied"
  const refuse = () => { throw new FS.ErrnoError(EACCES); };
  const { open, rename, unlink } = FS;
  FS.open = function (path, ...rest) {
    if (typeof path === 'string' && !inside(path)) refuse();
    return open.call(FS, path, ...rest);
  };
  FS.rename = function (from, to) {
    if (!inside(from) || !inside(to)) refuse();
    return rename.call(FS, from, to);
  };
  FS.unlink = function (path) {
    if (!inside(path)) refuse();
    return unlink.call(FS, path);
  };
}

function mountFolder() {
  keepFilesInFolder();
  FS.mkdir(FOLDER);
  FS.mount(IDBFS, {}, FOLDER);
  FS.chdir(FOLDER);
  addRunDependency('vexlo-folder');
  let finished = false;
  const finish = async (error) => {
    if (finished) return;
    finished = true;
    try {
      await sheetsLoaded;
    } catch (e) {
      return;  // the notice says so; the editor does not start
    }
    if (error) {
      storage.available = false;
      setStatus('This browser keeps no files for this page (private window, or storage turned off): files ' +
                'last until the page is closed. Download what you want to keep.', true);
    }
    for (const [name, bytes] of iconSheets) FS.writeFile(FOLDER + '/' + name, bytes);
    listFiles();
    if (!error) {
      storage.storedSignature = '';
      storeIfChanged(true);
    }
    removeRunDependency('vexlo-folder');
  };
  setTimeout(() => finish(new Error('no answer')), STORAGE_WAIT_MS);
  try {
    FS.syncfs(true, finish);
  } catch (e) {
    finish(e);
  }
}

// ---- Uploads.

// Why a name cannot be stored, or '' when it can. Names must be typable at
// the editor's prompts: printable ASCII, no path, not hidden.
function nameProblem(name) {
  if (name.length === 0) return 'A file without a name cannot be stored.';
  if (name.length > 255) return `${name.slice(0, 40)}…: the name is too long (at most 255 characters).`;
  if (/[\/\\]/.test(name)) return `${name}: a name cannot hold / or \\.`;
  if (name === '.' || name === '..' || name.startsWith('.')) return `${name}: a name cannot start with a dot.`;
  if (!/^[\x20-\x7e]+$/.test(name)) return `${name}: only letters, digits and plain ASCII signs can be typed at the editor's prompts.`;
  if (name.includes('"') || name.startsWith(' ')) return `${name}: a name cannot hold " or start with a blank.`;
  if (ICON_SHEETS.includes(name)) return `${name} is the name of one of the editor's icon sheets.`;
  return '';
}

// 'bitmap', 'shape' or '' for what the editor would not read.
function kindOf(bytes) {
  if (bytes.length >= 2 && bytes[0] === 0x42 && bytes[1] === 0x4d) return 'bitmap';
  for (const b of bytes) {
    const plain = (b >= 0x30 && b <= 0x39) || b === 0x2b || b === 0x2d || b === 0x2e || b === 0x65 || b === 0x45 ||
                  b === 0x20 || b === 0x09 || b === 0x0d || b === 0x0a;
    if (!plain) return '';
  }
  return 'shape';
}

function fileExists(name) {
  try {
    return FS.isFile(FS.stat(FOLDER + '/' + name).mode);
  } catch (e) {
    return false;
  }
}

// Stores the files in the folder; opens them in the editor as well when they
// were dropped on it.
async function upload(files, open) {
  for (const file of files) {
    const problem = nameProblem(file.name);
    if (problem) {
      say(problem + ' Not stored.');
      continue;
    }
    if (file.size > MAX_UPLOAD_BYTES) {
      say(`${file.name} is ${formatSize(file.size)}: files up to ${formatSize(MAX_UPLOAD_BYTES)} can be uploaded. Not stored.`);
      continue;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      say(`${file.name} could not be read (a folder?). Not stored.`);
      continue;
    }
    if (!kindOf(bytes)) {
      say(`${file.name} is neither a shape file nor a BMP picture. Not stored.`);
      continue;
    }
    if (fileExists(file.name) && !window.confirm(`Replace ${file.name} in the folder?`)) continue;
    try {
      FS.writeFile(FOLDER + '/' + file.name, bytes);
    } catch (e) {
      say(`${file.name} could not be stored: ${e.message || e}.`);
      continue;
    }
    say(`${file.name} stored.`);
    if (open && Module.vexloRunning) Module.vexloDrops.push(file.name);
  }
  listFiles();
  storeIfChanged(false);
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

// ---- The end: Q and Y end the editor; the notice offers a new start, with
// the folder as it was left.
function showEnd(text) {
  document.getElementById('notice-text').textContent = text;
  document.getElementById('notice').hidden = false;
  document.title = 'Vexlo';
  Module.vexloRunning = false;
  document.getElementById('restart').focus();
  storeIfChanged(true);
}
document.getElementById('restart').addEventListener('click', () => window.location.reload());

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
    // A failed start-up ends the editor with its report, as on the desktop.
    if (text.startsWith('Aborting due to runtime error')) showEnd(text);
  },
  onRuntimeInitialized() {
    Module.vexloRunning = true;
    canvas.focus();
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
    showEnd(`Vexlo stopped: ${what}`);
  },
};

setInterval(() => {
  if (storage.available && typeof FS !== 'undefined' && Module.calledRun) storeIfChanged(false);
}, SYNC_EVERY_MS);
window.addEventListener('pagehide', () => storeIfChanged(true));

// The icon sheets and the editor load side by side; the editor starts once
// the sheets are in its folder (mountFolder).
const sheetsLoaded = Promise.all(ICON_SHEETS.map((name) => fetch(name).then((response) => {
  if (!response.ok) throw new Error(`${name}: ${response.status}`);
  return response.arrayBuffer();
}).then((buffer) => iconSheets.set(name, new Uint8Array(buffer)))));
sheetsLoaded.catch((error) => showEnd(`The icon sheets could not be loaded (${error.message}).`));
const script = document.createElement('script');
script.src = 'vexlo.js';
script.onerror = () => showEnd('Vexlo could not be loaded.');
document.body.append(script);
