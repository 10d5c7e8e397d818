// The player's folder (settings, best scores, replays: everything the game keeps in its settings
// folder) in the browser's IndexedDB, in a layout of our own with a format number, so a later page
// that changes the layout can still read what an earlier one kept.
//
// Format 1 (now): database "wobbity", object store "files" (key: the path inside the folder, value
// {contents: Uint8Array, mode}), object store "meta" (key "format": 1). A save replaces every file in
// one transaction, so a tab closed during a save keeps the save before.
// Format 0: what the first pages kept, emscripten's IDBFS layout: database "/wobbity", object store
// "FILE_DATA", one record per path under "/wobbity" ({timestamp, mode, contents}).
//
// A store of a format newer than this page knows (a player back on an older build) is left as it is:
// the page plays with a fresh folder in memory and writes nothing over it.
(function () {
  "use strict";

  var DATABASE = "wobbity";
  var FORMAT = 1;
  var OLD_DATABASE = "/wobbity";

  function requested(request) {
    return new Promise(function (resolve, reject) {
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function () { reject(request.error); };
    });
  }

  function finished(transaction) {
    return new Promise(function (resolve, reject) {
      transaction.oncomplete = function () { resolve(); };
      transaction.onerror = transaction.onabort = function () {
        reject(transaction.error || new Error("the transaction was aborted"));
      };
    });
  }

  function openStore() {
    var request = indexedDB.open(DATABASE, 1);
    request.onupgradeneeded = function () {
      var db = request.result;
      if (!db.objectStoreNames.contains("files")) db.createObjectStore("files");
      if (!db.objectStoreNames.contains("meta")) db.createObjectStore("meta");
    };
    return requested(request);
  }

  function isFile(mode) { return (mode & 61440) === 32768; }  // S_IFMT, S_IFREG

  // Each reader gives the folder as {path: {contents, mode}} from a store of its format.
  var readers = {
    0: function () {
      var list = indexedDB.databases ? indexedDB.databases() : Promise.resolve([]);
      return list.then(function (databases) {
        if (!databases.some(function (d) { return d.name === OLD_DATABASE; })) return null;
        return requested(indexedDB.open(OLD_DATABASE)).then(function (db) {
          if (!db.objectStoreNames.contains("FILE_DATA")) {
            db.close();
            return null;
          }
          var transaction = db.transaction("FILE_DATA", "readonly");
          var store = transaction.objectStore("FILE_DATA");
          return Promise.all([requested(store.getAllKeys()), requested(store.getAll())]).then(function (got) {
            db.close();
            var files = {};
            got[0].forEach(function (key, i) {
              var entry = got[1][i];
              var prefix = OLD_DATABASE + "/";
              if (typeof key !== "string" || key.indexOf(prefix) !== 0 || !entry || !isFile(entry.mode)) return;
              files[key.slice(prefix.length)] = { contents: new Uint8Array(entry.contents), mode: entry.mode };
            });
            return files;
          });
        });
      });
    },
    1: function (db) {
      var store = db.transaction("files", "readonly").objectStore("files");
      return Promise.all([requested(store.getAllKeys()), requested(store.getAll())]).then(function (got) {
        var files = {};
        got[0].forEach(function (key, i) {
          var entry = got[1][i];
          if (typeof key === "string" && entry && entry.contents) {
            files[key] = { contents: new Uint8Array(entry.contents), mode: entry.mode | 0 };
          }
        });
        return files;
      });
    }
  };

  function write(db, files) {
    var transaction = db.transaction(["files", "meta"], "readwrite");
    var store = transaction.objectStore("files");
    store.clear();
    Object.keys(files).forEach(function (path) {
      store.put({ contents: files[path].contents, mode: files[path].mode }, path);
    });
    transaction.objectStore("meta").put(FORMAT, "format");
    return finished(transaction);
  }

  // {files, writable, problem}: the folder as kept, and whether saves may be written over it.
  function load() {
    return openStore().then(function (db) {
      var meta = db.transaction("meta", "readonly").objectStore("meta");
      return requested(meta.get("format")).then(function (format) {
        if (format === undefined) {
          // Nothing of ours yet: a store of the first pages, or a first visit.
          return readers[0]().then(function (files) {
            if (!files) return { files: {}, writable: true, from: null };
            return write(db, files).then(function () { return { files: files, writable: true, from: 0 }; });
          });
        }
        if (typeof format !== "number" || format > FORMAT || !readers[format]) {
          return { files: {}, writable: false, from: format,
                   problem: "the progress kept here is of a newer version of the game (format " + format + ")" };
        }
        return readers[format](db).then(function (files) {
          if (format === FORMAT) return { files: files, writable: true, from: format };
          return write(db, files).then(function () { return { files: files, writable: true, from: format }; });
        });
      }).finally(function () { db.close(); });
    });
  }

  function save(files) {
    return openStore().then(function (db) {
      return write(db, files).finally(function () { db.close(); });
    });
  }

  // The folder in the program's file system, read for a save and filled from a load.
  function collect(FS, folder) {
    var files = {};
    (function walk(path, relative) {
      FS.readdir(path).forEach(function (name) {
        if (name === "." || name === "..") return;
        var full = path + "/" + name;
        var mode = FS.stat(full).mode;
        if (FS.isDir(mode)) {
          walk(full, relative + name + "/");
        } else if (FS.isFile(mode)) {
          files[relative + name] = { contents: FS.readFile(full), mode: mode };
        }
      });
    })(folder, "");
    return files;
  }

  function place(FS, folder, files) {
    Object.keys(files).forEach(function (path) {
      var parts = path.split("/");
      if (parts.some(function (part) { return part === "" || part === "." || part === ".."; })) return;
      var at = folder;
      for (var i = 0; i < parts.length - 1; i++) {
        at += "/" + parts[i];
        try { FS.mkdir(at); } catch (e) { /* there already */ }
      }
      FS.writeFile(folder + "/" + path, files[path].contents);
    });
  }

  window.WobbityStore = { FORMAT: FORMAT, DATABASE: DATABASE, load: load, save: save, collect: collect, place: place };
})();
