// Chromium (over the DevTools protocol) and Firefox (over WebDriver BiDi),
// each Debian's own, through puppeteer-core. What only Chromium's DevTools
// protocol can do (device and touch emulation, the safe area, its
// installability check) is Chromium's alone here.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

// Each engine's own ways with keys. Over BiDi puppeteer sends 'Enter' as
// the keypad's Enter (WebDriver's \uE007, code NumpadEnter), which the game,
// as on the desktop, does not take for Enter: the main Enter key is
// WebDriver's Return, \uE006. Space and P are the characters they type.
const keyNames = {
  chrome: {},
  firefox: { Enter: '\uE006', Space: ' ', KeyP: 'p' },
};

function launchOptions(engine, profile, downloads, throttled, extraArgs) {
  const viewport = { width: 800, height: 600, deviceScaleFactor: 1 };
  if (engine === 'firefox') {
    return {
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true, userDataDir: profile,
      defaultViewport: viewport, args: extraArgs,
      extraPrefsFirefox: {
        // A downloaded screenshot goes straight to the test's folder.
        'browser.download.dir': downloads, 'browser.download.folderList': 2,
        'browser.download.useDownloadDir': true, 'browser.download.always_ask_before_handling_new_types': false,
        'browser.download.start_downloads_in_tmp_dir': false,
        // Hidden tabs' timers run at their pace unless the test is of
        // what a hidden tab does.
        ...(throttled ? {} : { 'dom.min_background_timeout_value': 4,
                               'dom.timeout.enable_budget_timer_throttling': false }),
      },
    };
  }
  // The browser's own slowing of hidden tabs is switched off, so that a tab
  // in the background plays on at its pace, unless the test is of what a
  // hidden tab does.
  const unthrottled = ['--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                       '--disable-backgrounding-occluded-windows'];
  const root = process.getuid && process.getuid() === 0;
  return {
    executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile, defaultViewport: viewport,
    args: (root ? ['--no-sandbox'] : []).concat(['--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
                                                throttled ? [] : unthrottled, extraArgs),
  };
}

function make(engine, downloads, inPage) {
  // A fresh profile of its own, removed at the end: nothing is shared with
  // another run, and nothing is left behind.
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), `tessarn-${engine}-`));
  const chrome = engine === 'chrome';
  let throttled = false;
  let extraArgs = [];
  let browser = null;
  // The tabs of the one profile, by number; a command names its tab, or is
  // for the first. In Chromium each tab has its own DevTools session, and
  // its own fingers on the screen, by number.
  let tabs = [];
  let sessions = [];
  let fingers = [];
  // For each tab, the address the frame begins with that looks and scripts
  // go to, as a game embedded in a portal's page; none for the page itself.
  let frames = [];

  function launch() {
    return puppeteer.launch(launchOptions(engine, profile, downloads, throttled, extraArgs));
  }

  // A new tab; or a new window, which, unlike a tab behind another, stays
  // in sight, as two windows side by side do.
  async function open(window) {
    const page = await browser.newPage(window ? { type: 'window' } : undefined);
    let session = null;
    if (chrome) {
      session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    }
    await page.evaluateOnNewDocument(inPage.noteFirstFrame);
    tabs.push(page);
    sessions.push(session);
    fingers.push({});
    frames.push(null);
    return tabs.length - 1;
  }

  function page(tab) {
    return tabs[tab || 0];
  }

  function session(tab) {
    return sessions[tab || 0];
  }

  function target(tab) {
    const prefix = frames[tab || 0];
    return prefix ? page(tab).frames().find((frame) => frame.url().startsWith(prefix)) : page(tab);
  }

  function keyName(key) {
    return keyNames[engine][key] || key;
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
    async bring_to_front({ tab }) {
      await page(tab).bringToFront();
      return true;
    },
    // Closes the tabs at the same moment, each after its own delay in
    // milliseconds, as a player closes them: the pages are told they go.
    async close_tabs({ delays }) {
      await Promise.all(Object.entries(delays).map(([tab, delay]) =>
        new Promise((resolve) => setTimeout(resolve, delay)).then(() => tabs[tab].close({ runBeforeUnload: true }))));
      return true;
    },
    // Opens the address, and waits for the page's load.
    async goto({ tab, url }) {
      await page(tab).goto(url, { waitUntil: 'load' });
      return true;
    },
    // A script run in each page of the tab before the page's own, from the
    // next page on.
    async before_each_page({ tab, source }) {
      await page(tab).evaluateOnNewDocument(source);
      return true;
    },
    // Gives the page's origin a permission, as a player's earlier choices
    // or the browser's judgement would.
    async grant({ origin, permissions }) {
      await browser.defaultBrowserContext().overridePermissions(origin, permissions);
      return true;
    },
    async reload({ tab }) {
      await page(tab).reload({ waitUntil: 'load' });
      return true;
    },
    async key_down({ tab, key }) {
      await page(tab).keyboard.down(keyName(key));
      return true;
    },
    async key_up({ tab, key }) {
      await page(tab).keyboard.up(keyName(key));
      return true;
    },
    async capture({ tab, x, y, width, height }) {
      return target(tab).evaluate(inPage.readCanvas, x, y, width, height);
    },
    async look({ tab, points }) {
      return target(tab).evaluate(inPage.readPoints, points);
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
    async resize({ tab, width, height }) {
      await page(tab).setViewport({ width, height, deviceScaleFactor: 1 });
      return true;
    },
    // The browser's own picture of a box of the page, in the display's
    // pixels, as a PNG in base64.
    async screenshot({ tab, x, y, width, height }) {
      if (!chrome)
        return page(tab).screenshot({ clip: { x, y, width, height }, encoding: 'base64' });
      const shot = await session(tab).send('Page.captureScreenshot',
                                           { format: 'png', clip: { x, y, width, height, scale: 1 } });
      return shot.data;
    },
    async box({ tab, name, role }) {
      const found = await page(tab).$(`aria/${name}[role="${role}"]`);
      return found && found.boundingBox();
    },
    async click({ tab, selector }) {
      await page(tab).click(selector);
      return true;
    },
    async stop() {
      await browser.close();
      browser = null;
      return true;
    },
  };

  // Chromium's DevTools protocol alone.
  const chromeCommands = {
    // The tab as a phone or tablet shows it: its screen in CSS pixels, the
    // display's pixels for each, a touch screen or none, and the screen's
    // safe area. Takes effect for the next page loaded.
    async emulate({ tab, width, height, ratio, mobile, touch, insets }) {
      const portrait = height >= width;
      await session(tab).send('Emulation.setDeviceMetricsOverride', {
        width, height, deviceScaleFactor: ratio, mobile,
        screenOrientation: { type: portrait ? 'portraitPrimary' : 'landscapePrimary', angle: portrait ? 0 : 90 } });
      await session(tab).send('Emulation.setTouchEmulationEnabled', { enabled: touch, maxTouchPoints: 5 });
      await session(tab).send('Emulation.setSafeAreaInsetsOverride', { insets: insets || {} });
      return true;
    },
    // The fingers on the screen now, by number, each at [x, y] in CSS
    // pixels: a finger named before and not now lifts, one not named
    // before goes down, and the rest move. Chromium lifts the fingers a
    // touchEnd names, and keeps the others down.
    async touch({ tab, points }) {
      const before = fingers[tab || 0];
      const listed = (ids, from) => ids.map((id) => ({ id: Number(id), x: from[id][0], y: from[id][1] }));
      const lifted = Object.keys(before).filter((id) => !(id in points));
      const added = Object.keys(points).filter((id) => !(id in before));
      const moved = Object.keys(points).some((id) => id in before && String(before[id]) !== String(points[id]));
      if (lifted.length)
        await session(tab).send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: listed(lifted, before) });
      if (added.length || moved)
        await session(tab).send('Input.dispatchTouchEvent', { type: added.length ? 'touchStart' : 'touchMove',
                                                              touchPoints: listed(Object.keys(points), points) });
      fingers[tab || 0] = points;
      return true;
    },
    // The browser cancels every touch, as it does when it takes a gesture
    // for itself: no finger is down after.
    async touch_cancel({ tab }) {
      await session(tab).send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
      fingers[tab || 0] = {};
      return true;
    },
    // What keeps Chromium from offering to install the page: none when it
    // would.
    async installability({ tab }) {
      const answer = await session(tab).send('Page.getInstallabilityErrors');
      return answer.installabilityErrors;
    },
  };

  // Elsewhere a laptop's screen, with no touch, is only a window's size.
  const otherCommands = {
    async emulate({ tab, width, height, ratio, touch }) {
      if (touch || ratio !== 1)
        throw new Error(`${engine} cannot emulate a touch screen or another pixel ratio`);
      await page(tab).setViewport({ width, height, deviceScaleFactor: 1 });
      return true;
    },
  };

  return {
    commands: Object.assign(commands, chrome ? chromeCommands : otherCommands),
    async end() {
      if (browser)
        await browser.close().catch(() => {});
      fs.rmSync(profile, { recursive: true, force: true });
    },
  };
}

module.exports = { make };
