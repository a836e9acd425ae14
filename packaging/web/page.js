// The page around the game: the game's script finds its canvas and its
// hooks in Module; the page tells the player when the browser will not keep
// the record, offers a new start once the game has ended, and has its files
// kept for offline play (service-worker.js).
var Module = {
  canvas: document.getElementById('screen'),
  // The game's .wasm and data, as every file of the page, are asked for
  // with the build's name: a page is given only its own build's files.
  locateFile: function(path, prefix) {
    return prefix + path + '?build=' + document.documentElement.dataset.build;
  },
  // The page's controls press keys only while the game runs.
  running: false,
  onRuntimeInitialized: function() {
    Module.running = true;
  },
  onStorageRefused: function(refused) {
    var note = document.getElementById('note');
    if (note.hidden === refused) {
      note.hidden = !refused;
      Module.layOut();
    }
  },
  onExit: function() {
    Module.running = false;
    Module.letGoEveryKey();
    document.body.classList.add('ended');
    for (var id of ['screen', 'picture', 'notes', 'pad', 'actions'])
      document.getElementById(id).style.display = 'none';
    document.getElementById('ended').style.display = 'flex';
    document.getElementById('again').focus();
  }
};

document.getElementById('again').addEventListener('click', function() { location.reload(); });

// The record kept for good where the browser grants it without asking the
// player: an installed app, or a site the browser already lets keep its
// storage (Chromium's engagement, a permission given). Elsewhere the
// browser may clear it under pressure, or, in Safari, after seven days
// without a visit; Firefox would ask the player, and is not asked.
function keepStorage() {
  if (!navigator.storage || !navigator.storage.persist)
    return;
  var installed = window.matchMedia('(display-mode: standalone), (display-mode: fullscreen)').matches ||
                  navigator.standalone === true;
  var granted = (installed || !navigator.permissions) ? Promise.resolve(installed)
      : navigator.permissions.query({ name: 'persistent-storage' }).then(function(status) {
          return status.state === 'granted';
        });
  granted.then(function(grants) {
    if (grants)
      return navigator.storage.persist();
  }).catch(function() {});
}

// Kept for offline play once the page has loaded, so that the game starts
// first. A browser without service workers, or a page opened from a file,
// plays online only.
window.addEventListener('load', function() {
  keepStorage();
  if ('serviceWorker' in navigator)
    navigator.serviceWorker.register('service-worker.js').catch(function() {});
});
