// Gamepads play the game. Of a pad the browser knows the standard mapping
// of, the d-pad, and the left stick pushed past half-way, are the arrow
// keys (Up turns the piece); A is Enter (choose), B is Escape (back), Start
// is Space (pause) and Select is P (a screenshot). A pad without it (many,
// in Firefox) numbers its buttons as it likes, but nearly every one has its
// left stick first and its two main buttons first: those play, and the page
// says so. The game reads the pads once a pass (pollGamepads), so that
// their presses come in with the keys'; a pad has no events of its own, and
// once one is seen the game makes a pass every tick to read it. The page
// listens for a new pad only while the player is about (below).
(function() {
  var buttons = [[0, 'Enter'], [1, 'Escape'], [9, 'Space'], [8, 'KeyP'],
                 [12, 'ArrowUp'], [13, 'ArrowDown'], [14, 'ArrowLeft'], [15, 'ArrowRight']];
  var plainButtons = buttons.slice(0, 2);
  var codes = buttons.map(function(button) { return button[1]; });
  var stickPast = 0.5;
  var notes = { standard: document.getElementById('gamepad-help'), other: document.getElementById('gamepad-other') };
  var connected = false;

  function heldOn(pad) {
    var held = {};
    for (var button of pad.mapping === 'standard' ? buttons : plainButtons) {
      if (pad.buttons[button[0]] && pad.buttons[button[0]].pressed)
        held[button[1]] = true;
    }
    var x = pad.axes[0] || 0, y = pad.axes[1] || 0;
    if (x < -stickPast) held.ArrowLeft = true;
    if (x > stickPast) held.ArrowRight = true;
    if (y < -stickPast) held.ArrowUp = true;
    if (y > stickPast) held.ArrowDown = true;
    return held;
  }

  function letGoOf(index) {
    for (var code of codes)
      Module.letGoKey('gamepad' + index + code);
  }

  Module.pollGamepads = function() {
    if (!connected)
      return false;
    var pads = navigator.getGamepads();
    for (var pad of pads) {
      if (!pad)
        continue;
      var held = heldOn(pad);
      for (var code of codes) {
        var holder = 'gamepad' + pad.index + code;
        if (held[code])
          Module.holdKey(holder, code);
        else
          Module.letGoKey(holder);
      }
    }
    return true;
  };

  function onConnected(event) {
    // A pad once seen is listened to for good.
    connected = true;
    clearTimeout(idleTimer);
    if (Module.wakeGame)
      Module.wakeGame();
    var note = notes[event.gamepad.mapping === 'standard' ? 'standard' : 'other'];
    if (note.hidden) {
      note.hidden = false;
      Module.layOut();
    }
  }

  function onDisconnected(event) {
    letGoOf(event.gamepad.index);
  }

  // A browser that is listening for pads polls them itself, many times a
  // second, which costs a phone's battery as much as the game at rest. Until
  // a pad is seen, the page listens for one while the player is about: from
  // its start, its being shown, and every key, touch or click, until it has
  // been left untouched for a while.
  var idleMs = 10000;
  var listening = false;
  var idleTimer = null;

  function stopListening() {
    window.removeEventListener('gamepadconnected', onConnected);
    window.removeEventListener('gamepaddisconnected', onDisconnected);
    listening = false;
  }

  function listen() {
    clearTimeout(idleTimer);
    if (connected)
      return;
    if (!listening) {
      window.addEventListener('gamepadconnected', onConnected);
      window.addEventListener('gamepaddisconnected', onDisconnected);
      listening = true;
    }
    idleTimer = setTimeout(stopListening, idleMs);
  }

  for (var input of ['keydown', 'pointerdown', 'focus'])
    window.addEventListener(input, listen, true);
  document.addEventListener('visibilitychange', function() {
    if (!document.hidden)
      listen();
  });
  listen();
})();
