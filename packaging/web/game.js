// What else the page adds to the game's script: the screenshot offered as a
// download, and the page told once the game has ended.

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
