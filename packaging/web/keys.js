// The game's keys as the page's own controls hold them. A finger on a
// button, or a gamepad's button, is a holder of one key; the key goes down
// in the game with its first holder and comes up with its last, as a key
// event of the page's: the game takes it just as it takes a key of the
// keyboard. Nothing here repeats: a held key is held, and the game repeats
// it as it repeats a key of the keyboard.
(function() {
  // Each holder's key, and how many hold each key.
  var holding = {};
  var count = {};
  // The browser's `key` for each key the controls press, which gives the
  // character it types.
  var names = { ArrowUp: 'ArrowUp', ArrowDown: 'ArrowDown', ArrowLeft: 'ArrowLeft', ArrowRight: 'ArrowRight',
                Enter: 'Enter', Space: ' ', Escape: 'Escape', KeyP: 'p' };

  function send(type, code) {
    if (Module.running)
      window.dispatchEvent(new KeyboardEvent(type, { code: code, key: names[code] }));
  }

  function press(code) {
    send('keydown', code);
  }

  function release(code) {
    send('keyup', code);
  }

  // The holder lets go of its key, if it holds one.
  Module.letGoKey = function(holder) {
    var code = holding[holder];
    if (code === undefined)
      return;
    delete holding[holder];
    if (--count[code] === 0)
      release(code);
  };

  // The holder holds the key, in place of any other it held; true if that
  // pressed the key in the game.
  Module.holdKey = function(holder, code) {
    if (!Module.running || holding[holder] === code)
      return false;
    Module.letGoKey(holder);
    holding[holder] = code;
    count[code] = (count[code] || 0) + 1;
    if (count[code] === 1) {
      press(code);
      return true;
    }
    return false;
  };

  // The game let go of every key (Cmd came up): those a finger or a pad
  // still holds go down again.
  Module.onEveryKeyReleased = function() {
    for (var code in count) {
      if (count[code] > 0)
        press(code);
    }
  };

  Module.holdsKey = function(holder) {
    return holding[holder];
  };

  // Every key held comes up, and every holder is forgotten: a page that is
  // hidden or loses the focus hears no more of its fingers and pads.
  Module.letGoEveryKey = function() {
    for (var holder in holding)
      Module.letGoKey(holder);
  };

  window.addEventListener('blur', Module.letGoEveryKey);
  document.addEventListener('visibilitychange', function() {
    if (document.hidden)
      Module.letGoEveryKey();
  });
})();
