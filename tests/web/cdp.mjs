// Headless Chromium driven through the DevTools protocol on a pipe, and a small static server:
// what the page tests need, from Node's own modules.
import {spawn} from 'node:child_process';
import {createServer} from 'node:http';
import {mkdtempSync, readFileSync, rmSync, statSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {extname, join, normalize} from 'node:path';

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.json': 'application/json',
  '.wasm': 'application/wasm', '.mp3': 'audio/mpeg', '.ttf': 'font/ttf', '.txt': 'text/plain',
};

// Serves a folder on 127.0.0.1; `hide` names files answered with 404, `damage` files served with
// one byte changed.
export function serve(folder, {hide = [], damage = []} = {}) {
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '');
    const file = join(folder, path || 'index.html');
    if (!file.startsWith(folder) || hide.includes(path)) {
      res.writeHead(404).end('not found');
      return;
    }
    let bytes;
    try {
      if (!statSync(file).isFile()) throw new Error('not a file');
      bytes = readFileSync(file);
    } catch {
      res.writeHead(404).end('not found');
      return;
    }
    if (damage.includes(path)) {
      bytes = Buffer.from(bytes);
      bytes[bytes.length >> 1] ^= 0x5a;
    }
    res.writeHead(200, {'Content-Type': TYPES[extname(file)] || 'application/octet-stream',
                        'Content-Length': bytes.length});
    res.end(bytes);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({server, url: `http://127.0.0.1:${server.address().port}/`}));
  });
}

export class Browser {
  static async launch(chromium) {
    const profile = mkdtempSync(join(tmpdir(), 'kelvarn-chromium-'));
    const args = [
      '--headless', '--remote-debugging-pipe', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--no-first-run', '--disable-quic', '--mute-audio', `--user-data-dir=${profile}`,
      '--window-size=1280,800',
    ];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    const child = spawn(chromium, [...args, 'about:blank'], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
    const b = new Browser(child, profile);
    child.stderr.on('data', (d) => { b.log += d; });
    return b;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.log = '';
    this.nextId = 1;
    this.pending = new Map();
    this.listeners = [];
    let buffer = '';
    child.stdio[4].on('data', (chunk) => {
      buffer += chunk.toString();
      let end;
      while ((end = buffer.indexOf('\0')) >= 0) {
        const message = JSON.parse(buffer.slice(0, end));
        buffer = buffer.slice(end + 1);
        if (message.id && this.pending.has(message.id)) {
          const {resolve, reject} = this.pending.get(message.id);
          this.pending.delete(message.id);
          if (message.error) reject(new Error(message.error.message));
          else resolve(message.result);
        } else {
          for (const l of this.listeners) l(message);
        }
      }
    });
  }

  send(method, params = {}, sessionId) {
    const id = this.nextId++;
    this.child.stdio[3].write(JSON.stringify({id, method, params, sessionId}) + '\0');
    return new Promise((resolve, reject) => this.pending.set(id, {resolve, reject}));
  }

  async newPage(url, width, height) {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId, targetId);
    page.console = [];
    this.listeners.push((m) => {
      if (m.sessionId === sessionId && m.method === 'Runtime.consoleAPICalled') {
        page.console.push(m.params.args.map((a) => a.value ?? a.description).join(' '));
      }
    });
    await page.send('Runtime.enable');
    await page.send('Emulation.setDeviceMetricsOverride',
                    {width, height, deviceScaleFactor: 1, mobile: false});
    await page.send('Page.navigate', {url});
    return page;
  }

  async close() {
    try { await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]); } catch {}
    const exited = new Promise((r) => this.child.once('exit', r));
    this.child.kill();
    await Promise.race([exited, new Promise((r) => setTimeout(r, 5000))]);
    try {
      rmSync(this.profile, {recursive: true, force: true, maxRetries: 10, retryDelay: 200});
    } catch (e) {
      console.log(`note: ${this.profile} left behind (${e.code})`);
    }
  }
}

export class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
  }
  send(method, params) {
    return this.browser.send(method, params, this.sessionId);
  }
  async eval(expression, {gesture = false} = {}) {
    const r = await this.send('Runtime.evaluate',
                              {expression, awaitPromise: true, returnByValue: true, userGesture: gesture});
    if (r.exceptionDetails) throw new Error(expression + ': ' + JSON.stringify(r.exceptionDetails));
    return r.result.value;
  }
  // Polls an expression until it is truthy; throws with `what` after `seconds`.
  async waitFor(expression, what, seconds = 60) {
    const end = Date.now() + seconds * 1000;
    for (;;) {
      const v = await this.eval(expression);
      if (v) return v;
      if (Date.now() > end) {
        throw new Error(`${what}: not within ${seconds} s (state ${await this.eval('window.kelvarnState')}; ` +
                        `console: ${this.console.slice(-5).join(' | ')})`);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  }
  // A real mouse click at the middle of an element: the user gesture browsers want for sound.
  async click(selector) {
    const box = await this.eval(`(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
                                 return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
    for (const type of ['mousePressed', 'mouseReleased']) {
      await this.send('Input.dispatchMouseEvent', {type, x: box[0], y: box[1], button: 'left', clickCount: 1});
    }
  }
  async key(key, code, keyCode, text) {
    await this.send('Input.dispatchKeyEvent', {type: 'keyDown', key, code, windowsVirtualKeyCode: keyCode, text});
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', key, code, windowsVirtualKeyCode: keyCode});
  }
  async screenshot() {
    const {data} = await this.send('Page.captureScreenshot', {format: 'png'});
    return Buffer.from(data, 'base64');
  }
  close() {
    return this.browser.send('Target.closeTarget', {targetId: this.targetId});
  }
}
