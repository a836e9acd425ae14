// Drives a browser for the end-to-end tests of the page: tabs of one
// profile, told what to do by one JSON command per line on stdin, answering
// each with one JSON line on stdout. Keys go through the browser's own input
// pipeline, as a player's do; looks read the game's canvas back.
//   node driver.js DOWNLOAD_FOLDER [chromium|firefox|webkit]
// Chromium and Firefox are driven by puppeteer-core (puppeteer_engine.js),
// WebKit by its WebDriver (webdriver_engine.js). A command an engine cannot
// carry out answers an error that says so; the tests know which those are
// (browser.py) and skip them with the reason.
'use strict';
const readline = require('readline');

const downloads = process.argv[2];
const engineName = process.argv[3] || 'chromium';

// Notes, in each page, the page's clock when it first puts a frame on a
// canvas: the first frame a player sees.
function noteFirstFrame() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function() {
    if (window.tessarnFirstFrame === undefined)
      window.tessarnFirstFrame = performance.now();
    return put.apply(this, arguments);
  };
}

// A look's answer, with whether it is the first this page has given: that
// one waited on a page still starting (its script, its first frames), not
// on the look. Each reader below marks its page so, as it runs in the page.
//
// Reads a rectangle of the canvas as RGBA bytes, base64; null while the
// page has no canvas drawn yet.
function readCanvas(x, y, width, height) {
  const context = window.Module && window.Module.screenContext;
  if (!context)
    return null;
  const data = context.getImageData(x, y, width, height).data;
  let text = '';
  for (let i = 0; i < data.length; i += 0x8000)
    text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  const first = !window.tessarnLookedAt;
  window.tessarnLookedAt = true;
  return { value: btoa(text), first };
}

// The colours at a few points of the canvas, each as one number 0xRRGGBB,
// read in the page from the rectangle around them: a look sends back only
// what it asks for. null while the page has no canvas drawn yet.
function readPoints(points) {
  const context = window.Module && window.Module.screenContext;
  if (!context)
    return null;
  const xs = points.map((point) => point[0]);
  const ys = points.map((point) => point[1]);
  const left = Math.min(...xs);
  const top = Math.min(...ys);
  const width = Math.max(...xs) - left + 1;
  const data = context.getImageData(left, top, width, Math.max(...ys) - top + 1).data;
  const first = !window.tessarnLookedAt;
  window.tessarnLookedAt = true;
  return {
    value: points.map(([x, y]) => {
      const at = 4 * ((y - top) * width + x - left);
      return (data[at] << 16) | (data[at + 1] << 8) | data[at + 2];
    }),
    first,
  };
}

// Where the control of that accessible name and role is, in CSS pixels;
// null if the page shows none. For an engine whose driver has no query by
// accessible name: the page's controls are named by aria-label.
function findControl(name, role) {
  const found = Array.from(document.querySelectorAll('[aria-label]')).find((element) =>
    element.getAttribute('aria-label') === name &&
    (element.getAttribute('role') || element.localName) === role && element.getClientRects().length > 0);
  if (!found)
    return null;
  const box = found.getBoundingClientRect();
  return { x: box.x, y: box.y, width: box.width, height: box.height };
}

const inPage = { noteFirstFrame, readCanvas, readPoints, findControl };

const engines = {
  chromium: () => require('./puppeteer_engine.js').make('chrome', downloads, inPage),
  firefox: () => require('./puppeteer_engine.js').make('firefox', downloads, inPage),
  webkit: () => require('./webdriver_engine.js').make(downloads, inPage),
};

async function main() {
  const engine = engines[engineName]();
  const lines = readline.createInterface({ input: process.stdin });
  try {
    for await (const line of lines) {
      const command = JSON.parse(line);
      let answer;
      try {
        const run = engine.commands[command.op];
        if (!run)
          throw new Error(`${engineName} cannot ${command.op}`);
        answer = { value: await run(command) };
      } catch (error) {
        answer = { error: String(error && error.stack || error) };
      }
      process.stdout.write(JSON.stringify(answer) + '\n');
      if (command.op === 'stop')
        break;
    }
  } finally {
    await engine.end();
  }
}

main();
