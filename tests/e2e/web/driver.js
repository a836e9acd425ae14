// Drives Debian's Chromium for the end-to-end tests: tabs of one profile,
// told what to do by one JSON command per line on stdin, answering each with one JSON
// line on stdout. Keys go through the browser's own input pipeline, as a
// player's do; looks read the game's canvas back.
//   node driver.js DOWNLOAD_FOLDER
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const readline = require('readline');
const puppeteer = require('puppeteer-core');

const downloads = process.argv[2];

// A fresh profile of its own, removed at the end: nothing is shared with
// another run, and nothing is left behind.
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tessarn-chromium-'));

// The browser's own slowing of hidden tabs is switched off, so that a tab
// in the background plays on at its pace, unless the test is of what a
// hidden tab does (`throttled`).
let throttled = false;
// Further switches of the test's: another display rate, say.
let extraArgs = [];

async function launch() {
  const unthrottled = ['--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                       '--disable-backgrounding-occluded-windows'];
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    defaultViewport: { width: 800, height: 600, deviceScaleFactor: 1 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync']
      .concat(throttled ? [] : unthrottled, extraArgs),
  });
}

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

let browser = null;
// The tabs of the one profile, by number; a command names its tab, or is
// for the first. Each tab has its own DevTools session, and its own
// fingers on the screen, by number.
let tabs = [];
let sessions = [];
let fingers = [];

// A new tab; or a new window, which, unlike a tab behind another, stays in
// sight, as two windows side by side do.
async function newPage(window) {
  if (!window)
    return browser.newPage();
  const session = await browser.target().createCDPSession();
  const { targetId } = await session.send('Target.createTarget', { url: 'about:blank', newWindow: true });
  await session.detach();
  const target = await browser.waitForTarget((t) => t._targetId === targetId);
  return target.page();
}

