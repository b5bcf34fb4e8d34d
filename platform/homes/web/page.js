// The page around the program: the canvas, the keys, the log in the browser's storage,
// the download links and the buttons. Each start of the mixer is a fresh instance of
// the compiled program, as a new start of the desktop program is a new process.
(() => {
  'use strict';
  const WIDTH = 640;
  const HEIGHT = 480;
  const EVENT_KEY = 0x40000000;
  // Storage keys; the bytes of each file are kept as char codes 0..255.
  const PREFIX = 'vgamix/';
  const LOG = 'COLORS.TXT';
  const BACKUP = 'COLORS.BAK';
  // The page's reasons, as files.cpp knows them.
  const STORAGE_FULL = 1;
  const STORAGE_UNAVAILABLE = 2;

  const element = (id) => document.getElementById(id);
  const canvas = element('screen');
  const bar = element('bar');
  const text = element('text');
  const saveButton = element('save');
  const againButton = element('again');
  const message = element('message');
  const links = {[LOG]: element('log'), [BACKUP]: element('backup')};
  const wasmUrl = new URL('vgamix.wasm', document.currentScript.src).href;

  // What tests and benchmarks read: the state, and the times of the last key (as the
  // browser stamped it and when its handler ran) and of frames.
  const status = window.vgamix = {state: 'loading', frames: 0, firstFrame: 0, lastFrame: 0, lastKey: 0, keyHandled: 0};
  const setState = (state) => {
    status.state = state;
    document.documentElement.dataset.vgamix = state;
  };

  // ---- The screen: the largest whole multiple of 640 x 480 in device pixels that fits
  // above the bar, black around it.
  const context = canvas.getContext('2d', {alpha: false});
  const fit = () => {
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(window.innerWidth * ratio / WIDTH,
                                                  (window.innerHeight - bar.offsetHeight) * ratio / HEIGHT)));
    canvas.style.width = WIDTH * scale / ratio + 'px';
    canvas.style.height = HEIGHT * scale / ratio + 'px';
  };
  window.addEventListener('resize', fit);
  fit();

  // The frame lies in the program's memory, which never grows: an image over it is
  // drawn without a copy of our own.
  let image = null;
  const present = (frame) => {
    if (!image || image.data.buffer !== frame.buffer || image.data.byteOffset !== frame.byteOffset)
      image = new ImageData(frame, WIDTH, HEIGHT);
    context.putImageData(image, 0, 0);
    status.lastFrame = performance.now();
    if (status.frames++ === 0)
      status.firstFrame = status.lastFrame;
  };

  // ---- Storage: IndexedDB, one record of bytes per file name. Each write is one
  // transaction with strict durability, done once it is on the disk, so what a commit
  // stored outlives a closed tab or a crashed browser.
  let database = null;
  const openDatabase = () => database || (database = new Promise((resolve, reject) => {
    const request = indexedDB.open('vgamix', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('files');
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  }));
  // Runs `work(files, setResult)` in one transaction; resolves with the result once the
  // transaction is complete.
  const transact = (mode, work) => openDatabase().then((db) => new Promise((resolve, reject) => {
    const transaction = mode === 'readwrite' ? db.transaction('files', mode, {durability: 'strict'})
                                             : db.transaction('files', mode);
    let result;
    work(transaction.objectStore('files'), (value) => { result = value; });
    transaction.oncomplete = () => resolve(result);
    transaction.onabort = () => reject(transaction.error);
  }));
  const reasonOf = (error) => error && error.name === 'QuotaExceededError' ? STORAGE_FULL : STORAGE_UNAVAILABLE;
  // The stored bytes, null when nothing is stored, undefined when they cannot be read.
  const load = (name) => transact('readonly', (files, setResult) => {
    const request = files.get(name);
    request.onsuccess = () => setResult(request.result === undefined ? null : request.result);
  }).catch(() => undefined);
  // A failed write leaves the bytes stored before.
  const store = (name, bytes) => {
    const copy = bytes.slice();
    return transact('readwrite', (files) => files.put(copy, name)).then(() => {
      showLink(name, copy);
      return 0;
    }, reasonOf);
  };
  const remove = (name) => transact('readwrite', (files) => files.delete(name)).then(() => {
    refreshLinks();
    return 0;
  }, reasonOf);

  // ---- Open files: each kept whole, with its write position, until it is closed.
  const openFiles = new Map();
  let nextHandle = 1;
  const keep = (name, bytes) => {
    const handle = nextHandle++;
    openFiles.set(handle, {name, bytes, length: bytes.length, position: 0});
    return handle;
  };
  const openFile = (name) => load(name).then((bytes) => bytes === null ? 0
                                                      : bytes === undefined ? -STORAGE_UNAVAILABLE : keep(name, bytes));
  const createFile = (name) => store(name, new Uint8Array(0)).then((error) => error ? -error : keep(name, new Uint8Array(0)));
  const readFile = (handle, offset, count) => {
    const file = openFiles.get(handle);
    return file.bytes.subarray(Math.min(offset, file.length), Math.min(offset + count, file.length));
  };
  const writeFile = (handle, bytes) => {
    const file = openFiles.get(handle);
    const end = file.position + bytes.length;
    if (end > file.bytes.length) {
      const grown = new Uint8Array(Math.max(end, 2 * file.bytes.length));
      grown.set(file.bytes.subarray(0, file.length));
      file.bytes = grown;
    }
    file.bytes.set(bytes, file.position);
    file.position = end;
    file.length = Math.max(file.length, end);
  };
  const syncFile = (handle) => {
    const file = openFiles.get(handle);
    return store(file.name, file.bytes.subarray(0, file.length));
  };
  const fileSize = (handle) => openFiles.get(handle).length;
  const truncateFile = (handle, size) => {
    const file = openFiles.get(handle);
    file.length = Math.min(file.length, size);
    file.position = size;
  };
  const closeFile = (handle) => openFiles.delete(handle);

  // ---- Download links: each holds the stored bytes as they are now.
  const linkUrls = {};
  const showLink = (name, bytes) => {
    if (!links[name])
      return; // the start's journal, never downloaded
    if (linkUrls[name])
      URL.revokeObjectURL(linkUrls[name]);
    linkUrls[name] = bytes ? URL.createObjectURL(new Blob([bytes], {type: 'text/plain'})) : '';
    links[name].href = linkUrls[name] || '#';
    links[name].hidden = !bytes && name === BACKUP;
  };
  const refreshLinks = () => Promise.all([LOG, BACKUP].map((name) => load(name).then((bytes) => showLink(name, bytes))));
  refreshLinks();

  // ---- The claim on the log: one lock per name for as long as the run lasts. Two
  // tabs of the page share one storage, like two copies in one folder.
  let release = null;
  const claim = (name) => {
    if (!navigator.locks)
      return Promise.resolve(0); // no locks outside secure contexts: nothing to hold
    return new Promise((resolve) => {
      navigator.locks.request('vgamix ' + name, {ifAvailable: true}, (lock) => {
        if (!lock) {
          resolve(1);
          return undefined;
        }
        resolve(0);
        return new Promise((done) => { release = done; });
      });
    });
  };
  const releaseClaim = () => {
    if (release)
      release();
    release = null;
  };

  // ---- Keys. The program names its keys (defineKey); the page queues them with the
  // modifiers held, and typed text as code points. Waiting is on a promise that the
  // next event resolves.
  const keys = new Map();
  let queue = [];
  let waiter = null;
  const push = (event) => {
    if (waiter) {
      const wake = waiter;
      waiter = null;
      wake(event);
    } else {
      queue.push(event);
    }
  };
  const takeEvent = () => queue.length ? queue.shift() : -1;
  const waitForEvent = () => new Promise((resolve) => { waiter = resolve; });

  document.addEventListener('keydown', (event) => {
    if (document.activeElement !== text)
      text.focus();
    if (event.metaKey || event.isComposing)
      return; // the system's and the input method's
    if (status.state === 'ended') {
      if (!event.repeat && !event.ctrlKey && !event.altKey && !['Shift', 'Control', 'Alt', 'AltGraph', 'Meta'].includes(event.key)) {
        event.preventDefault();
        start();
      }
      return;
    }
    const key = keys.get(event.key);
    if (!key || status.state !== 'running')
      return;
    const modifiers = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0);
    if (key.prevent & 1 << modifiers)
      event.preventDefault();
    status.lastKey = event.timeStamp;
    status.keyHandled = performance.now();
    push(EVENT_KEY | modifiers << 12 | key.number);
  });
  // Text arrives whole through the field: accents, dead keys, an input method, a paste.
  const takeText = () => {
    const typed = text.value;
    text.value = '';
    if (status.state !== 'running')
      return;
    for (const character of typed)
      push(character.codePointAt(0));
  };
  text.addEventListener('input', (event) => {
    if (!event.isComposing)
      takeText();
  });
  text.addEventListener('compositionend', takeText);
  // Clicks anywhere leave the keys with the field.
  document.addEventListener('mousedown', (event) => {
    if (event.target !== links[LOG] && event.target !== links[BACKUP])
      event.preventDefault();
    text.focus();
  });
  saveButton.addEventListener('click', () => {
    const insert = keys.get('Insert');
    if (insert && status.state === 'running')
      push(EVENT_KEY | insert.number);
    text.focus();
  });
  againButton.addEventListener('click', () => start());

  // ---- Runs.
  const ended = () => {
    releaseClaim();
    setState('ended');
    saveButton.hidden = true;
    againButton.hidden = false;
    message.textContent = 'vgamix has ended. Press a key or Start again to mix anew.';
  };
  const failed = (text) => {
    releaseClaim();
    setState('failed');
    saveButton.disabled = true;
    message.textContent = text;
  };

  let compiled = null;
  const instantiateWasm = (imports, done) => {
    if (!compiled)
      compiled = WebAssembly.compileStreaming(fetch(wasmUrl))
        .catch(() => fetch(wasmUrl).then((response) => response.arrayBuffer()).then(WebAssembly.compile));
    compiled.then((module) => WebAssembly.instantiate(module, imports))
      .then((instance) => done(instance))
      .catch((error) => failed('vgamix: cannot start: ' + error));
    return {};
  };

  const start = () => {
    queue = [];
    waiter = null;
    keys.clear();
    setState('running');
    saveButton.hidden = false;
    saveButton.disabled = false;
    againButton.hidden = true;
    message.textContent = '';
    text.focus();
    const page = {
      defineKey: (key, number, prevent) => keys.set(key, {number, prevent}),
      takeEvent, waitForEvent, present, ended, failed, claim, load,
      openFile, createFile, readFile, writeFile, syncFile, fileSize, truncateFile, closeFile, removeFile: remove,
    };
    createVgamix({page, instantiateWasm});
  };
  start();
})();
