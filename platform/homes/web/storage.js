// The page's storage, opened by the page's first script, while the first frame is drawn
// and the program loads; and the log as it is now, read whole, for the start that reads
// it through to add its records to the backup. The page's script (page.js) works the
// storage and takes the copy of the log only once it finds the file as it was.
window.vgamixStorage = (() => {
  'use strict';
  const open = () => new Promise((resolve, reject) => {
    const request = indexedDB.open('vgamix', 2);
    request.onupgradeneeded = (event) => {
      const db = request.result;
      const upgrade = request.transaction;
      if (event.oldVersion === 1)
        upgrade.objectStore('files').name = 'records';
      db.createObjectStore('names');
      db.createObjectStore('files', {autoIncrement: true});
      db.createObjectStore('chunks');
      db.createObjectStore('leases');
      if (event.oldVersion !== 1)
        return;
      // Version 1 kept each file whole under its name.
      const old = upgrade.objectStore('records');
      old.openCursor().onsuccess = (found) => {
        const cursor = found.target.result;
        if (!cursor) {
          db.deleteObjectStore('records');
          return;
        }
        const name = cursor.key;
        const bytes = cursor.value;
        upgrade.objectStore('files').add({length: bytes.length, chunks: 1}).onsuccess = (added) => {
          upgrade.objectStore('names').put(added.target.result, name);
          upgrade.objectStore('chunks').put(bytes, [added.target.result, 0]);
        };
        cursor.continue();
      };
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
    request.onblocked = () => reject(new Error('another page of this site holds an older storage open'));
  });
  let database;
  try {
    database = open();
  } catch (error) { // a browser that refuses the storage outright
    database = Promise.reject(error);
  }
  database.catch(() => {}); // the page's script tells why
  // {id, record, parts} of COLORS.TXT, or null.
  const log = database.then((db) => new Promise((resolve) => {
    const transaction = db.transaction(['names', 'files', 'chunks'], 'readonly');
    let found = null;
    transaction.objectStore('names').get('COLORS.TXT').onsuccess = (named) => {
      const id = named.target.result;
      if (id === undefined)
        return;
      transaction.objectStore('files').get(id).onsuccess = (event) => {
        const record = event.target.result;
        if (!record || record.removed)
          return;
        transaction.objectStore('chunks').getAll(IDBKeyRange.bound([id, 0], [id, Infinity])).onsuccess =
          (parts) => { found = {id, record, parts: parts.target.result}; };
      };
    };
    transaction.oncomplete = () => resolve(found);
    transaction.onabort = () => resolve(null);
  })).catch(() => null);
  return {database, log};
})();
