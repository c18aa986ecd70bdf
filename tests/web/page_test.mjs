// The demo's page in headless Chromium, served from 127.0.0.1:
//   node page_test.mjs WEB_DIR KELVARN_RENDER DATA_DIR [WORK_DIR]
// Checks the launcher form, still frames against the desktop's software device, the demo started
// with Launch (music playing, a key ending it, the form back), and the messages for a missing
// file, a damaged file and a browser without WebGL 2. Exits 77 (skipped) without Chromium or a
// web build.
import {execFileSync} from 'node:child_process';
import {existsSync, mkdirSync, readFileSync, writeFileSync} from 'node:fs';
import {join} from 'node:path';
import {Browser, serve} from './cdp.mjs';
import {decodePng, psnr} from './png.mjs';

const [webDir, render, dataDir, workDir = '/tmp/kelvarn-web-test'] = process.argv.slice(2);
const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((p) => existsSync(p));
if (!chromium) {
  console.log('skipped: Chromium is not installed (package chromium)');
  process.exit(77);
}
if (!webDir || !existsSync(join(webDir, 'kelvarn.wasm'))) {
  console.log(`skipped: no web build in ${webDir} (scripts/web makes it)`);
  process.exit(77);
}

// WebGL 2 at three ticks, and the software device once.
const STILL = {width: 320, height: 180,
               runs: [[150, ''], [1400, ''], [3200, ''], [1400, '&device=software']]};
const MIN_PSNR = 30;
let failures = 0;
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) ++failures;
};

async function section(name, body) {
  try {
    await body();
  } catch (e) {
    check(false, `${name}: ${e.message}`);
  }
}

