// What the page adds to the game's script.

// The page's files. The game's folder holds the packed bitmaps and what the
// game writes there; the browser's own storage keeps the record between
// visits, copied to it each time the game saves one and back at start-up.
var gameFolder = '/tessarn';
var storageFolder = '/storage';

Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function() {
  FS.mkdirTree(gameFolder);
  FS.mkdir(storageFolder);
  FS.mount(IDBFS, {}, storageFolder);
  FS.chdir(gameFolder);
  addRunDependency('storage');
  FS.syncfs(true, function(error) {
    // Where the browser refuses its storage (some private windows), the
    // record lasts for this visit only.
    if (!error) {
      FS.readdir(storageFolder).forEach(function(name) {
        if (name !== '.' && name !== '..')
          FS.writeFile(gameFolder + '/' + name, FS.readFile(storageFolder + '/' + name));
      });
    }
    removeRunDependency('storage');
  });
});

function baseName(path) {
  return path.split('/').pop();
}

// One write to the storage at a time; a save that comes during one is
// written after it.
var storing = false;
var storeAgain = false;
function store() {
  if (storing) {
    storeAgain = true;
    return;
  }
  storing = true;
  FS.syncfs(false, function() {
    storing = false;
    if (storeAgain) {
      storeAgain = false;
      store();
    }
  });
}

Module['keepFile'] = function(path) {
  FS.writeFile(storageFolder + '/' + baseName(path), FS.readFile(path));
  store();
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
