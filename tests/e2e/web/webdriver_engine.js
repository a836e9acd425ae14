// WebKit, the engine of Safari, as Debian ships it: WebKitGTK's
// MiniBrowser, started by WebKitWebDriver and driven over plain WebDriver
// (HTTP on 127.0.0.1). MiniBrowser has no headless mode: it runs on the X
// display the test gives it (DISPLAY). Its ways, met here:
// - every tab is a window of its own, each in sight;
// - a script cannot be run before the page's own, the origin's permissions
//   cannot be set, and there is no device or touch emulation;
// - a window's size is its outer size: the page's is asked for and the
//   window set by the difference;
// - the screenshot is of the whole page in sight; the test cuts out its box.
'use strict';
const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const net = require('net');
const os = require('os');
const path = require('path');

// The keys as WebDriver names them: the arrows, Return (the main Enter
// key), Escape and Meta by their codes; Space and P by what they type.
const keyCodes = { ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
                   Enter: '\uE006', Escape: '\uE00C', Space: ' ', KeyP: 'p', Meta: '\uE03D' };
// How long a script or a page's load may take, in milliseconds.
const scriptTimeout = 60000;

function miniBrowser() {
  const found = fs.readdirSync('/usr/lib').map((folder) => path.join('/usr/lib', folder, 'webkit2gtk-4.1', 'MiniBrowser'))
    .find((candidate) => fs.existsSync(candidate));
  if (!found)
    throw new Error('no WebKitGTK MiniBrowser under /usr/lib/*/webkit2gtk-4.1');
  return found;
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function make(downloads, inPage) {
  // A fresh profile of its own, removed at the end: the browser's data and
  // caches go there, and nothing is left behind.
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tessarn-webkit-'));
  const agent = new http.Agent({ keepAlive: true });
  let driver = null;
  let port = 0;
  let session = null;
  // The windows of the one profile, by number, and the one commands go to.
  let tabs = [];
  let current = null;
  // For each tab, the address the frame begins with that looks and
  // scripts go to, as a game embedded in a portal's page; none for the page.
  let frames = [];
  // Whether commands now go to a frame, not to the window's page.
  let inFrame = false;
  // The one keyboard of the session: a key held stays down from one
  // command to the next until it is let go.
  const source = 'keyboard';

  function request(method, where, body) {
    return new Promise((resolve, reject) => {
      const data = body === undefined ? undefined : JSON.stringify(body);
      const headers = data === undefined ? {} : { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(data) };
      const sent = http.request({ host: '127.0.0.1', port, method, path: where, headers, agent }, (answer) => {
        let text = '';
        answer.setEncoding('utf8');
        answer.on('data', (piece) => { text += piece; });
        answer.on('end', () => {
          const parsed = text ? JSON.parse(text) : { value: null };
          if (answer.statusCode >= 400)
            reject(new Error(`WebDriver ${method} ${where}: ${parsed.value.error}: ${parsed.value.message}`));
          else
            resolve(parsed.value);
        });
      });
      sent.on('error', reject);
      if (data !== undefined)
        sent.write(data);
      sent.end();
    });
  }

  function command(method, what, body) {
    return request(method, `/session/${session}${what}`, body);
  }

  async function startDriver() {
    port = await freePort();
    // A download goes to the user's folder for downloads: the test's.
    fs.mkdirSync(path.join(profile, 'config'));
    fs.writeFileSync(path.join(profile, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    // The graphics library's shader cache is not kept: it is written to
    // as the browser goes, even as the profile is being removed.
    const env = { ...process.env, XDG_DATA_HOME: path.join(profile, 'data'), XDG_CACHE_HOME: path.join(profile, 'cache'),
                  XDG_CONFIG_HOME: path.join(profile, 'config'), HOME: profile, MESA_SHADER_CACHE_DISABLE: 'true' };
    // A process group of its own, the browser's processes in it, so that
    // the end stops every one of them.
    driver = childProcess.spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore', detached: true });
    for (let tries = 0; ; tries++) {
      try {
        await request('GET', '/status');
        return;
      } catch (error) {
        if (tries > 200)
          throw error;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
    }
  }

  async function startSession() {
    const started = await request('POST', '/session', { capabilities: { alwaysMatch: {
      'webkitgtk:browserOptions': { binary: miniBrowser(), args: ['--automation'] } } } });
    session = started.sessionId;
    await command('POST', '/timeouts', { script: scriptTimeout, pageLoad: scriptTimeout, implicit: 0 });
    tabs = [await command('GET', '/window')];
    current = tabs[0];
    spare = null;
    inFrame = false;
    frames = [null];
  }

  async function endSession() {
    if (session) {
      await command('DELETE', '').catch(() => {});
      session = null;
    }
  }

  // A window kept open so that the session outlives the test's windows.
  let spare = null;

  // A new window is opened from a window that is still open.
  async function useOpenWindow() {
    if (current !== null)
      return;
    current = tabs.find((handle) => handle !== null) || spare;
    inFrame = false;
    await command('POST', '/window', { handle: current });
  }

  // Commands go to the tab's window, and to its frame if it has one,
  // unless they are for the page around the frame (`page`).
  async function use(tab, page) {
    const handle = tabs[tab || 0];
    if (handle !== current) {
      await command('POST', '/window', { handle });
      current = handle;
      inFrame = false;
    }
    const prefix = page ? null : frames[tab || 0];
    if (inFrame) {
      await command('POST', '/frame', { id: null });
      inFrame = false;
    }
    if (prefix) {
      const frame = await command('POST', '/execute/sync', { script:
        'var prefix = arguments[0];' +
        ' return Array.from(document.querySelectorAll("iframe")).find(function(f) { return f.src.startsWith(prefix); }) || null;',
        args: [prefix] });
      await command('POST', '/frame', { id: frame });
      inFrame = true;
    }
  }

  async function run(tab, fn, ...args) {
    await use(tab);
    return command('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args });
  }

  // An expression of the page's, whose value may be a promise.
  async function evaluate(tab, expression) {
    await use(tab);
    const answer = await command('POST', '/execute/async', { script: `
      var done = arguments[arguments.length - 1];
      function failed(error) { done({ error: String(error && error.stack || error) }); }
      try {
        Promise.resolve((0, eval)(arguments[0])).then(function(value) {
          done({ value: value === undefined ? null : value });
        }, failed);
      } catch (error) {
        failed(error);
      }`, args: [expression] });
    if (answer && answer.error !== undefined)
      throw new Error(answer.error);
    return answer.value;
  }

  async function key(tab, type, name) {
    await use(tab);
    await command('POST', '/actions', { actions: [{ type: 'key', id: source, actions: [{ type, value: keyCodes[name] || name }] }] });
    return true;
  }

  // The page's own size for a window: the window is set by how much larger
  // than the page it is.
  async function resize(tab, width, height) {
    await use(tab);
    const [outerWidth, outerHeight, innerWidth, innerHeight] = await command('POST', '/execute/sync', {
      script: 'return [window.outerWidth, window.outerHeight, window.innerWidth, window.innerHeight];', args: [] });
    await command('POST', '/window/rect', { width: width + outerWidth - innerWidth, height: height + outerHeight - innerHeight });
  }

  const commands = {
    async start({ args }) {
      if (args && args.length)
        throw new Error('webkit takes no switches');
      await startDriver();
      await startSession();
      await resize(0, 800, 600);
      return true;
    },
    async restart() {
      await endSession();
      await startSession();
      await resize(0, 800, 600);
      return true;
    },
    // MiniBrowser's tabs are not brought to the front by its driver: a tab
    // is a window here.
    async open_tab() {
      await useOpenWindow();
      const opened = await command('POST', '/window/new', { type: 'window' });
      tabs.push(opened.handle);
      frames.push(null);
      return tabs.length - 1;
    },
    async bring_to_front({ tab }) {
      await use(tab);
      return true;
    },
    // Closes the windows one after the other, each once its delay in
    // milliseconds has passed: WebDriver takes one command at a time. The
    // session ends with its last window: a blank one is kept open first.
    async close_tabs({ delays }) {
      const open = tabs.filter((handle, tab) => handle !== null && !(String(tab) in delays));
      if (open.length === 0)
        spare = (await command('POST', '/window/new', { type: 'window' })).handle;
      const started = Date.now();
      const order = Object.entries(delays).sort((a, b) => a[1] - b[1]);
      for (const [tab, delay] of order) {
        await new Promise((resolve) => setTimeout(resolve, Math.max(0, started + delay - Date.now())));
        await use(Number(tab));
        await command('DELETE', '/window');
        tabs[tab] = null;
        current = null;
      }
      return true;
    },
    async goto({ tab, url }) {
      await use(tab);
      await command('POST', '/url', { url });
      return true;
    },
    async reload({ tab }) {
      await use(tab);
      await command('POST', '/refresh', {});
      return true;
    },
    async key_down({ tab, key: name }) {
      return key(tab, 'keyDown', name);
    },
    async key_up({ tab, key: name }) {
      return key(tab, 'keyUp', name);
    },
    async capture({ tab, x, y, width, height }) {
      return run(tab, inPage.readCanvas, x, y, width, height);
    },
    async look({ tab, points }) {
      return run(tab, inPage.readPoints, points);
    },
    async evaluate({ tab, expression }) {
      return evaluate(tab, expression);
    },
    async use_frame({ tab, url }) {
      frames[tab || 0] = url || null;
      return true;
    },
    async resize({ tab, width, height }) {
      await resize(tab, width, height);
      return true;
    },
    // The whole page in sight, as a PNG in base64: the test cuts out the box.
    async screenshot({ tab }) {
      await use(tab);
      return command('GET', '/screenshot');
    },
    async emulate({ tab, width, height, ratio, touch }) {
      if (touch || ratio !== 1)
        throw new Error('webkit cannot emulate a touch screen or another pixel ratio');
      await resize(tab, width, height);
      return true;
    },
    async box({ tab, name, role }) {
      return run(tab, inPage.findControl, name, role);
    },
    async click({ tab, selector }) {
      await use(tab, true);
      // The element's reference is the one value of what the driver gives.
      const found = await command('POST', '/element', { using: 'css selector', value: selector });
      await command('POST', `/element/${Object.values(found)[0]}/click`, {});
      return true;
    },
    async stop() {
      await endSession();
      return true;
    },
  };

  return {
    commands,
    async end() {
      await endSession();
      if (driver) {
        const exited = driver.exitCode === null && new Promise((resolve) => driver.once('exit', resolve));
        try {
          process.kill(-driver.pid, 'SIGTERM');
        } catch (error) {
          // The group has ended already.
        }
        await exited;
      }
      agent.destroy();
      // The browser's last writes to its caches may still be landing.
      fs.rmSync(profile, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    },
  };
}

module.exports = { make };