mkdirSync(workDir, {recursive: true});
const {server, url} = await serve(webDir);
const browser = await Browser.launch(chromium);
try {
  await section('launcher', async () => {
    const page = await browser.newPage(url, 1280, 800);
    await page.waitFor(`window.kelvarnState === 'launcher' && document.querySelectorAll('.kelvarn-dialog select').length === 3`,
                       'the launcher form');
    const lists = await page.eval(`[...document.querySelectorAll('.kelvarn-dialog select')].map(s => [...s.options].map(o => o.textContent))`);
    check(lists[0].length === 2 && /^WebGL 2 device on .+ \(OpenGL ES 3\.0\)$/.test(lists[0][0]) &&
              /^Software rasterizer \(.+\)$/.test(lists[0][1]),
          `adapter list, WebGL 2 first: ${lists[0].join(', ')}`);
    check(lists[1].includes('640x480x32 RGB 8:8:8') &&
              (await page.eval(`document.querySelectorAll('.kelvarn-dialog select')[1].value`)) === '640x480x32 RGB 8:8:8',
          `mode list with 640x480 chosen: ${lists[1].length} modes`);
    check(lists[2].length === 1, `sound card list: ${lists[2].join(', ')}`);
    check(await page.eval(`document.querySelector('.kelvarn-check input').checked`), 'full screen ticked');
    writeFileSync(join(workDir, 'launcher.png'), await page.screenshot());

    // Launch in a window: the mode and the check box go through the page procedures.
    await page.eval(`(() => { const s = document.querySelectorAll('.kelvarn-dialog select')[1];
                      s.value = '800x600x32 RGB 8:8:8'; s.dispatchEvent(new Event('change')); })()`);
    await page.click('.kelvarn-check input');
    await page.waitFor(`!document.querySelector('.kelvarn-check input').checked`, 'the box cleared');
    await page.click('.kelvarn-default');
    await page.waitFor(`window.kelvarnState === 'running'`, 'the demo after Launch');
    await page.waitFor(`(() => { const c = document.querySelector('#stage canvas'); return c && c.width === 800 && c.height === 600; })()`,
                       'an 800 x 600 canvas');
    await page.waitFor(`kelvarnInstance.audioContext && kelvarnInstance.audioContext.state === 'running'`,
                       'a running audio context', 20);
    check(true, 'the audio context runs after Launch');
    const track = await page.waitFor(`kelvarnInstance.audioTrack`, 'the decoded track', 20);
    check(track.duration >= 112.5, `track decoded: ${track.duration.toFixed(3)} s at ${track.sampleRate} Hz, the whole timeline long`);
    const t0 = await page.eval(`kelvarnInstance.audioContext.currentTime`);
    await new Promise((r) => setTimeout(r, 3000));
    const playing = await page.eval(`kelvarnInstance.audioTrack.playing`);
    const t1 = await page.eval(`kelvarnInstance.audioContext.currentTime`);
    check(t1 - t0 > 2 && playing, `the music plays on (${(t1 - t0).toFixed(2)} s of audio in 3 s)`);
    const frames = await page.eval(`kelvarnInstance.framesPresented`);
    await new Promise((r) => setTimeout(r, 1000));
    const more = (await page.eval(`kelvarnInstance.framesPresented`)) - frames;
    check(more > 0, `the demo draws on WebGL 2: ${more} frames in a second`);
    writeFileSync(join(workDir, 'running.png'), await page.screenshot());

    // Pause holds the picture; 'e' switches wireframe on and off again.
    await page.send('Runtime.evaluate', {expression: `document.querySelector('#stage canvas').focus()`});
    const settle = () => new Promise((r) => setTimeout(r, 700));
    let last;
    const shot = async () => decodePng((last = await page.screenshot())).rgba;
    await page.key('Pause', 'Pause', 19);
    await settle();
    const held = await shot();
    await settle();
    const heldLater = await shot();
    await page.key('e', 'KeyE', 69, 'e');
    await settle();
    const wireframe = await shot();
    writeFileSync(join(workDir, 'wireframe.png'), last);
    await page.key('e', 'KeyE', 69, 'e');
    await settle();
    const solid = await shot();
    await page.key('Pause', 'Pause', 19);
    check(psnr(held, heldLater) > 50, `Pause holds the picture (${psnr(held, heldLater).toFixed(1)} dB apart)`);
    check(psnr(held, wireframe) < 30, `'e' draws wireframe (${psnr(held, wireframe).toFixed(1)} dB from solid)`);
    check(psnr(held, solid) > 50, `'e' again draws solid (${psnr(held, solid).toFixed(1)} dB apart)`);

    // 'q' ends the demo at the next tick; the launcher comes back in a fresh program.
    await page.key('q', 'KeyQ', 81, 'q');
    await page.waitFor(`window.kelvarnState === 'launcher' && document.querySelectorAll('.kelvarn-dialog select').length === 3`,
                       'the launcher again after q', 30);
    check(true, "'q' ends the demo and the launcher returns");
    await page.close();
  });

  await section('still frames', async () => {
    for (const [tick, device] of STILL.runs) {
      const size = `${STILL.width}x${STILL.height}`;
      const page = await browser.newPage(`${url}?tick=${tick}&size=${size}${device}`, STILL.width, STILL.height);
      const start = Date.now();
      await page.waitFor(`window.kelvarnState === 'done' || window.kelvarnState === 'error'`, `still ${tick}`, 120);
      const title = await page.eval('document.title');
      const pixels = Buffer.from(await page.eval(`(() => {
          const c = document.querySelector('#stage canvas');
          const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
          let s = ''; for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
          return btoa(s); })()`), 'base64');
      const layout = await page.eval(`(() => { const r = document.querySelector('#stage canvas').getBoundingClientRect();
          return [r.left, r.top, r.width, r.height, document.querySelectorAll('#page > :not(#stage):not([hidden])').length]; })()`);
      writeFileSync(join(workDir, `still-${tick}.png`), await page.screenshot());
      const pattern = join(workDir, 'native-%05d.png');
      execFileSync(render, ['--data', dataDir, '--size', size, '--ticks', `${tick}:${tick}`, '--out', pattern],
                   {env: {...process.env, SDL_VIDEODRIVER: 'dummy', SDL_AUDIODRIVER: 'dummy'}});
      const native = decodePng(readFileSync(join(workDir, `native-${String(tick).padStart(5, '0')}.png`)));
      const db = psnr(pixels, native.rgba);
      check(title === `tick ${tick}`, `still ${tick}: title "${title}"`);
      check(layout[0] === 0 && layout[1] === 0 && layout[2] === STILL.width && layout[3] === STILL.height,
            `still ${tick}: the canvas fills the page (${layout.slice(0, 4).join(' ')})`);
      check(db >= MIN_PSNR, `still ${tick}${device}: PSNR ${db.toFixed(2)} dB against the desktop (${Date.now() - start} ms)`);
      await page.close();
    }
  });

  await section('no WebGL 2', async () => {
    const page = await browser.newPage('about:blank', 800, 600);
    await page.send('Page.enable');
    await page.send('Page.addScriptToEvaluateOnNewDocument', {source:
        `const plain = HTMLCanvasElement.prototype.getContext;
         HTMLCanvasElement.prototype.getContext = function(kind, ...rest) {
           return kind === 'webgl2' ? null : plain.call(this, kind, ...rest); };`});
    await page.send('Page.navigate', {url});
    await page.waitFor(`window.kelvarnState === 'error'`, 'the WebGL 2 message');
    const text = await page.eval(`document.getElementById('problem-text').textContent`);
    check(/WebGL 2/.test(text), `no WebGL 2: "${text.slice(0, 60)}…"`);
    await page.close();
  });
} finally {
  await browser.close();
  server.close();
}

// A missing and a damaged file, each named in the page.
for (const [what, options, expected] of [
  ['missing', {hide: ['Textures.dat']}, /Textures\.dat is missing/],
  ['damaged', {damage: ['Scene.dat']}, /Scene\.dat is damaged/],
]) {
  const {server: s, url: u} = await serve(webDir, options);
  const b = await Browser.launch(chromium);
  try {
    const page = await b.newPage(u, 800, 600);
    await page.waitFor(`window.kelvarnState === 'error'`, `the message for a ${what} file`);
    const text = await page.eval(`document.getElementById('problem-text').textContent`);
    check(expected.test(text), `${what} file: "${text}"`);
    check(!(await page.eval(`document.querySelector('#stage canvas')`)), `${what} file: no canvas`);
  } catch (e) {
    check(false, `${what} file: ${e.message}`);
  } finally {
    await b.close();
    s.close();
  }
}

console.log(failures ? `${failures} checks failed` : 'every check passed');
process.exit(failures ? 1 : 0);
