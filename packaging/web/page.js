// The page around the game: the game's script finds its canvas and its
// hooks in Module; the page tells the player when the browser will not keep
// the record, and offers a new start once the game has ended.
var Module = {
  canvas: document.getElementById('screen'),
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
