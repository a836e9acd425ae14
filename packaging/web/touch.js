// The touch controls: on a touch screen (a coarse pointer, or once a touch
// is seen) the page shows a pad of four arrows and the buttons Choose
// (Enter), Pause (Space), Back (Escape) and Screenshot (P). A finger down on
// a button holds its key until it lifts, leaves the button or is cancelled;
// a finger on the pad holds the arrow it is over, and slides from one to
// the next. Fingers are Pointer Events, so several work at once.
(function() {
  var pad = document.getElementById('pad');
  var actions = document.getElementById('actions');
  // The finger that holds a key, for each pointer: the button it went down
  // on, or the pad.
  var fingers = {};
  // A button activated without a finger (a screen reader, say) holds its
  // key this long, for the game to see it.
  var tapMs = 100;

  function showControls() {
    if (!pad.hidden || document.body.classList.contains('ended'))
      return;
    pad.hidden = false;
    actions.hidden = false;
    Module.layOut();
  }

  function inside(box, x, y) {
    return x >= box.left && x < box.right && y >= box.top && y < box.bottom;
  }

  // The arrow a finger on the pad is over: the arm in its direction from
  // the pad's middle, none in the middle itself or off the pad.
  function arrowAt(x, y) {
    var box = pad.getBoundingClientRect();
    if (!inside(box, x, y))
      return null;
    var dx = x - (box.left + box.right) / 2, dy = y - (box.top + box.bottom) / 2;
    var dead = box.width / 6;
    if (Math.abs(dx) < dead && Math.abs(dy) < dead)
      return null;
    if (Math.abs(dx) > Math.abs(dy))
      return dx < 0 ? 'ArrowLeft' : 'ArrowRight';
    return dy < 0 ? 'ArrowUp' : 'ArrowDown';
  }

  function codeAt(finger, x, y) {
    if (finger.button === null)
      return arrowAt(x, y);
    return inside(finger.button.getBoundingClientRect(), x, y) ? finger.button.dataset.code : null;
  }

  function showHeld() {
    for (var button of document.querySelectorAll('.controls button')) {
      var held = false;
      for (var id in fingers)
        held = held || Module.holdsKey('finger' + id) === button.dataset.code;
      button.classList.toggle('held', held);
    }
  }

  function follow(id, x, y) {
    var holder = 'finger' + id;
    var code = codeAt(fingers[id], x, y);
    if (code === null)
      Module.letGoKey(holder);
    else if (Module.holdKey(holder, code) && navigator.vibrate)
      navigator.vibrate(10);
    showHeld();
  }

  function lift(event) {
    if (!(event.pointerId in fingers))
      return;
    Module.letGoKey('finger' + event.pointerId);
    delete fingers[event.pointerId];
    showHeld();
  }

  function listen(controls, onPad) {
    controls.addEventListener('pointerdown', function(event) {
      var button = event.target.closest('button');
      if (!onPad && !button)
        return;
      event.preventDefault();
      controls.setPointerCapture(event.pointerId);
      fingers[event.pointerId] = { button: onPad ? null : button };
      follow(event.pointerId, event.clientX, event.clientY);
    });
    controls.addEventListener('pointermove', function(event) {
      if (event.pointerId in fingers)
        follow(event.pointerId, event.clientX, event.clientY);
    });
    for (var ending of ['pointerup', 'pointercancel', 'lostpointercapture'])
      controls.addEventListener(ending, lift);
    // A touch the page keeps for itself: the browser, expecting a scroll,
    // would otherwise hold back the game's timers for a tenth of a second.
    controls.addEventListener('touchstart', function(event) { event.preventDefault(); }, { passive: false });
    controls.addEventListener('contextmenu', function(event) { event.preventDefault(); });
    // A click with no pointer behind it: the button activated some other
    // way holds its key a moment.
    controls.addEventListener('click', function(event) {
      var button = event.target.closest('button');
      if (!button || event.detail !== 0)
        return;
      var holder = 'click' + button.dataset.code;
      Module.holdKey(holder, button.dataset.code);
      setTimeout(function() { Module.letGoKey(holder); }, tapMs);
    });
  }

  listen(pad, true);
  listen(actions, false);
  // The keys come up as the page is hidden or loses the focus; a finger
  // still down holds one again only as it moves.
  window.addEventListener('blur', showHeld);
  document.addEventListener('visibilitychange', showHeld);

  if (window.matchMedia('(pointer: coarse)').matches)
    showControls();
  window.addEventListener('pointerdown', function(event) {
    if (event.pointerType === 'touch')
      showControls();
  }, true);
  // The page's own gestures (a long press's menu, a double tap's zoom, a
  // pinch) would take the player's fingers from the game. The page lets
  // itself be zoomed, as a page should, but not by the game's gestures:
  // touch-action keeps them (index.html), and Safari on iOS, which pinches
  // whatever the page says, is told no by its own gesture events.
  document.addEventListener('contextmenu', function(event) { event.preventDefault(); });
  document.addEventListener('dblclick', function(event) { event.preventDefault(); });
  document.addEventListener('gesturestart', function(event) { event.preventDefault(); });
})();
