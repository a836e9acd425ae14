// The record's storage: what the page adds to the game's script to keep
// the files the game writes.
//
// The page's files. The game's folder holds the packed bitmaps and what the
// game writes there. The browser keeps the files the game asks to keep (the
// record), and every tab of the page shares them:
// - the database holds each under its name. A save takes the storage's
//   lock, reads the file back from the database (another tab may have saved
//   since), merges, writes, and lets the lock go once its write is on the
//   disk. Every tab sees the same database the moment a write is done.
// - a save that cannot wait for the lock (the page being hidden or closed,
//   or a browser without locks), or that cannot have it or read the file
//   back under it in a short while, never writes over the shared file: it
//   keeps a copy of its own in localStorage, which is written at once,
//   under the file's name and the tab's. The game merges every such copy,
//   and an earlier version's, into its record as it starts and as it
//   saves; a save under the lock then removes the copies it merged.
// No wait hangs the game: a database that does not open in a short while is
// done without until it does, and its files are then put in the folder, for
// the next save to merge.
var gameFolder = '/tessarn';
var databaseName = 'tessarn';
var storeName = 'files';
var lockName = 'tessarn:storage';
var copyPrefix = 'tessarn:';
var tabName = Math.random().toString(36).slice(2);
var database = null;
// How long the game waits, at most, for the database to open, for the
// lock, for a read under it, and for the write that lets it go.
var storageWaitMs = 2000;
// How long a save may hold the lock before its write is under way.
var lockHoldMs = 2 * storageWaitMs;
// The copies the game merged in its latest save, by key.
var mergedCopies = {};

function baseName(path) {
  return path.split('/').pop();
}

// Calls done() once: at the first call of what this gives, or after `ms`,
// whichever comes first. What it gives tells, by its `settled()`, whether done()
// was called.
function within(ms, done) {
  var called = false;
  var timer = setTimeout(function() { once(); }, ms);
  function once() {
    if (called)
      return;
    called = true;
    clearTimeout(timer);
    done();
  }
  once.settled = function() { return called; };
  return once;
}

// A browser may refuse the database (storage turned off, some private
// windows): the files then last for this visit only. Opened gives it to
// `done`, when it opens; a later build that needs the database changed
// (a higher version) is let have it at once, and this tab then saves as
// it does without one.
function openDatabase(done) {
  try {
    var request = indexedDB.open(databaseName, 1);
    request.onupgradeneeded = function() { request.result.createObjectStore(storeName); };
    request.onsuccess = function() {
      var opened = request.result;
      opened.onversionchange = function() {
        opened.close();
        if (database === opened)
          database = null;
      };
      done(opened);
    };
    // Blocked, by a tab that holds the database at an older version, it
    // waits for that tab; the game goes on meanwhile (preRun's time-out).
    request.onerror = function() { done(null); };
  } catch (error) {
    done(null);
  }
}

// Gives every kept file, by name, to `done`; null where the database
// cannot be read.
function readKept(done) {
  var files = {};
  try {
    var reading = database.transaction(storeName, 'readonly');
    var cursor = reading.objectStore(storeName).openCursor();
    cursor.onsuccess = function() {
      if (cursor.result) {
        files[cursor.result.key] = cursor.result.value;
        cursor.result.continue();
      }
    };
    reading.oncomplete = function() { done(files); };
    reading.onabort = function() { done(null); };
  } catch (error) {
    done(null);
  }
}

function putInFolder(name, bytes) {
  FS.writeFile(gameFolder + '/' + name, bytes);
}

// localStorage holds text: each byte of a file is one character.
function textOf(bytes) {
  var text = '';
  for (var i = 0; i < bytes.length; i++)
    text += String.fromCharCode(bytes[i]);
  return text;
}

function localStorageOrNull() {
  try {
    return window.localStorage;
  } catch (error) {
    return null;
  }
}

