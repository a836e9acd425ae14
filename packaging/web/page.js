// What the page adds to the game's script.

// The page's files. The game's folder holds the packed bitmaps and what the
// game writes there. The browser's storage for the page's address keeps the
// files the game asks to keep (the record), each under its name: copied to
// it at start-up and each time the game saves one, and back from it just
// before a save, since another tab of the page may have saved since. The
// storage is written at once, so that a file saved as the page goes away (a
// closed tab, a reload) is there at the next visit.
var gameFolder = '/tessarn';
var storagePrefix = 'tessarn:';

function storage() {
  // A browser may refuse it (some private windows, storage turned off):
  // the files then last for this visit only.
  try {
    return window.localStorage;
  } catch (error) {
    return null;
  }
}

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  FS.mkdirTree(gameFolder);
  FS.chdir(gameFolder);
  var kept = storage();
  if (!kept)
    return;
  for (var i = 0; i < kept.length; i++) {
    var key = kept.key(i);
    if (key.indexOf(storagePrefix) === 0)
      FS.writeFile(gameFolder + '/' + key.slice(storagePrefix.length), bytesOf(kept.getItem(key)));
  }
});

function baseName(path) {
  return path.split('/').pop();
}

// The storage holds text: each byte of a file is one character.
function textOf(bytes) {
  var text = '';
  for (var i = 0; i < bytes.length; i++)
    text += String.fromCharCode(bytes[i]);
  return text;
}

function bytesOf(text) {
  var bytes = new Uint8Array(text.length);
  for (var i = 0; i < text.length; i++)
    bytes[i] = text.charCodeAt(i) & 0xFF;
  return bytes;
}

// The file as another tab may have left it in the storage: the game merges
// it with its own record as it saves.
Module['refreshFile'] = function(path) {
  var kept = storage();
  var text = kept && kept.getItem(storagePrefix + baseName(path));
  if (text !== null && text !== undefined)
    FS.writeFile(path, bytesOf(text));
};

// Called after every save, so that a store the browser refused is tried
// again at the next one (leaving a game, the page hidden or closed). The
// player is told while the storage refuses it.
Module['keepFile'] = function(path) {
  if (!FS.analyzePath(path).exists)
    return;
  var kept = storage();
  var stored = false;
  if (kept) {
    try {
      kept.setItem(storagePrefix + baseName(path), textOf(FS.readFile(path)));
      stored = true;
    } catch (error) {
      // Full, or refused: the file lasts for this visit only, unless a
      // later try succeeds.
    }
  }
  if (Module['onStorageRefused'])
    Module['onStorageRefused'](!stored);
};

Module['offerFile'] = function(path) {
  var link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([FS.readFile(path)], { type: 'application/octet-stream' }));
  link.download = baseName(path);
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The browser has the file once the click is handled; the address is
  // let go a while later, which every browser allows for.
  setTimeout(function() { URL.revokeObjectURL(link.href); }, 60000);
};

// The game gives the browser its turn by unwinding its main, which so
// returns long before the game ends: the runtime is left, and the page told
// (onExit), once the last of it has returned.
Module['postRun'] = Module['postRun'] || [];
Module['postRun'].push(function() {
  Asyncify.whenDone().then(function(status) {
    exit(status);
  });
});
