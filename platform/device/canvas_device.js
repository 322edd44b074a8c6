// The page side of the canvas device (canvas_device.cpp), as an Emscripten
// JavaScript library. It listens to the canvas's keyboard and pointer
// events, keeps what the editor polls (held keys by PC set 1 scan code, the
// pointer in logical pixels) in the device's own records in the WebAssembly
// memory, queues the keys of a line being read and the files dropped on the
// canvas, and shows frames.
//
// A key or button pressed and released before the editor has read the input
// would go unseen (the editor polls once a frame); its release is held back
// until the editor has read it, so a quick tap still counts once.
mergeInto(LibraryManager.library, {
  $VexloCanvas: {
    // KeyboardEvent.code -> scan code (see platform/include/device/scancodes.h).
    scanCodes: {
      Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06,
      Digit6: 0x07, Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Backspace: 0x0E,
      Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15,
      KeyU: 0x16, KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, Enter: 0x1C, NumpadEnter: 0x1C,
      KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23, KeyJ: 0x24,
      KeyK: 0x25, KeyL: 0x26, KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30,
      KeyN: 0x31, KeyM: 0x32, AltLeft: 0x38, AltRight: 0x38, Space: 0x39,
      F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42, F9: 0x43,
      ArrowUp: 0x48, PageUp: 0x49, NumpadSubtract: 0x4A, ArrowLeft: 0x4B, ArrowRight: 0x4D,
      NumpadAdd: 0x4E, ArrowDown: 0x50, PageDown: 0x51,
    },
    // Keys whose browser actions (help, find, reload, focus moves, menus,
    // scrolling) are suppressed while the canvas has the focus.
    suppressed: {
      F1: 1, F2: 1, F3: 1, F4: 1, F5: 1, F6: 1, F7: 1, F8: 1, F9: 1, Tab: 1, AltLeft: 1, AltRight: 1,
      ArrowUp: 1, ArrowDown: 1, ArrowLeft: 1, ArrowRight: 1, PageUp: 1, PageDown: 1, Space: 1,
      Backspace: 1, Enter: 1, NumpadEnter: 1,
    },
    canvas: null,
    context: null,
    heldPtr: 0,     // the device's held-key bytes, one a scan code
    pointerPtr: 0,  // the device's pointer: x, y, buttons as 32-bit integers
    readsPtr: 0,    // the device's count of input reads
    keyDown: {},    // code -> read count at its press, for every key down now
    pressedCodes: {},  // scan code -> how many held keys give it (left and right Alt)
    lateKeys: [],   // codes released before the editor polled them
    buttons: 0,     // button bits down now
    lateButtons: 0, // button bits released before the editor polled them
    leftLate: false,  // the pointer left while a released button waits to be seen
    buttonPoll: [0, 0, 0],
    inside: false,
    x: -1,
    y: -1,
    line: null,     // keys of the line being read, or null outside readLine
    lineEnd: 0,     // its Enter: 0 not reached yet, 1 held for the page, 2 free to go
    wake: null,     // resumes a wait for input
    drops: [],
    listeners: [],
    // The time of each frame's own work: from the end of one wait for an
    // animation frame to the start of the next, less the sleeps between.
    workStart: 0,
    sleptMs: 0,
    frameWorkMs: [],

    reads: function() {
      return VexloCanvas.readsPtr ? HEAPU32[VexloCanvas.readsPtr >> 2] : 0;
    },
    setHeld: function(scan, held) {
      if (VexloCanvas.heldPtr) HEAPU8[VexloCanvas.heldPtr + scan] = held ? 1 : 0;
    },
    writePointer: function() {
      if (!VexloCanvas.pointerPtr) return;
      const p = VexloCanvas.pointerPtr >> 2;
      const buttons = VexloCanvas.buttons | VexloCanvas.lateButtons;
      const inside = VexloCanvas.inside;
      HEAP32[p] = inside ? VexloCanvas.x : -1;
      HEAP32[p + 1] = inside ? VexloCanvas.y : -1;
      HEAP32[p + 2] = inside ? (buttons & 1) | (buttons & 2) : -1;
    },
    press: function(code) {
      const scan = VexloCanvas.scanCodes[code];
      if (scan === undefined || code in VexloCanvas.keyDown) return;
      VexloCanvas.keyDown[code] = VexloCanvas.reads();
      VexloCanvas.pressedCodes[scan] = (VexloCanvas.pressedCodes[scan] || 0) + 1;
      VexloCanvas.setHeld(scan, true);
    },
    release: function(code, late) {
      const scan = VexloCanvas.scanCodes[code];
      if (scan === undefined || !(code in VexloCanvas.keyDown)) return;
      // Unseen by a read: released once one has seen it. Not while a line
      // is read: the typed letters are no commands.
      if (late && VexloCanvas.keyDown[code] === VexloCanvas.reads() && VexloCanvas.line === null) {
        VexloCanvas.lateKeys.push(code);
        return;
      }
      delete VexloCanvas.keyDown[code];
      const left = (VexloCanvas.pressedCodes[scan] || 1) - 1;
      VexloCanvas.pressedCodes[scan] = left;
      if (left === 0) VexloCanvas.setHeld(scan, false);
    },
    releaseEverything: function() {
      for (const code of Object.keys(VexloCanvas.keyDown)) VexloCanvas.release(code, false);
      VexloCanvas.lateKeys = [];
      VexloCanvas.buttons = 0;
      VexloCanvas.lateButtons = 0;
      if (VexloCanvas.leftLate) {
        VexloCanvas.leftLate = false;
        VexloCanvas.inside = false;
      }
      VexloCanvas.writePointer();
    },
    // The editor waits: the held-back releases it has read may go.
    polled: function() {
      const C = VexloCanvas;
      const now = C.reads();
      const late = C.lateKeys;
      C.lateKeys = [];
      for (const code of late) {
        if (C.keyDown[code] !== now) C.release(code, false);
        else C.lateKeys.push(code);
      }
      let seen = 0;
      for (const bit of [1, 2]) if ((C.lateButtons & bit) && C.buttonPoll[bit] !== now) seen |= bit;
      if (seen) {
        C.lateButtons &= ~seen;
        if (C.leftLate && !C.lateButtons) {
          C.leftLate = false;
          C.inside = false;
        }
        C.writePointer();
      }
    },
    wakeUp: function() {
      const wake = VexloCanvas.wake;
      VexloCanvas.wake = null;
      if (wake) wake();
    },
    // The logical pixel shown at the event's place. The canvas may be shown
    // larger (whole factors) or smaller (scaled down) than 640 x 480, each
    // device pixel showing the logical pixel under its centre (nearest
    // neighbour): the pointer's device pixel is found first, then the pixel
    // its centre shows, so a click lands on what is seen there at every size
    // and device pixel ratio.
    logicalPixel: function(offset, size, logicalSize) {
      const ratio = window.devicePixelRatio || 1;
      const devicePixel = Math.floor(offset * ratio + 1e-6);
      return Math.floor((devicePixel + 0.5) * logicalSize / (size * ratio));
    },
    placePointer: function(event) {
      const rect = VexloCanvas.canvas.getBoundingClientRect();
      const x = VexloCanvas.logicalPixel(event.clientX - rect.left, rect.width, 640);
      const y = VexloCanvas.logicalPixel(event.clientY - rect.top, rect.height, 480);
      VexloCanvas.inside = x >= 0 && x < 640 && y >= 0 && y < 480;
      VexloCanvas.x = x;
      VexloCanvas.y = y;
    },
    listen: function(target, type, handler) {
      target.addEventListener(type, handler);
      VexloCanvas.listeners.push([target, type, handler]);
    },
    attach: function(canvas) {
      const C = VexloCanvas;
      C.canvas = canvas;
      C.context = canvas.getContext('2d');
      C.listen(canvas, 'keydown', (event) => {
        if (C.suppressed[event.code] || event.altKey) event.preventDefault();
        if (event.repeat) return;
        C.press(event.code);
        if (C.line !== null) {
          if (event.code === 'Enter' || event.code === 'NumpadEnter') C.line.push(-3);
          else if (event.code === 'Backspace') C.line.push(-2);
          else if (event.key.length === 1 && !event.ctrlKey && !event.metaKey) C.line.push(event.key.charCodeAt(0));
        }
        C.wakeUp();
      });
      C.listen(canvas, 'keyup', (event) => {
        if (C.suppressed[event.code] || event.altKey) event.preventDefault();
        C.release(event.code, true);
        C.wakeUp();
      });
      // Keys released elsewhere never reach the canvas: let go of all.
      C.listen(canvas, 'blur', () => C.releaseEverything());
      C.listen(canvas, 'contextmenu', (event) => event.preventDefault());
      C.listen(canvas, 'pointermove', (event) => {
        C.placePointer(event);
        C.writePointer();
      });
      C.listen(canvas, 'pointerdown', (event) => {
        canvas.focus();
        C.leftLate = false;
        C.placePointer(event);
        const bit = event.button === 0 ? 1 : event.button === 2 ? 2 : 0;
        if (bit) {
          C.buttons |= bit;
          C.buttonPoll[bit] = C.reads();
        }
        C.writePointer();
        C.wakeUp();
        event.preventDefault();
      });
      C.listen(canvas, 'pointerup', (event) => {
        C.placePointer(event);
        const bit = event.button === 0 ? 1 : event.button === 2 ? 2 : 0;
        if (bit && (C.buttons & bit)) {
          C.buttons &= ~bit;
          if (C.buttonPoll[bit] === C.reads()) C.lateButtons |= bit;
        }
        C.writePointer();
        C.wakeUp();
      });
      // A finger lifted leaves the canvas at once: a tap shorter than a
      // frame keeps its place until the editor has seen its click.
      C.listen(canvas, 'pointerleave', () => {
        C.buttons = 0;
        if (C.lateButtons) {
          C.leftLate = true;
        } else {
          C.inside = false;
        }
        C.writePointer();
      });
    },
  },

  vexlo_canvas_open__deps: ['$VexloCanvas'],
  vexlo_canvas_open: function(heldPtr, pointerPtr, readsPtr) {
    VexloCanvas.heldPtr = heldPtr;
    VexloCanvas.pointerPtr = pointerPtr;
    VexloCanvas.readsPtr = readsPtr;
    if (!VexloCanvas.canvas) VexloCanvas.attach(Module['canvas']);
    VexloCanvas.writePointer();
  },

  vexlo_canvas_close__deps: ['$VexloCanvas'],
  vexlo_canvas_close: function() {
    for (const listener of VexloCanvas.listeners) listener[0].removeEventListener(listener[1], listener[2]);
    VexloCanvas.listeners = [];
    VexloCanvas.heldPtr = 0;
    VexloCanvas.pointerPtr = 0;
    VexloCanvas.readsPtr = 0;
    if (Module['onVexloClosed']) Module['onVexloClosed']();
  },

  vexlo_canvas_present__deps: ['$VexloCanvas'],
  vexlo_canvas_present: function(rgbaPtr, width, height) {
    const bytes = new Uint8ClampedArray(HEAPU8.buffer, rgbaPtr, width * height * 4);
    VexloCanvas.context.putImageData(new ImageData(bytes, width, height), 0, 0);
    if (Module['onVexloFrame']) Module['onVexloFrame']();
  },

  vexlo_canvas_set_title: function(titlePtr) {
    document.title = UTF8ToString(titlePtr);
  },

  // The next animation frame: the browser's retrace.
  vexlo_canvas_wait_frame__deps: ['$VexloCanvas'],
  vexlo_canvas_wait_frame: function() {
    const C = VexloCanvas;
    C.polled();
    if (C.workStart) {
      C.frameWorkMs.push(performance.now() - C.workStart - C.sleptMs);
      if (C.frameWorkMs.length > 1000) C.frameWorkMs.shift();
      Module['vexloFrameWorkMs'] = C.frameWorkMs;
    }
    return Asyncify.handleSleep((wakeUp) => requestAnimationFrame(() => {
      C.workStart = performance.now();
      C.sleptMs = 0;
      wakeUp();
    }));
  },

  // Sleeps: the page runs meanwhile.
  vexlo_canvas_sleep__deps: ['$VexloCanvas'],
  vexlo_canvas_sleep: function(milliseconds) {
    const C = VexloCanvas;
    C.polled();
    const start = performance.now();
    return Asyncify.handleSleep((wakeUp) => setTimeout(() => {
      C.sleptMs += performance.now() - start;
      wakeUp();
    }, milliseconds));
  },

  // Returns at the next input event, or after timeoutMs.
  vexlo_canvas_wait_input__deps: ['$VexloCanvas'],
  vexlo_canvas_wait_input: function(timeoutMs) {
    return Asyncify.handleSleep((wakeUp) => {
      const timer = setTimeout(() => VexloCanvas.wakeUp(), timeoutMs);
      VexloCanvas.wake = () => {
        clearTimeout(timer);
        wakeUp();
      };
    });
  },

  // A prompt starts reading a line. The page may show a text field for it
  // (a touch screen has no keys on the canvas): Module.vexloTypeLine(keys)
  // queues keys as the canvas's own would be, character codes, -2 for
  // Backspace and -3 for the Enter that ends the line.
  vexlo_canvas_start_line__deps: ['$VexloCanvas'],
  vexlo_canvas_start_line: function() {
    VexloCanvas.line = [];
    VexloCanvas.lineEnd = 0;
    Module['vexloTypeLine'] = function(keys) {
      if (VexloCanvas.line === null) return;
      for (const key of keys) VexloCanvas.line.push(key);
      VexloCanvas.wakeUp();
    };
    if (Module['onVexloLineStart']) Module['onVexloLineStart']();
  },

  // The next key of the line: a character code, -2 Backspace, -3 Enter (which
  // ends the line), -1 when none is waiting.
  //
  // The Enter waits while the page gets ready for the line's use:
  // Module.vexloLineEnding(done), when the page has it, returns true to hold
  // the Enter until it calls done (the page brings its folder up to date, so
  // a name typed is found as other tabs stored it).
  vexlo_canvas_take_line_key__deps: ['$VexloCanvas'],
  vexlo_canvas_take_line_key: function() {
    const C = VexloCanvas;
    const line = C.line;
    if (line === null || line.length === 0) return -1;
    if (line[0] === -3 && C.lineEnd !== 2) {
      if (C.lineEnd === 0) {
        C.lineEnd = 1;
        const ending = Module['vexloLineEnding'];
        const done = () => {
          if (C.line !== line) return;
          C.lineEnd = 2;
          C.wakeUp();
        };
        if (!ending || !ending(done)) C.lineEnd = 2;
      }
      if (C.lineEnd === 1) return -1;
    }
    const key = line.shift();
    if (key === -3) {
      VexloCanvas.line = null;
      if (Module['onVexloLineEnd']) Module['onVexloLineEnd']();
    }
    return key;
  },

  vexlo_canvas_take_close_request: function() {
    return 0;
  },

  // The oldest file dropped on the canvas: its name copied to pathPtr, its
  // length returned; -1 when none is waiting.
  vexlo_canvas_take_drop__deps: ['$VexloCanvas'],
  vexlo_canvas_take_drop: function(pathPtr, capacity) {
    const queue = Module['vexloDrops'];
    if (!queue || queue.length === 0) return -1;
    const name = queue.shift();
    return stringToUTF8(name, pathPtr, capacity);
  },
});