// The copies of a file that saves kept in localStorage, one a line; an
// earlier version of the page kept the file itself there, under its name.
Module['otherCopies'] = function(path) {
  var name = baseName(path);
  var kept = localStorageOrNull();
  var lines = '';
  mergedCopies = {};
  for (var i = 0; kept && i < kept.length; i++) {
    var key = kept.key(i);
    if (key === copyPrefix + name || key.indexOf(copyPrefix + name + ':') === 0) {
      mergedCopies[key] = kept.getItem(key);
      lines += mergedCopies[key].split('\n')[0] + '\n';
    }
  }
  return lines;
};

// Once the merged record is in the database, the copies it took in go,
// unless a tab has written its copy again since.
function removeCopies(merged) {
  var kept = localStorageOrNull();
  for (var key in merged) {
    if (kept && kept.getItem(key) === merged[key])
      kept.removeItem(key);
  }
}

function keepOwnCopy(path) {
  try {
    window.localStorage.setItem(copyPrefix + baseName(path) + ':' + tabName, textOf(FS.readFile(path)));
    return true;
  } catch (error) {
    return false;
  }
}

Module['preRun'] = Module['preRun'] || [];
// The kept files in the game's folder; a database late to open, or to
// read, lets the game start without them, and they come when they can.
Module['preRun'].push(function() {
  FS.mkdirTree(gameFolder);
  FS.chdir(gameFolder);
  addRunDependency('kept files');
  var started = within(storageWaitMs, function() { removeRunDependency('kept files'); });
  openDatabase(function(opened) {
    database = opened;
    if (!database) {
      started();
      return;
    }
    readKept(function(files) {
      for (var name in files || {})
        putInFolder(name, files[name]);
      started();
    });
  });
});

// Waits a short while at most for the storage's lock, where the browser
// has one, and reads the file back from the database under it; then calls
// done(). The lock is held until the file's write is under way, or for a
// short while: a game that stops before its write lets every other tab go
// on, and writes only a copy of its own. A save that has not the lock, or
// could not read the file back under it, writes no shared file.
Module['takeAndRefresh'] = function(path, done) {
  var answered = within(storageWaitMs, done);
  if (!database || typeof navigator === 'undefined' || !navigator.locks) {
    answered();
    return;
  }
  navigator.locks.request(lockName, function() {
    // Granted too late: the save has gone on without it.
    if (answered.settled())
      return;
    return new Promise(function(release) {
      var held = true;
      function letGo() {
        if (held) {
          held = false;
          release();
        }
      }
      setTimeout(function() {
        if (Module['releaseStorageLock'] === letGo)
          Module['releaseStorageLock'] = null;
        letGo();
      }, lockHoldMs);
      readKept(function(files) {
        if (!files || answered.settled()) {
          letGo();
          answered();
          return;
        }
        var name = baseName(path);
        if (name in files)
          putInFolder(name, files[name]);
        Module['releaseStorageLock'] = letGo;
        answered();
      });
    });
  }).catch(function() { answered(); });
};

// After a save: a save under the lock writes the file to the database, and
// lets the lock go once the write is done; any other keeps a copy of its
// own. Each save writes, so that a write the browser refused is tried again
// at the next one (leaving a game, the page hidden or closed). The player is
// told while the storage refuses it.
Module['keepFile'] = function(path) {
  var release = Module['releaseStorageLock'];
  Module['releaseStorageLock'] = null;
  // A save as the page is hidden may come before this one's write is done.
  var merged = mergedCopies;
  var finished = false;
  function end(stored) {
    if (finished)
      return;
    finished = true;
    if (Module['onStorageRefused'])
      Module['onStorageRefused'](!stored);
    if (release)
      release();
  }
  if (!FS.analyzePath(path).exists) {
    end(true);
    return;
  }
  if (!release) {
    end(keepOwnCopy(path));
    return;
  }
  try {
    var writing = database.transaction(storeName, 'readwrite');
    writing.objectStore(storeName).put(FS.readFile(path), baseName(path));
    writing.oncomplete = function() {
      removeCopies(merged);
      end(true);
    };
    writing.onabort = function() { end(keepOwnCopy(path)); };
  } catch (error) {
    end(keepOwnCopy(path));
  }
};
