// The page around the program: the canvas, the keys, the log in the browser's storage,
// the download links and the buttons. Each start of the mixer is a fresh instance of
// the compiled program, as a new start of the desktop program is a new process.
(() => {
  'use strict';
  const WIDTH = 640;
  const HEIGHT = 480;
  const LOG = 'COLORS.TXT';
  const BACKUP = 'COLORS.BAK';
  // The page's reasons, as files.cpp knows them.
  const IN_USE = 1;
  const STORAGE_FULL = 2;
  const STORAGE_FAILED = 3;
  const NO_SUCH_FILE = 5;
  const NOT_THERE = -1;

  const element = (id) => document.getElementById(id);
  const canvas = element('screen');
  const app = element('app');
  const text = element('text');
  const againButton = element('again');
  const message = element('message');
  const links = {[LOG]: element('log'), [BACKUP]: element('backup')};
  const wasmUrl = new URL('vgamix.wasm', document.currentScript.src).href;

  // What tests and benchmarks read: the state, and the times of the last key (as the
  // browser stamped it and when its handler ran), of frames, of the last append stored
  // and of the moment the program last went back to waiting for keys.
  // The layout's script (layout.js) began the object.
  const status = window.vgamix = Object.assign(window.vgamix || {}, {state: 'loading', script: performance.now(), compiled: 0, frames: 0, appends: 0, waiting: false, firstFrame: 0, lastFrame: 0, lastKey: 0, keyHandled: 0, storedAt: 0, waitingSince: 0});
  const setState = (state) => {
    status.state = state;
    document.documentElement.dataset.vgamix = state;
  };

  const context = canvas.getContext('2d', {alpha: false});
  // The layout, from the page's first script (layout.js).
  const {fit, showMore, showTypingLine} = window.vgamixLayout;
  // A canvas whose GPU context is lost (a driver reset, a crash of the GPU process)
  // comes back cleared: the program presents it whole again. (A run that has ended
  // shows black, as a cleared canvas does.)
  canvas.addEventListener('contextrestored', () => {
    if (status.state === 'running' && events)
      push(events.pictureLost);
  });

  // The frame lies in the program's memory, which never grows: an image over it is
  // drawn without a copy of our own. Only its changed parts are put: `areas` holds
  // x, y, width and height of each.
  let image = null;
  const present = (frame, areas) => {
    if (!image || image.data.buffer !== frame.buffer || image.data.byteOffset !== frame.byteOffset)
      image = new ImageData(frame, WIDTH, HEIGHT);
    for (let i = 0; i < areas.length; i += 4)
      context.putImageData(image, 0, 0, areas[i], areas[i + 1], areas[i + 2], areas[i + 3]);
    status.lastFrame = performance.now();
    if (status.frames++ === 0)
      status.firstFrame = status.lastFrame;
  };

  // ---- Storage: IndexedDB. A file is a number under a name ('names'), its length
  // ('files', with the number of its chunks and a version that each change of the file
  // counts up) and its chunks ('chunks', keyed [number, index]); a save appends one chunk
  // in one transaction with strict durability, done once it is on the disk, so what a
  // commit stored outlives a closed tab or a crashed browser, and a save costs its
  // record, not the log. A rename moves only the name: what another page still appends
  // to the file it opened stays in that file, whatever name it has by then.
  let database = null;
  let failure = '';
  const failedWith = (error) => {
    failure = error && error.message ? `${error.message} (${error.name})` : String(error || 'unknown error');
    return error && error.name === 'QuotaExceededError' ? STORAGE_FULL : STORAGE_FAILED;
  };
  // Opened by the page's first script (storage.js); once it is open, a transaction
  // begins in the call that asks for it, not a turn of the event loop later.
  let opened = null;
  const openDatabase = () => database || (database = window.vgamixStorage.database.then((db) => {
    opened = db;
    return db;
  }));
  // Runs `work(stores, setResult)` in one transaction over the stores `scope` names;
  // resolves with the result once the transaction is complete, rejects if it aborts.
  const begin = (db, mode, scope, work, resolve, reject) => {
    const transaction = mode === 'readwrite' ? db.transaction(scope, mode, {durability: 'strict'})
                                             : db.transaction(scope, mode);
    const stores = {};
    for (const name of scope)
      stores[name] = transaction.objectStore(name);
    let result;
    work(stores, (value) => { result = value; }, transaction);
    transaction.oncomplete = () => resolve(result);
    transaction.onabort = () => reject(transaction.error || new Error('the transaction was aborted'));
  };
  const transact = (mode, scope, work) => opened
    ? new Promise((resolve, reject) => begin(opened, mode, scope, work, resolve, reject))
    : openDatabase().then((db) => new Promise((resolve, reject) => begin(db, mode, scope, work, resolve, reject)));
  const chunksOf = (id) => IDBKeyRange.bound([id, 0], [id, Infinity]);
  // ---- Housekeeping: the storage's own work (removed files swept, a log's chunks
  // packed) waits for QUIET ms without a key, so that a save never waits behind it; a
  // key that comes while it runs aborts its transaction, which then changes nothing, and
  // it is done at the next quiet moment. No timer is left once it is done.
  const QUIET = 1000;
  const chores = new Map(); // by name: work(running), which sets running.transaction
  let choreTimer = 0;
  let choreRunning = null;
  // A key restarts the wait by its time alone: the timer, once set, looks at the clock
  // when it fires and waits out what is left.
  let quietSince = 0;
  const armChores = () => {
    if (!choreTimer && chores.size && !choreRunning)
      choreTimer = setTimeout(runChore, QUIET);
  };
  const quietAgain = () => {
    quietSince = performance.now();
    armChores();
  };
  const choreSoon = (name, work) => {
    chores.set(name, work);
    quietAgain();
  };
  const runChore = () => {
    choreTimer = 0;
    if (choreRunning || !chores.size)
      return;
    const left = quietSince + QUIET - performance.now();
    if (left > 0) {
      choreTimer = setTimeout(runChore, left);
      return;
    }
    const [name, work] = chores.entries().next().value;
    chores.delete(name);
    const running = {transaction: null, aborted: false};
    choreRunning = running;
    work(running).catch(() => {
      if (running.aborted && !chores.has(name))
        chores.set(name, work);
    }).then(() => {
      choreRunning = null;
      if (running.aborted)
        armChores();
      else if (chores.size && !choreTimer)
        choreTimer = setTimeout(runChore);
    });
  };
  const keyCame = () => {
    const running = choreRunning;
    if (running && running.transaction && !running.aborted) {
      running.aborted = true;
      try {
        running.transaction.abort();
      } catch (error) { // done already
      }
    }
    quietAgain();
  };
  // Removes a file: it is marked removed at once, and its chunks (a long log has one a
  // save) are deleted after, while the mixer waits for keys; a page that ends first
  // leaves them to the next page's sweep.
  const removeFile = (stores, id) => {
    stores.files.put({length: 0, chunks: 0, removed: true}, id);
    choreSoon('sweep', sweep);
  };
  const live = (file) => file && !file.removed ? file : undefined;
  const sweep = (running) => transact('readwrite', ['files', 'chunks'], ({files, chunks}, setResult, transaction) => {
    running.transaction = transaction;
    files.openCursor().onsuccess = (event) => {
      const cursor = event.target.result;
      if (!cursor)
        return;
      if (cursor.value.removed) {
        chunks.delete(chunksOf(cursor.key));
        cursor.delete();
      }
      cursor.continue();
    };
  });
  // A log that grows a save at a time holds a chunk a save, and each chunk costs a
  // read its own time: a long log would be slow to read back at the next start. Once
  // the saves pause, the small chunks at the file's end are packed into chunks of up to
  // PACKED_SIZE bytes, in one transaction that changes no byte of the file. Chromium
  // keeps a value of 64 KiB or more as a file of its own, read back many times faster
  // than as many bytes in smaller values: a packed chunk is more than half this size.
  const PACKED_SIZE = 1 << 18;
  const PACK_WINDOW = 1024; // chunks looked at, from the end
  const packSoon = (id) => choreSoon(`pack ${id}`, (running) => pack(id, running));
  const pack = (id, running) => transact('readwrite', ['files', 'chunks'], ({files, chunks}, setResult, transaction) => {
    running.transaction = transaction;
    files.get(id).onsuccess = (event) => {
      const file = live(event.target.result);
      if (!file || file.chunks < 2)
        return;
      const from = Math.max(0, file.chunks - PACK_WINDOW);
      chunks.getAll(IDBKeyRange.bound([id, from], [id, Infinity])).onsuccess = (found) => {
        const parts = found.target.result;
        if (parts.length !== file.chunks - from)
          return; // not the file its record describes: left alone
        // The chunks at the end of at most half the packed size; those packed before are
        // larger, so each byte is packed about once.
        let first = parts.length;
        while (first > 0 && parts[first - 1].length <= PACKED_SIZE / 2)
          --first;
        if (parts.length - first < 2)
          return;
        const packs = [];
        for (let at = first; at < parts.length;) {
          let end = at;
          let length = 0;
          while (end < parts.length && (end === at || length + parts[end].length <= PACKED_SIZE))
            length += parts[end++].length;
          const bytes = new Uint8Array(length);
          parts.slice(at, end).reduce((offset, part) => (bytes.set(part, offset), offset + part.length), 0);
          packs.push(bytes);
          at = end;
        }
        packs.forEach((bytes, index) => chunks.put(bytes, [id, from + first + index]));
        chunks.delete(IDBKeyRange.bound([id, from + first + packs.length], [id, Infinity]));
        files.put({...file, chunks: from + first + packs.length, version: (file.version || 0) + 1}, id);
        setResult({...file, packedChunks: from + first + packs.length});
      };
    };
  }).then((packed) => {
    if (packed) {
      // The same bytes: what this page knows of the file's end holds on.
      const known = tails.get(id);
      forgetReads(id);
      if (known && known.length === packed.length && known.version === (packed.version || 0))
        tails.set(id, {...known, chunks: packed.packedChunks, version: known.version + 1});
      if (lastRead.id === id)
        lastRead = {id: 0, length: -1, chunks: 0, index: 0, start: 0};
    }
  });

  // The bytes of the file this page writes, as it goes, for its download; other files
  // are read when they are downloaded (another page may write them).
  let writing = {id: 0, chunks: []};
  const bytesOf = (id) => id === writing.id ? Promise.resolve(writing.chunks)
    : transact('readonly', ['chunks'], ({chunks}, setResult) => {
      chunks.getAll(chunksOf(id)).onsuccess = (event) => setResult(event.target.result);
    });
  const namesNow = {};
  const lookUp = (name) => transact('readonly', ['names'], ({names}, setResult) => {
    names.get(name).onsuccess = (event) => setResult(event.target.result);
  });

  // The copies of files read whole stay but that of a file removed here (a file under a
  // number changes only by this page's appends and cuts, which drop its copy too).
  const create = (name) => transact('readwrite', ['names', 'files', 'chunks'], ({names, files, chunks}, setResult) => {
    names.get(name).onsuccess = (event) => {
      const old = event.target.result;
      if (old !== undefined)
        removeFile({files, chunks}, old);
      files.add({length: 0, chunks: 0}).onsuccess = (added) => {
        names.put(added.target.result, name);
        setResult({id: added.target.result, old});
      };
    };
  }).then(({id, old}) => {
    forgetReads(old);
    writing = {id, chunks: []};
    namesNow[name] = id;
    showLinks();
    return id;
  }, (error) => -failedWith(error));
  // What the program wrote to a file since its last sync, kept here until the sync
  // stores it all as one chunk in one transaction: a start that adds a long log to the
  // backup makes one durable transaction, not one for every few kilobytes.
  const staged = new Map();
  const stage = (id, bytes) => {
    const file = staged.get(id) || {parts: [], length: 0};
    file.parts.push(bytes);
    file.length += bytes.length;
    staged.set(id, file);
  };
  const stagedLength = (id) => staged.has(id) ? staged.get(id).length : 0;
  const cutStaged = (id, length) => {
    const file = staged.get(id);
    if (!file || file.length <= length)
      return;
    const kept = [];
    let at = 0;
    for (const part of file.parts) {
      if (at === length)
        break;
      kept.push(part.length <= length - at ? part : part.subarray(0, length - at));
      at += kept[kept.length - 1].length;
    }
    staged.set(id, {parts: kept, length});
  };
  const CHANGED = 6;
  // The last bytes this page appended to each file, with the file's length and version
  // after them: the append's own transaction found the file as this page left it, so
  // a read of them just after (a commit looks at the byte before its record) needs no
  // transaction of its own. Served only until the program waits for keys again.
  const TAIL_SIZE = 4096;
  const tails = new Map();
  const keepTail = (id, known, {length, chunks, version}, bytes) => {
    let kept = bytes;
    if (known && known.length === length && known.version === version && bytes.length < TAIL_SIZE) {
      const from = Math.max(0, known.bytes.length + bytes.length - TAIL_SIZE);
      kept = new Uint8Array(known.bytes.length - from + bytes.length);
      kept.set(known.bytes.subarray(from));
      kept.set(bytes, known.bytes.length - from);
    } else if (bytes.length > TAIL_SIZE) {
      kept = bytes.slice(bytes.length - TAIL_SIZE);
    }
    tails.set(id, {length: length + bytes.length, chunks: chunks + 1, version: version + 1, bytes: kept, fresh: true});
  };
  const tailRead = (id, offset, count) => {
    const known = tails.get(id);
    const first = known ? known.length - known.bytes.length : 0;
    if (!known || !known.fresh || offset < first || offset > known.length)
      return null;
    return known.bytes.slice(offset - first, Math.min(known.length, offset + count) - first);
  };
  // Stores what is staged for the file, in one transaction that also makes sure the file
  // is still under `name` and holds the `expected` bytes this page knows of (-1: not
  // known), so nothing lands in another page's file or after its bytes. Resolves with
  // the file's new length, NOT_THERE when the name has another file or none, or a
  // negated reason; a failed append leaves the file as it was and the bytes staged.
  const append = (id, name, expected) => {
    const file = staged.get(id);
    const bytes = new Uint8Array(file ? file.length : 0);
    if (file)
      file.parts.reduce((at, part) => (bytes.set(part, at), at + part.length), 0);
    let before = null;
    let refused = null;
    const known = tails.get(id);
    // Where this page left the file, the bytes go in at once, behind the checks (a
    // transaction's requests run in turn): a check that fails aborts it, and nothing of
    // it is stored. The transaction waits for one round, not two.
    const ahead = known && (expected < 0 || expected === known.length) ? known : null;
    return transact('readwrite', ['names', 'files', 'chunks'], ({names, files, chunks}, setResult, transaction) => {
      const named = names.get(name);
      const found = files.get(id);
      if (ahead) {
        chunks.put(bytes, [id, ahead.chunks]);
        files.put({length: ahead.length + bytes.length, chunks: ahead.chunks + 1, version: ahead.version + 1}, id);
      }
      const refuse = (reason) => {
        setResult(reason);
        if (ahead) {
          refused = reason;
          transaction.abort();
        }
      };
      found.onsuccess = (event) => {
        if (named.result !== id) {
          refuse(NOT_THERE);
          return;
        }
        const stored = live(event.target.result);
        if (!stored) {
          refuse(-NO_SUCH_FILE);
          return;
        }
        const version = stored.version || 0;
        // Cut and grown again to the same length, the file shows another version.
        if ((expected >= 0 && stored.length !== expected) ||
            (known && known.length === stored.length && known.version !== version) ||
            (ahead && (stored.length !== ahead.length || stored.chunks !== ahead.chunks))) {
          refuse(-CHANGED);
          return;
        }
        if (!ahead) {
          chunks.put(bytes, [id, stored.chunks]);
          files.put({length: stored.length + bytes.length, chunks: stored.chunks + 1, version: version + 1}, id);
        }
        before = {length: stored.length, chunks: stored.chunks, version};
        setResult(stored.length + bytes.length);
        // The checks hold: on to the disk now, not after the puts' answers come back.
        if (transaction.commit)
          transaction.commit();
      };
    }).then((result) => {
      if (result >= 0) {
        staged.delete(id);
        if (id === writing.id)
          writing.chunks.push(bytes);
        const known = tails.get(id);
        forgetReads(id);
        keepTail(id, known, before, bytes);
        ++status.appends;
        status.storedAt = performance.now();
        packSoon(id);
      }
      return result;
    }, (error) => refused !== null ? refused : -failedWith(error));
  };
  const storedLength = (name, id) => transact('readonly', ['names', 'files'], ({names, files}, setResult) => {
    names.get(name).onsuccess = (event) => {
      if (event.target.result !== id) {
        setResult(NOT_THERE);
        return;
      }
      files.get(id).onsuccess = (found) => setResult(live(found.target.result) ? found.target.result.length : NOT_THERE);
    };
  }).catch((error) => -failedWith(error));
  const truncate = (id, size) => transact('readwrite', ['files', 'chunks'], ({files, chunks}, setResult) => {
    files.get(id).onsuccess = (event) => {
      const file = live(event.target.result);
      if (!file) {
        setResult(NO_SUCH_FILE);
        return;
      }
      chunks.getAll(chunksOf(id)).onsuccess = (found) => {
        const kept = [];
        let length = 0;
        for (const part of found.target.result) {
          if (length === size)
            break;
          kept.push(part.length <= size - length ? part : part.slice(0, size - length));
          length += kept[kept.length - 1].length;
        }
        if (kept.length)
          chunks.put(kept[kept.length - 1], [id, kept.length - 1]);
        chunks.delete(IDBKeyRange.bound([id, kept.length], [id, Infinity]));
        files.put({length, chunks: kept.length, version: (file.version || 0) + 1}, id);
        lastRead = {id: 0, length: -1, chunks: 0, index: 0, start: 0};
        forgetReads(id);
        if (id === writing.id)
          writing.chunks = kept;
        setResult(0);
      };
    };
  }).catch(failedWith);
  // The number of the file under the name, NOT_THERE when there is none.
  const openName = (name) => lookUp(name).then((id) => id === undefined ? NOT_THERE : id, (error) => -failedWith(error));
  const lengthOf = (id) => transact('readonly', ['files'], ({files}, setResult) => {
    files.get(id).onsuccess = (event) => setResult(live(event.target.result));
  }).then((file) => takeEarlyLog(id, file).then(() => file ? file.length : -NO_SUCH_FILE),
          (error) => -failedWith(error));
  // Up to `count` bytes from `offset` on. The chunks are walked from the nearer end, so
  // reading a long file's first line or last record costs a chunk or two, not the file;
  // a read that goes on from where the last one ended starts at its chunk, so reading a
  // file through costs each chunk once.
  let lastRead = {id: 0, length: -1, chunks: 0, index: 0, start: 0};
  const walkRead = (id, offset, count) => transact('readonly', ['files', 'chunks'], ({files, chunks}, setResult) => {
    files.get(id).onsuccess = (event) => {
      const file = live(event.target.result);
      if (!file) {
        setResult(-NO_SUCH_FILE);
        return;
      }
      const end = Math.min(file.length, offset + count);
      const bytes = new Uint8Array(Math.max(0, end - offset));
      if (!bytes.length) {
        setResult(bytes);
        return;
      }
      // A file packed since (by this page or another) has the same length in fewer chunks.
      const goesOn = lastRead.id === id && lastRead.length === file.length && lastRead.chunks === file.chunks &&
                     offset >= lastRead.start;
      const fromEnd = !goesOn && offset > file.length - end;
      // Visits chunk `index`, which starts at `start`, or ends at `start` from the end.
      const visit = (index, start) => {
        chunks.get([id, index]).onsuccess = (found) => {
          const part = found.target.result;
          if (!part) {
            setResult(bytes);
            return;
          }
          const first = fromEnd ? file.length - start - part.length : start;
          const from = Math.max(offset, first);
          const to = Math.min(end, first + part.length);
          if (from < to)
            bytes.set(part.subarray(from - first, to - first), from - offset);
          const done = fromEnd ? first <= offset : first + part.length >= end;
          if (done) {
            if (!fromEnd)
              lastRead = {id, length: file.length, chunks: file.chunks, index, start: first};
            setResult(bytes);
          } else {
            visit(fromEnd ? index - 1 : index + 1, start + part.length);
          }
        };
      };
      if (goesOn)
        visit(lastRead.index, lastRead.start);
      else
        visit(fromEnd ? file.chunks - 1 : 0, 0);
    };
  }).catch((error) => -failedWith(error));
  // A file read more than once (the start reads the log through, record by record) is
  // read whole, once, and its reads served from memory: a transaction a read would cost
  // more than the reading. What this page changes in a file drops its copy.
  const wholeFiles = new Map();
  const readsOf = new Map();
  const forgetReads = (id) => {
    wholeFiles.delete(id);
    wholeNow.delete(id);
    readsOf.delete(id);
    earlyLogs.delete(id);
    tails.delete(id);
  };
  // The log as the page's first script read it, before this page held the claim: its
  // reads are served from that copy once the file's length is asked (as a start asks
  // before it reads) and the file found unchanged since; else it goes.
  const earlyLogs = new Map();
  const earlyLog = window.vgamixStorage.log.then((found) => {
    if (found)
      earlyLogs.set(found.id, {record: found.record, file: wholeOf(found.parts)});
  });
  const takeEarlyLog = (id, stored) => earlyLog.then(() => {
    const early = earlyLogs.get(id);
    earlyLogs.delete(id);
    if (early && stored && (stored.version || 0) === (early.record.version || 0) &&
        stored.length === early.record.length && stored.chunks === early.record.chunks && !wholeFiles.has(id)) {
      wholeFiles.set(id, Promise.resolve(early.file));
      wholeNow.set(id, early.file);
    }
  });
  // The files read whole, once they are here: their reads need not wait.
  const wholeNow = new Map();
  const readNow = (id, offset, count) => wholeNow.has(id) ? sliceOf(wholeNow.get(id), offset, count)
                                                          : tailRead(id, offset, count);
  const readWhole = (id) => transact('readonly', ['files', 'chunks'], ({files, chunks}, setResult) => {
    files.get(id).onsuccess = (event) => {
      if (!live(event.target.result)) {
        setResult(null);
        return;
      }
      chunks.getAll(chunksOf(id)).onsuccess = (found) => setResult(wholeOf(found.target.result));
    };
  });
  const wholeOf = (parts) => {
    const starts = [];
    let length = 0;
    for (const part of parts) {
      starts.push(length);
      length += part.length;
    }
    return {parts, starts, length};
  };
  const sliceOf = (file, offset, count) => {
    if (!file)
      return -NO_SUCH_FILE;
    const end = Math.min(file.length, offset + count);
    const bytes = new Uint8Array(Math.max(0, end - offset));
    let low = 0;
    let high = file.starts.length - 1;
    while (low < high) { // the last chunk that starts at or before `offset`
      const middle = (low + high + 1) >> 1;
      if (file.starts[middle] <= offset)
        low = middle;
      else
        high = middle - 1;
    }
    for (let index = low; index < file.parts.length && file.starts[index] < end; ++index) {
      const first = file.starts[index];
      const part = file.parts[index];
      const from = Math.max(offset, first);
      const to = Math.min(end, first + part.length);
      if (from < to)
        bytes.set(part.subarray(from - first, to - first), from - offset);
    }
    return bytes;
  };
  const readAt = (id, offset, count) => {
    if (!wholeFiles.has(id)) {
      readsOf.set(id, (readsOf.get(id) || 0) + 1);
      if (readsOf.get(id) < 2)
        return walkRead(id, offset, count);
      const whole = readWhole(id);
      wholeFiles.set(id, whole);
      whole.then((file) => {
        if (wholeFiles.get(id) === whole)
          wholeNow.set(id, file);
      }, () => {});
    }
    return wholeFiles.get(id).then((file) => sliceOf(file, offset, count), (error) => {
      forgetReads(id);
      return -failedWith(error);
    });
  };
  const remove = (name) => transact('readwrite', ['names', 'files', 'chunks'], ({names, files, chunks}, setResult) => {
    names.get(name).onsuccess = (event) => {
      if (event.target.result === undefined)
        return;
      removeFile({files, chunks}, event.target.result);
      names.delete(name);
      setResult(event.target.result);
    };
  }).then((old) => {
    forgetReads(old);
    refreshLinks();
    return 0;
  }, failedWith);

  // ---- Download links: what the file under the name holds when it is followed.
  const linkUrls = {};
  const showLinks = () => {
    for (const name of [LOG, BACKUP]) {
      links[name].hidden = namesNow[name] === undefined && name === BACKUP;
      if (namesNow[name] === undefined)
        links[name].setAttribute('href', '#');
      else if (links[name].getAttribute('href') === '#')
        links[name].setAttribute('href', name);
    }
  };
  const refreshLinks = () => Promise.all([LOG, BACKUP].map((name) => lookUp(name).then((id) => {
    namesNow[name] = id;
  }))).then(showLinks, () => {});
  for (const name of [LOG, BACKUP]) {
    const link = links[name];
    let ready = false;
    link.addEventListener('click', (event) => {
      const id = namesNow[name];
      if (id === undefined) {
        event.preventDefault();
        return;
      }
      if (ready) {
        ready = false;
        return; // the bytes were put in place just now
      }
      // The bytes come from the storage: the link is followed again once they are here.
      event.preventDefault();
      bytesOf(id).then((list) => {
        if (linkUrls[name])
          URL.revokeObjectURL(linkUrls[name]);
        linkUrls[name] = URL.createObjectURL(new Blob(list, {type: 'text/plain'}));
        link.href = linkUrls[name];
        ready = true;
        link.click();
        link.setAttribute('href', name);
      });
    });
  }
  refreshLinks();

  // ---- Saved colours in other formats: the program converts what the stored logs hold
  // (COLORS.BAK, then COLORS.TXT) when a format's link is followed, and the link is
  // followed again with the converted bytes.
  const exportsBar = element('exports');
  let converter = null; // the program's latest instance
  const conversion = {logs: {}, input: null, position: 0, output: [], problem: ''};
  const storedBytes = (name) => namesNow[name] === undefined ? Promise.resolve(null)
    : bytesOf(namesNow[name]).then((list) => {
      const whole = new Uint8Array(list.reduce((length, part) => length + part.length, 0));
      list.reduce((at, part) => (whole.set(part, at), at + part.length), 0);
      return whole;
    });
  // One link downloads the format chosen; the program names the formats.
  const formatChoice = element('format');
  const exportLink = element('export');
  const fileNames = [];
  const offerFormat = (index, title, fileName) => {
    const option = document.createElement('option');
    option.value = String(index);
    option.textContent = title;
    option.dataset.file = fileName;
    formatChoice.append(option);
    fileNames[index] = fileName;
    exportLink.download = fileNames[formatChoice.value];
    exportsBar.hidden = false;
  };
  formatChoice.addEventListener('change', () => { exportLink.download = fileNames[formatChoice.value]; });
  let exportUrl = '';
  exportLink.addEventListener('click', (event) => {
    event.preventDefault();
    const index = Number(formatChoice.value);
    Promise.all([BACKUP, LOG].map(storedBytes)).then(([backup, log]) => {
      conversion.logs = {[BACKUP]: backup, [LOG]: log};
      conversion.output = [];
      if (!converter || converter._exportSavedColoursAs(index) !== 0) {
        message.textContent = conversion.problem;
        return;
      }
      if (message.textContent === conversion.problem)
        message.textContent = ''; // an earlier export's problem, gone
      if (exportUrl)
        URL.revokeObjectURL(exportUrl);
      exportUrl = URL.createObjectURL(new Blob(conversion.output, {type: 'application/octet-stream'}));
      // A link of its own for each download, followed at once.
      const download = document.createElement('a');
      download.href = exportUrl;
      download.download = fileNames[index];
      download.click();
    }, () => {});
  });
  // The copy buttons: the C++ finds the last saved colour and hands its text over.
  const copiesBar = element('copies');
  for (const button of copiesBar.querySelectorAll('button')) {
    button.addEventListener('click', () => {
      Promise.all([BACKUP, LOG].map(storedBytes)).then(([backup, log]) => {
        conversion.logs = {[BACKUP]: backup, [LOG]: log};
        conversion.copied = null;
        if (!converter || converter._copySavedColourAs(Number(button.dataset.copy)) !== 0) {
          message.textContent = conversion.problem;
          return undefined;
        }
        const text = conversion.copied;
        return navigator.clipboard.writeText(text).then(() => {
          message.textContent = 'Copied ' + text;
        }, (error) => {
          message.textContent = 'vgamix: cannot copy to the clipboard: ' + (error && error.message || error);
        });
      }, () => {});
    });
  }
  const exportCalls = {
    offer: offerFormat,
    copy: (text) => { conversion.copied = text; },
    open: (name) => {
      conversion.input = conversion.logs[name];
      conversion.position = 0;
      return Boolean(conversion.input);
    },
    read: (capacity) => {
      const part = conversion.input.subarray(conversion.position, conversion.position + capacity);
      conversion.position += part.length;
      return part;
    },
    write: (bytes) => conversion.output.push(bytes),
    failed: (text) => { conversion.problem = text; },
  };
  const programStarted = (instance) => {
    if (!converter) {
      instance._offerExportFormats();
      copiesBar.hidden = false;
      fit();
    }
    converter = instance;
  };

  // ---- Bring in a palette: the files chosen or dropped on the page are imported by the
  // program's own import, in an instance of their own, as `vgamix import` is a process of
  // its own. It claims the log as a start does: the mixer of this page while it runs (and
  // that of another tab) holds it, and the import is refused as a second copy is.
  const brought = element('brought');
  const paletteInput = element('palettes');
  let importing = false;
  const REFUSED_HINT = 'The mixer on this page holds the log while it runs: press End, then bring the palette in.';
  const bringIn = (fileList) => {
    const files = [...(fileList || [])];
    if (!files.length || importing)
      return;
    importing = true;
    brought.hidden = false;
    brought.textContent = 'Bringing in ' + files.map((file) => file.name).join(', ') + '\u2026';
    fit();
    Promise.all(files.map((file) => file.arrayBuffer().then((bytes) => ({name: file.name, bytes: new Uint8Array(bytes)}))))
      .then((importFiles) => {
        const run = {input: null, position: 0, text: ''};
        // What the import claims is its own to give back, never the running mixer's.
        const heldBefore = release;
        let refusedHere = false;
        const importPage = {
          importFiles,
          importOpen: (name) => {
            const file = importFiles.find((each) => each.name === name);
            run.input = file ? file.bytes : null;
            run.position = 0;
            return Boolean(file);
          },
          importRead: (capacity) => {
            const part = run.input.subarray(run.position, run.position + capacity);
            run.position += part.length;
            return part;
          },
          importWrite: (text) => { run.text += text; },
          importDone: (code) => {
            brought.textContent = code === 0 ? 'Brought in from ' + files.map((file) => file.name).join(', ') +
              (run.text ? ':\n' : ': no colours.') : '';
            // Each colour's line after two squares: the colour as the file has it, and
            // the nearest the VGA shows ((level x 255 + 31) / 63 a channel).
            for (const line of run.text.split(/(?<=\n)/)) {
              const shown = /^(#[0-9a-f]{6})  BLUE +(\d+)  GREEN +(\d+)  RED +(\d+)/.exec(line);
              if (code === 0 && shown) {
                const eight = (level) => Math.floor((Number(level) * 255 + 31) / 63);
                for (const colour of [shown[1], `rgb(${eight(shown[4])}, ${eight(shown[3])}, ${eight(shown[2])})`]) {
                  const swatch = document.createElement('span');
                  swatch.className = 'swatch';
                  swatch.style.background = colour;
                  brought.append(swatch);
                }
              }
              brought.append(line);
            }
            if (code !== 0 && refusedHere)
              brought.append(REFUSED_HINT);
            status.imports = (status.imports || 0) + 1;
            status.importStatus = code;
            if (status.state !== 'running' && (release !== heldBefore || leased))
              releaseClaim();
            importing = false;
            refreshLinks();
            fit();
          },
          // The page's own mixer holds the log while it runs, whatever the storage's
          // claim can tell of one page.
          claim: (name) => {
            refusedHere = status.state === 'running';
            return refusedHere ? Promise.resolve(IN_USE) : claim(name);
          },
          create, stage, stagedLength, cutStaged, append, storedLength, truncate, openName, lengthOf, readAt, readNow,
          remove, failureReason: () => failure,
          present: () => {}, speak: () => {}, ended: () => {}, failed: () => {},
        };
        createVgamix({page: importPage, instantiateWasm}).catch(() => { importing = false; });
      }, (error) => {
        brought.textContent = 'vgamix: cannot read the files: ' + error;
        importing = false;
      });
  };
  paletteInput.addEventListener('change', () => {
    bringIn(paletteInput.files);
    paletteInput.value = '';
  });
  const carriesFiles = (event) => event.dataTransfer && [...event.dataTransfer.types].includes('Files');
  document.addEventListener('dragover', (event) => {
    if (!carriesFiles(event))
      return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.target === document.documentElement || event.target === document.body)
      document.body.classList.remove('dropping');
  });
  document.addEventListener('drop', (event) => {
    document.body.classList.remove('dropping');
    if (!carriesFiles(event))
      return;
    event.preventDefault();
    bringIn(event.dataTransfer.files);
  });

  // ---- The claim on the log, for as long as the run lasts: two tabs of the page share
  // one storage, like two copies in one folder. Where there are Web Locks (secure
  // contexts) a lock per name; elsewhere a lease in the storage, which a page that
  // finds it taken confirms by asking the holder over a BroadcastChannel: a page that
  // crashed or was closed answers no more, and its lease is taken over.
  const me = Math.random().toString(36).slice(2) + Date.now().toString(36);
  const channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('vgamix') : null;
  const ASK_WAIT = 300; // ms: a live page answers within a few
  let release = null;
  let leased = null;
  if (channel)
    channel.onmessage = (event) => {
      const data = event.data || {};
      if (data.ask && data.ask === leased)
        channel.postMessage({alive: data.ask, to: data.from});
    };
  const askHolder = (name) => new Promise((resolve) => {
    if (!channel) {
      resolve(false);
      return;
    }
    let timer = 0;
    const heard = (event) => {
      const data = event.data || {};
      if (data.alive === name && data.to === me)
        finish(true);
    };
    const finish = (alive) => {
      channel.removeEventListener('message', heard);
      clearTimeout(timer);
      resolve(alive);
    };
    channel.addEventListener('message', heard);
    timer = setTimeout(() => finish(false), ASK_WAIT);
    channel.postMessage({ask: name, from: me});
  });
  // Takes the lease unless a holder other than `stale` has it; resolves with the holder.
  const takeLease = (name, stale) => transact('readwrite', ['leases'], ({leases}, setResult) => {
    leases.get(name).onsuccess = (event) => {
      const holder = event.target.result;
      if (holder && holder !== me && holder !== stale) {
        setResult(holder);
        return;
      }
      leases.put(me, name);
      setResult(me);
    };
  });
  const leaseClaim = (name) => takeLease(name).then((holder) => {
    if (holder === me)
      return true;
    return askHolder(name).then((alive) => alive ? false : takeLease(name, holder).then((now) => now === me));
  }).then((mine) => {
    if (!mine)
      return IN_USE;
    leased = name;
    return 0;
  });
  const lockClaim = (name) => new Promise((resolve, reject) => {
    navigator.locks.request('vgamix ' + name, {ifAvailable: true}, (lock) => {
      if (!lock) {
        resolve(IN_USE);
        return undefined;
      }
      resolve(0);
      return new Promise((done) => { release = done; });
    }).catch(reject); // a refusal (site data blocked) rejects the request itself
  });
  const claim = (name) => openDatabase().then(() => navigator.locks ? lockClaim(name) : leaseClaim(name))
    .catch(failedWith);
  const releaseClaim = () => {
    if (release)
      release();
    release = null;
    if (leased) {
      const name = leased;
      leased = null;
      transact('readwrite', ['leases'], ({leases}) => {
        leases.get(name).onsuccess = (event) => {
          if (event.target.result === me)
            leases.delete(name);
        };
      }).catch(() => {});
    }
  };

  // ---- Keys. The program names its keys (defineKey); the page queues them with the
  // modifiers held, and typed text as one event a text. Waiting is on a promise that
  // the next event resolves. The queue takes each event in constant time, and it keeps
  // every one: however many keys come at once, none is lost.
  const keys = new Map();
  // The layout of a key event and the modifiers' bits, as the program defines them
  // (page.h): the program's, not the page's.
  let events = null;
  let queue = [];
  let head = 0;
  let waiter = null;
  const push = (event) => {
    keyCame();
    if (waiter) {
      const wake = waiter;
      waiter = null;
      status.waiting = false;
      wake(event);
    } else {
      queue.push(event);
    }
  };
  const takeEvent = () => {
    if (head === queue.length)
      return -1;
    const event = queue[head++];
    if (head === queue.length) {
      queue = [];
      head = 0;
    }
    return event;
  };
  // `status.waiting`: the program has taken in every event and shown the screen; after a
  // save, the moment it is acknowledged.
  const waitForEvent = () => new Promise((resolve) => {
    for (const known of tails.values())
      known.fresh = false;
    status.waiting = true;
    status.waitingSince = performance.now();
    waiter = resolve;
  });

  // One press of a key of the program's table: the one road of the keyboard and of the
  // on-screen keys.
  const pressKey = (name, modifiers, flags = 0) => {
    const key = keys.get(name);
    if (!key || status.state !== 'running')
      return null;
    push(events.key | flags | modifiers << events.modifierShift | key.number);
    // Ins opens the description: the field takes the focus now, within the key or the
    // tap, so that a phone shows its keyboard.
    if (name === 'Insert' && (modifiers & (events.ctrl | events.alt)) === 0 && !entering)
      focusText();
    return key;
  };

  // While a description is typed (the program says when, `entering`) the field has the
  // focus, so that input methods, dead keys and soft keyboards can type into it; at any
  // other time nothing on the page blinks.
  let entering = false;
  // The field holds one invisible character, selected: what is typed replaces it, and a
  // selection, unlike a caret, does not blink (a blinking caret wakes the page twenty
  // times a second, however transparent).
  const SENTINEL = '\u200b';
  const resetText = () => {
    text.value = SENTINEL;
    text.setSelectionRange(0, SENTINEL.length);
  };
  const focusText = () => {
    if (document.activeElement !== text)
      text.focus({preventScroll: true});
    if (text.value !== SENTINEL || text.selectionEnd - text.selectionStart !== SENTINEL.length)
      resetText();
  };
  const keepDescription = (event) => {
    event.preventDefault();
    event.returnValue = '';
  };
  const setEntering = (now) => {
    if (now === entering)
      return;
    entering = now;
    // The field is among the page's controls for Tab only while it takes a description.
    text.tabIndex = now ? 0 : -1;
    if (now) {
      window.addEventListener('beforeunload', keepDescription);
      focusText();
    } else {
      window.removeEventListener('beforeunload', keepDescription);
      if (document.activeElement === text)
        text.blur();
    }
  };
  // Keys that would take the focus away from the page (to the address bar, the menu, a
  // context menu, caret browsing) while the mixer runs; Tab keeps its way among the
  // page's controls.
  const FOCUS_THIEVES = new Set(['F6', 'F7', 'F10', 'ContextMenu']);
  const isControl = (target) => target instanceof Element && !!target.closest('a, button, label, input');

  // Keys are read at the document, whichever of the page's elements has the focus.
  let keyEditing = false; // a key of the keyboard is editing the field, not a soft keyboard
  document.addEventListener('keyup', () => { keyEditing = false; });
  document.addEventListener('keydown', (event) => {
    if (event.metaKey || event.isComposing || event.keyCode === 229)
      return; // the system's and the input method's
    keyEditing = event.key === 'Backspace' || event.key === 'Delete' || event.key === 'Enter';
    if (status.state === 'ended') {
      // Only Enter (or Start again) starts anew: a stray key does not.
      if (event.key === 'Enter' && !event.repeat && !event.ctrlKey && !event.altKey && !event.shiftKey &&
          !isControl(event.target)) {
        event.preventDefault();
        start();
      }
      return;
    }
    if (status.state !== 'running' || !events)
      return;
    const modifiers = (event.shiftKey ? events.shift : 0) | (event.ctrlKey ? events.ctrl : 0) |
                      (event.altKey ? events.alt : 0);
    if (FOCUS_THIEVES.has(event.key) && (modifiers & (events.ctrl | events.alt)) === 0)
      event.preventDefault();
    // Letters by their lower case: Ctrl with a letter is a key of its own.
    const name = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    const key = keys.get(name);
    if (key) {
      const keypad = event.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD;
      // Enter on a link or a button follows it, unless a description is being typed.
      const leaveToControl = event.key === 'Enter' && !entering && isControl(event.target);
      if ((keypad ? key.keypadPrevent : key.prevent) & 1 << modifiers && !leaveToControl)
        event.preventDefault();
      status.lastKey = event.timeStamp;
      status.keyHandled = performance.now();
      pressKey(name, modifiers,
               (keypad ? events.keypad : 0) | (event.getModifierState('NumLock') ? events.numLock : 0));
      if (name.length > 1)
        return;
    }
    // A character typed while the focus is on another of the page's controls (after a
    // Tab) reaches no field: it is taken here.
    if (entering && event.target !== text && !event.ctrlKey && !event.altKey && [...event.key].length === 1) {
      event.preventDefault();
      pushText(event.key, false);
    }
  });

  // Text: handed to the program whole, which keeps of it what the line being typed takes
  // by the rule of a paste that every home follows; line breaks are Enter where a soft
  // keyboard or an input method inserted them, and dropped from a paste. The texts wait
  // here in turn, each behind its event in the queue.
  const ENTER = 'Enter';
  let texts = [];
  let textAt = 0; // how much of the first text the program has read
  const pushText = (typed, breaksAreEnter) => {
    (breaksAreEnter ? typed.split('\n') : [typed]).forEach((line, index) => {
      if (index > 0)
        pressKey(ENTER, 0);
      if (line && status.state === 'running' && events) {
        texts.push(line);
        push(events.text);
      }
    });
  };
  // As much more of the first text as fits in `bytes`, in whole characters.
  const encoder = new TextEncoder();
  const textPart = (bytes) => {
    const text = texts[0] || '';
    let end = Math.min(text.length, textAt + bytes.length);
    if (end < text.length && /[\ud800-\udbff]/.test(text[end - 1]))
      --end; // not half of a character
    const {read, written} = encoder.encodeInto(text.slice(textAt, end), bytes);
    textAt += read;
    return written;
  };
  const textDone = () => {
    texts.shift();
    textAt = 0;
  };
  const PASTED = new Set(['insertFromPaste', 'insertFromDrop', 'insertFromYank', 'insertFromPasteAsQuotation']);
  const takeText = (inputType) => {
    const typed = text.value.split(SENTINEL).join('');
    resetText();
    if (status.state !== 'running')
      return;
    if (inputType === 'insertLineBreak' || inputType === 'insertParagraph') {
      pressKey(ENTER, 0);
      return;
    }
    if (inputType === 'deleteContentBackward') {
      pressKey('Backspace', 0);
      return;
    }
    pushText(typed, !PASTED.has(inputType));
  };
  // A soft keyboard's Enter and Backspace come as edits of the field, which would find
  // nothing to delete in an empty one: they are taken before they happen.
  text.addEventListener('beforeinput', (event) => {
    const type = event.inputType;
    if (type === 'insertLineBreak' || type === 'insertParagraph' || type.startsWith('delete')) {
      event.preventDefault();
      // A key of the keyboard had its press already (Ctrl+Backspace is no key of the
      // line entry); a soft keyboard's Backspace and Enter come only as this.
      if (!keyEditing)
        takeText(type);
    }
  });
  text.addEventListener('input', (event) => {
    if (!event.isComposing)
      takeText(event.inputType);
  });
  text.addEventListener('compositionend', () => takeText('insertCompositionText'));

  // No context menu from the Menu key or a long press while the mixer runs: it would
  // take the keys until it is closed. Links keep theirs.
  document.addEventListener('contextmenu', (event) => {
    if (status.state === 'running' && !(event.target instanceof Element && event.target.closest('a')))
      event.preventDefault();
  });
  // A press anywhere on the page gives the keys back to the mixer (the description's
  // field while one is typed); controls keep their own press.
  document.addEventListener('pointerdown', (event) => {
    if (app.classList.contains('more') && !(event.target instanceof Element && event.target.closest('#bar, #more')))
      showMore(false);
    if (isControl(event.target))
      return;
    if (entering) {
      event.preventDefault();
      focusText();
    } else if (document.activeElement && document.activeElement !== document.body) {
      document.activeElement.blur();
    }
  });

  // ---- The on-screen keys: each a press of its key through the keyboard's road; Up and
  // Down repeat while held, as a held key does.
  const REPEAT_DELAY = 500;
  const REPEAT_INTERVAL = 1000 / 15;
  const REPEATING = new Set(['ArrowUp', 'ArrowDown']);
  const keyButtons = [...document.querySelectorAll('button.key')];
  let repeat = 0;
  const stopRepeat = () => {
    clearTimeout(repeat);
    repeat = 0;
  };
  for (const button of keyButtons) {
    const name = button.dataset.key;
    let pressedByPointer = false;
    const press = () => {
      pressKey(name, 0);
      if (entering)
        focusText(); // the soft keyboard stays
    };
    button.addEventListener('pointerdown', (event) => {
      if (event.button !== 0)
        return;
      event.preventDefault(); // no focus for the button: it stays where the keys go
      pressedByPointer = true;
      press();
      stopRepeat();
      if (REPEATING.has(name)) {
        const again = () => {
          pressKey(name, 0);
          repeat = setTimeout(again, REPEAT_INTERVAL);
        };
        repeat = setTimeout(again, REPEAT_DELAY);
      }
    });
    for (const type of ['pointerup', 'pointercancel', 'pointerleave'])
      button.addEventListener(type, stopRepeat);
    button.addEventListener('contextmenu', (event) => event.preventDefault());
    // A click that no pointer pressed: Space on the focused button, an assistive tool.
    button.addEventListener('click', () => {
      if (pressedByPointer)
        pressedByPointer = false;
      else
        press();
      if (name === 'Insert')
        focusText();
    });
  }
  window.addEventListener('blur', stopRepeat);
  const showKeys = element('show-keys');
  showKeys.addEventListener('click', () => {
    const shown = app.classList.toggle('keys');
    showKeys.setAttribute('aria-pressed', String(shown));
    fit();
  });
  againButton.addEventListener('click', () => start());

  // ---- What the screen says, in words, for those who do not see it: the program
  // tells the page after each change (speak), and whether a description is typed.
  // A save is also shown, for a few seconds, beside the picture.
  const spoken = element('spoken');
  const savedNote = element('saved');
  const SAVED_WORDS = 'Colour saved. ';
  const SAVED_SHOWN = 4000;
  let savedTimer = 0;
  const showSaved = (shown) => {
    clearTimeout(savedTimer);
    savedNote.classList.toggle('shown', shown);
    if (shown)
      savedTimer = setTimeout(() => showSaved(false), SAVED_SHOWN);
  };
  const speak = (words, typing) => {
    const saved = entering && !typing && words.startsWith(SAVED_WORDS);
    setEntering(typing);
    showTypingLine(typing ? words : null);
    if (saved)
      showSaved(true);
    if (spoken.textContent !== words)
      spoken.textContent = words;
  };

  // ---- Storage that the browser may not clear on its own.
  const askToPersist = () => {
    if (!navigator.storage || !navigator.storage.persist)
      return;
    navigator.storage.persisted().then((persisted) => persisted || navigator.storage.persist())
      .then((persisted) => { note.hidden = persisted; }, () => { note.hidden = false; }).then(fit);
  };
  const note = element('note');

  // ---- Installed and offline: the service worker keeps the page's files (secure
  // contexts only).
  const registerWorker = () => {
    if ('serviceWorker' in navigator && window.isSecureContext)
      navigator.serviceWorker.register('sw.js').catch(() => {});
  };

  // ---- Runs.
  const setKeysEnabled = (enabled) => {
    for (const button of keyButtons)
      button.disabled = !enabled;
  };
  const ended = () => {
    releaseClaim();
    setEntering(false);
    showTypingLine(null);
    showSaved(false);
    stopRepeat();
    setState('ended');
    setKeysEnabled(false);
    againButton.hidden = false;
    message.textContent = 'vgamix has ended. Press Enter or Start again to mix anew.';
    spoken.textContent = 'vgamix has ended.';
    fit();
  };
  const failed = (words) => {
    releaseClaim();
    setEntering(false);
    showTypingLine(null);
    showSaved(false);
    stopRepeat();
    setState('failed');
    setKeysEnabled(false);
    message.textContent = words;
    spoken.textContent = words;
    fit();
  };

  let compiled = null;
  const instantiateWasm = (imports, done) => {
    if (!compiled)
      compiled = Promise.resolve(window.vgamixCompiled).then((module) => module ||
        fetch(wasmUrl).then((response) => response.arrayBuffer()).then(WebAssembly.compile));
    compiled.then((module) => {
      status.compiled = status.compiled || performance.now();
      return WebAssembly.instantiate(module, imports);
    })
      .then((instance) => done(instance))
      .catch((error) => failed('vgamix: cannot start: ' + error));
    return {};
  };

  const start = () => {
    staged.clear();
    queue = [];
    head = 0;
    texts = [];
    textAt = 0;
    waiter = null;
    keys.clear();
    setState('running');
    setKeysEnabled(true);
    againButton.hidden = true;
    message.textContent = '';
    if (document.activeElement === againButton)
      againButton.blur();
    fit();
    const page = {
      defineEvents: (layout) => { events = layout; },
      defineKey: (key, number, prevent, keypadPrevent) => keys.set(key, {number, prevent, keypadPrevent}),
      textPart, textDone,
      takeEvent, waitForEvent, present, speak, ended, failed, claim, create, stage, stagedLength, cutStaged, append,
      storedLength, truncate, openName, lengthOf, readAt, readNow, remove, failureReason: () => failure,
      exports: exportCalls,
    };
    createVgamix({page, instantiateWasm}).then(programStarted, () => {});
  };

  if (location.protocol === 'file:') {
    // The browser does not let a page opened as a file load its program.
    failed('vgamix cannot run from a file:// address: the page must come over http. Serve its folder with ' +
           '`make serve` in the vgamix source tree, or with any static server, such as ' +
           '`python3 -m http.server` in this folder, and open the address it gives (http://127.0.0.1:8000/).');
    return;
  }
  start();
  // This script may come after the page's load (it waits for the first frame).
  const loaded = () => {
    askToPersist();
    registerWorker();
    choreSoon('sweep', sweep);
  };
  if (document.readyState === 'complete')
    loaded();
  else
    window.addEventListener('load', loaded);
})();
