// The picture's size and place, and the touch controls' places beside it.
// The game's canvas stays 640x480 whatever the screen; the page shows it
// - at a whole number of the display's pixels for each of the game's, the
//   canvas itself, never blurred, where that fills enough of the screen;
// - otherwise "sharp", on a picture of its own: the frame enlarged by the
//   next whole number without smoothing, then reduced, smoothed, to the
//   room there is. The game's pixels stay square and even, and only the
//   display's pixels on their edges are blended.
// Either way 4:3, inside the screen's safe area, beside the notes and never
// under a button.
(function() {
  var frameWidth = 640, frameHeight = 480;
  // A whole-number scale is kept while it fills at least this share of the
  // largest 4:3 area that fits.
  var wholeShare = 0.8;
  // The controls' buttons, in CSS pixels: never smaller than a fingertip.
  var smallestButton = 48, largestButton = 72, smallestGap = 8;
  var screen = document.getElementById('screen');
  var picture = document.getElementById('picture');
  var notes = document.getElementById('notes');
  var pad = document.getElementById('pad');
  var actions = document.getElementById('actions');
  var safeArea = document.getElementById('safe-area');
  var enlarged = document.createElement('canvas');
  // The whole number the picture is enlarged by; 0 while the canvas itself
  // is shown.
  var enlargeBy = 0;

  function safeBox() {
    var style = getComputedStyle(safeArea);
    var top = parseFloat(style.paddingTop), right = parseFloat(style.paddingRight);
    var bottom = parseFloat(style.paddingBottom), left = parseFloat(style.paddingLeft);
    return { x: left, y: top, width: window.innerWidth - left - right, height: window.innerHeight - top - bottom };
  }

  // Device pixels, so that a picture's edges fall on the display's own.
  function snap(length, ratio) {
    return Math.round(length * ratio) / ratio;
  }

  // The picture's size in the display's pixels for a box, and the whole
  // number the sharp picture is enlarged by (0 for the canvas itself).
  function pictureSize(box, ratio) {
    var quarters = Math.max(1, Math.floor(Math.min(box.width * ratio / 4, box.height * ratio / 3)));
    var fill = quarters * 4 / frameWidth;
    var whole = Math.floor(fill);
    if (whole >= 1 && (whole / fill) * (whole / fill) >= wholeShare)
      return { width: frameWidth * whole, height: frameHeight * whole, enlargeBy: 0 };
    return { width: quarters * 4, height: quarters * 3, enlargeBy: Math.ceil(fill) };
  }

  function place(element, x, y, width, height) {
    element.style.left = x + 'px';
    element.style.top = y + 'px';
    if (width !== undefined) {
      element.style.width = width + 'px';
      element.style.height = height + 'px';
    }
  }

  // The sharp picture is drawn on a canvas as large as the page, whose
  // pixels are the display's own wherever the picture lies; an element of
  // its size would be put between them, and blurred. Where the picture is
  // drawn on it; null while the canvas itself is shown.
  var drawn = null;
  // Whether the game has shown a frame yet.
  var framed = false;

  // Draws the frame's rows from top to bottom (exclusive), or all of them,
  // on the sharp picture. The picture is drawn whole each time, clipped to
  // the rows' band, so that a band comes out as the whole picture would;
  // the band reaches a game pixel past the rows, which the smoothing of
  // their edges reads.
  function drawSharp(top, bottom) {
    var width = frameWidth * enlargeBy, height = frameHeight * enlargeBy;
    if (enlarged.width !== width || enlarged.height !== height) {
      enlarged.width = width;
      enlarged.height = height;
      top = 0;
      bottom = frameHeight;
    }
    var from = Math.max(0, top - 1), to = Math.min(frameHeight, bottom + 1);
    var big = enlarged.getContext('2d', { alpha: false });
    big.imageSmoothingEnabled = false;
    big.drawImage(screen, 0, from, frameWidth, to - from, 0, from * enlargeBy, width, (to - from) * enlargeBy);
    var shown = picture.getContext('2d', { alpha: false });
    var bandTop = drawn.y + Math.floor(from * drawn.height / frameHeight);
    var bandBottom = drawn.y + Math.ceil(to * drawn.height / frameHeight);
    shown.save();
    shown.beginPath();
    shown.rect(drawn.x, bandTop, drawn.width, bandBottom - bandTop);
    shown.clip();
    shown.imageSmoothingEnabled = true;
    shown.imageSmoothingQuality = 'low';
    shown.drawImage(enlarged, drawn.x, drawn.y, drawn.width, drawn.height);
    shown.restore();
  }

  // The sharp picture on a canvas of that size, in the display's pixels,
  // at that place on it: drawn again only where the size or the place
  // changed, and only once the game has shown a frame. The page is laid
  // out several times as it starts, and on a phone each drawing of the
  // picture is a good part of the start's time.
  function showSharp(width, height, at) {
    var resized = picture.width !== width || picture.height !== height;
    if (resized) {
      // A canvas given a size is cleared.
      picture.width = width;
      picture.height = height;
    }
    var moved = !drawn || ['x', 'y', 'width', 'height'].some(function(side) { return drawn[side] !== at[side]; });
    drawn = at;
    if (!framed || !(resized || moved))
      return;
    if (!resized) {
      var shown = picture.getContext('2d', { alpha: false });
      shown.fillStyle = '#000';
      shown.fillRect(0, 0, width, height);
    }
    drawSharp(0, frameHeight);
  }

  // Whether a length in CSS pixels is one the page lays out exactly.
  function exact(length) {
    return Number.isInteger(length * 64);
  }

  // Places the picture in the box: at its top, or in its middle; gives
  // where it is, in CSS pixels.
  function showPicture(box, atTop) {
    var ratio = window.devicePixelRatio || 1;
    var size = pictureSize(box, ratio);
    var width = size.width / ratio, height = size.height / ratio;
    var x = snap(box.x + (box.width - width) / 2, ratio);
    var y = snap(atTop ? box.y : box.y + (box.height - height) / 2, ratio);
    var itself = size.enlargeBy === 0 && exact(x) && exact(y) && exact(width) && exact(height);
    enlargeBy = itself ? 0 : size.enlargeBy || size.width / frameWidth;
    screen.hidden = !itself;
    picture.hidden = itself;
    if (itself) {
      place(screen, x, y, width, height);
      drawn = null;
    } else {
      place(picture, 0, 0, window.innerWidth, window.innerHeight);
      showSharp(Math.round(window.innerWidth * ratio), Math.round(window.innerHeight * ratio),
                { x: Math.round(x * ratio), y: Math.round(y * ratio), width: size.width, height: size.height });
    }
    picture.dataset.box = [x, y, width, height].join(' ');
    place(notes, 0, y + height);
    return { x: x, y: y, width: width, height: height };
  }

  function sizeControls(area) {
    var button = Math.max(smallestButton, Math.min(largestButton, Math.floor(Math.min(area.width, area.height) / 8)));
    var gap = Math.max(smallestGap, Math.round(button / 5));
    for (var controls of [pad, actions]) {
      controls.style.setProperty('--size', button + 'px');
      controls.style.setProperty('--gap', gap + 'px');
    }
    return { gap: gap, pad: 3 * button + 2 * gap, actions: 2 * button + gap };
  }

  // Portrait: the picture at the top as wide as the room left by the
  // controls beneath it, the pad on the left and the other buttons on the
  // right. Landscape: the picture as tall as it can be between the pad in
  // one margin and the other buttons in the other.
  function layOutWithControls(area, notesHeight) {
    var size = sizeControls(area);
    var gap = size.gap;
    if (area.height >= area.width) {
      var shown = showPicture({ x: area.x, y: area.y, width: area.width,
                                height: area.height - notesHeight - size.pad - 2 * gap }, true);
      var top = shown.y + shown.height + notesHeight + gap;
      var middle = top + (area.y + area.height - top - size.pad) / 2;
      place(pad, area.x + gap, middle);
      place(actions, area.x + area.width - gap - size.actions, middle + (size.pad - size.actions) / 2);
    } else {
      showPicture({ x: area.x + size.pad + 2 * gap, y: area.y,
                    width: area.width - size.pad - size.actions - 4 * gap, height: area.height - notesHeight }, false);
      place(pad, area.x + gap, area.y + (area.height - size.pad) / 2);
      place(actions, area.x + area.width - gap - size.actions, area.y + (area.height - size.actions) / 2);
    }
  }

  Module.layOut = function() {
    var area = safeBox();
    var notesHeight = notes.offsetHeight;
    if (pad.hidden)
      showPicture({ x: area.x, y: area.y, width: area.width, height: area.height - notesHeight }, false);
    else
      layOutWithControls(area, notesHeight);
  };

  // Each frame the game shows is drawn again on the sharp picture: the
  // rows of it that changed, at the display's next frame, not in the
  // game's pass, which so ends sooner; frames the game shows before then
  // are drawn together.
  var pending = null;

  function drawPending() {
    var rows = pending;
    pending = null;
    if (enlargeBy !== 0)
      drawSharp(rows.top, rows.bottom);
  }

  Module.onFrame = function(top, bottom) {
    framed = true;
    if (enlargeBy === 0)
      return;
    if (pending) {
      pending = { top: Math.min(pending.top, top), bottom: Math.max(pending.bottom, bottom) };
      return;
    }
    pending = { top: top, bottom: bottom };
    requestAnimationFrame(drawPending);
  };

  // A canvas the browser lost and gave back (its GPU process restarted) is
  // blank until the game's frame is put on it again.
  function showAgain() {
    if (Module['_web_show_screen_again'])
      Module['_web_show_screen_again']();
  }
  screen.addEventListener('contextrestored', showAgain);
  picture.addEventListener('contextrestored', showAgain);

  window.addEventListener('resize', Module.layOut);
  Module.layOut();
  screen.focus();
})();