async function open(window) {
  const page = await newPage(window);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.evaluateOnNewDocument(noteFirstFrame);
  tabs.push(page);
  sessions.push(session);
  fingers.push({});
  frames.push(null);
  return tabs.length - 1;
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

let page = null;
let session = null;
// For each tab, the address the frame begins with that looks and scripts
// go to, as a game embedded in a portal's page; none for the page itself.
let frames = [];

function target(tab) {
  const prefix = frames[tab || 0];
  return prefix ? page.frames().find((frame) => frame.url().startsWith(prefix)) : page;
}

const commands = {
  async start({ background_throttling, args }) {
    throttled = Boolean(background_throttling);
    extraArgs = args || [];
    browser = await launch();
    await open();
    return true;
  },
  async restart() {
    await browser.close();
    tabs = [];
    sessions = [];
    fingers = [];
    frames = [];
    browser = await launch();
    await open();
    return true;
  },
  // Another tab of the same profile, or a window; gives its number.
  async open_tab({ window }) {
    return open(window);
  },
  // The tab in front, as a player switches to it; the others are hidden.
  async bring_to_front() {
    await page.bringToFront();
    return true;
  },
  // Closes the tabs at the same moment, each after its own delay in
  // milliseconds, as a player closes them: the pages are told they go.
  async close_tabs({ delays }) {
    await Promise.all(Object.entries(delays).map(([tab, delay]) =>
      new Promise((resolve) => setTimeout(resolve, delay)).then(() => tabs[tab].close({ runBeforeUnload: true }))));
    return true;
  },
  // Opens the address; `wait` says for what: the page's load, or only its
  // first answer ('commit'), for a page whose files may never come.
  async goto({ url, wait }) {
    await page.goto(url, { waitUntil: wait || 'load' });
    return true;
  },
  // A script run in each page of the tab before the page's own, from the
  // next page on.
  async before_each_page({ source }) {
    await page.evaluateOnNewDocument(source);
    return true;
  },
  // Gives the page's origin a permission, as a player's earlier choices or
  // the browser's judgement would.
  async grant({ origin, permissions }) {
    await browser.defaultBrowserContext().overridePermissions(origin, permissions);
    return true;
  },
  async reload() {
    await page.reload({ waitUntil: 'load' });
    return true;
  },
  async key_down({ key }) {
    await page.keyboard.down(key);
    return true;
  },
  async key_up({ key }) {
    await page.keyboard.up(key);
    return true;
  },
  async capture({ tab, x, y, width, height }) {
    return target(tab).evaluate(readCanvas, x, y, width, height);
  },
  async look({ tab, points }) {
    return target(tab).evaluate(readPoints, points);
  },
  async evaluate({ tab, expression }) {
    return target(tab).evaluate(expression);
  },
  // Looks and scripts go to the frame whose address begins so, from now
  // on; to the page itself for none.
  async use_frame({ tab, url }) {
    frames[tab || 0] = url || null;
    return true;
  },
  async resize({ width, height }) {
    await page.setViewport({ width, height, deviceScaleFactor: 1 });
    return true;
  },
  // The browser's own picture of a box of the page, in the display's pixels.
  async screenshot({ x, y, width, height }) {
    const shot = await session.send('Page.captureScreenshot', { format: 'png', clip: { x, y, width, height, scale: 1 } });
    return shot.data;
  },
  // The tab as a phone or tablet shows it: its screen in CSS pixels, the
  // display's pixels for each, a touch screen or none, and the screen's
  // safe area. Takes effect for the next page loaded.
  async emulate({ width, height, ratio, mobile, touch, insets }) {
    const portrait = height >= width;
    await session.send('Emulation.setDeviceMetricsOverride', {
      width, height, deviceScaleFactor: ratio, mobile,
      screenOrientation: { type: portrait ? 'portraitPrimary' : 'landscapePrimary', angle: portrait ? 0 : 90 } });
    await session.send('Emulation.setTouchEmulationEnabled', { enabled: touch, maxTouchPoints: 5 });
    await session.send('Emulation.setSafeAreaInsetsOverride', { insets: insets || {} });
    return true;
  },
  // The fingers on the screen now, by number, each at [x, y] in CSS
  // pixels: a finger named before and not now lifts, one not named before
  // goes down, and the rest move. Chromium lifts the fingers a touchEnd
  // names, and keeps the others down.
  async touch({ tab, points }) {
    const before = fingers[tab || 0];
    const listed = (ids, from) => ids.map((id) => ({ id: Number(id), x: from[id][0], y: from[id][1] }));
    const lifted = Object.keys(before).filter((id) => !(id in points));
    const added = Object.keys(points).filter((id) => !(id in before));
    const moved = Object.keys(points).some((id) => id in before && String(before[id]) !== String(points[id]));
    if (lifted.length)
      await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: listed(lifted, before) });
    if (added.length || moved)
      await session.send('Input.dispatchTouchEvent', { type: added.length ? 'touchStart' : 'touchMove',
                                                       touchPoints: listed(Object.keys(points), points) });
    fingers[tab || 0] = points;
    return true;
  },
  // The browser cancels every touch, as it does when it takes a gesture
  // for itself: no finger is down after.
  async touch_cancel({ tab }) {
    await session.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
    fingers[tab || 0] = {};
    return true;
  },
  // Where the control of that accessible name and role is, in CSS pixels;
  // null if the page shows none.
  async box({ name, role }) {
    const found = await page.$(`aria/${name}[role="${role}"]`);
    return found && found.boundingBox();
  },
  // What keeps Chromium from offering to install the page: none when it
  // would.
  async installability() {
    const answer = await session.send('Page.getInstallabilityErrors');
    return answer.installabilityErrors;
  },
  async click({ selector }) {
    await page.click(selector);
    return true;
  },
  async stop() {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    return true;
  },
};

async function main() {
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    const command = JSON.parse(line);
    page = tabs[command.tab || 0];
    session = sessions[command.tab || 0];
    let answer;
    try {
      answer = { value: await commands[command.op](command) };
    } catch (error) {
      answer = { error: String(error && error.stack || error) };
    }
    process.stdout.write(JSON.stringify(answer) + '\n');
    if (command.op === 'stop')
      break;
  }
}

main().finally(() => fs.rmSync(profile, { recursive: true, force: true }));
