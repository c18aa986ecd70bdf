// The page around the program: fetches the program and its data with a progress bar, checks
// every file against files.json, checks for WebGL 2, and runs the program in one of three ways:
//
//   index.html                      the launcher, then the demo; closing it returns to the launcher
//   index.html?tick=N&size=WxH      a still frame: ticks 1 to N without waiting, tick N drawn into a
//                                   canvas that fills the page, the title set to "tick N"
//   index.html?bench[&size=WxH][&step=S]  every S-th tick's frame (45 by default) as fast as they
//                                   come, the frame rate shown in the page
// Still and benchmark runs take &device=software to draw with the software device.
//
// What tests read: window.kelvarnState ("loading", "launcher", "running", "done", "error"),
// window.kelvarnInstance (the running program's module), window.kelvarnBench.
(function () {
  'use strict';

  const DATA_FOLDER = '/kelvarn';
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  let compiledProgram = null;
  let dataFiles = [];

  function setState(state) {
    window.kelvarnState = state;
    document.documentElement.dataset.state = state;
  }

  function fail(text) {
    setState('error');
    $('loading').hidden = true;
    $('problem').hidden = false;
    $('problem-text').textContent = text;
    console.error('kelvarn: ' + text);
  }

  function showMessage(caption, text, isError) {
    const box = document.createElement('div');
    box.textContent = caption + ': ' + text;
    $('messages').appendChild(box);
    (isError ? console.error : console.log)('kelvarn: ' + caption + ': ' + text);
  }

  function parseSize(text, fallback) {
    const m = /^(\d{1,5})x(\d{1,5})$/.exec(text || '');
    if (!m) return fallback;
    const w = Number(m[1]), h = Number(m[2]);
    return w >= 16 && h >= 16 && w <= 8192 && h <= 8192 ? [w, h] : fallback;
  }

  // Still and benchmark runs draw with WebGL 2 unless ?device=software asks for the software
  // device.
  function openGl() {
    return params.get('device') === 'software' ? 0 : 1;
  }

  function hasWebGL2() {
    try {
      return !!document.createElement('canvas').getContext('webgl2');
    } catch (e) {
      return false;
    }
  }

  // Fetches one file with its bytes counted into the progress bar.
  async function fetchCounted(name, progress) {
    let response;
    try {
      response = await fetch(name, {cache: 'no-cache'});
    } catch (e) {
      throw new Error(name + ' cannot be fetched: ' + e.message);
    }
    if (!response.ok) {
      throw new Error(name + ' is missing (the server answered ' + response.status + ' ' +
                      response.statusText + ').');
    }
    if (!response.body || !response.body.getReader) {
      const bytes = new Uint8Array(await response.arrayBuffer());
      progress(bytes.length);
      return bytes;
    }
    const reader = response.body.getReader();
    const chunks = [];
    let length = 0;
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      chunks.push(value);
      length += value.length;
      progress(value.length);
    }
    const bytes = new Uint8Array(length);
    let at = 0;
    for (const c of chunks) {
      bytes.set(c, at);
      at += c.length;
    }
    return bytes;
  }

  async function sha256(bytes) {
    const digest = await crypto.subtle.digest('SHA-256', bytes);
    return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
  }

  // The program and every data file, each checked against the list.
  async function loadEverything() {
    let list;
    try {
      const response = await fetch('files.json', {cache: 'no-cache'});
      if (!response.ok) throw new Error('the server answered ' + response.status);
      list = await response.json();
    } catch (e) {
      throw new Error('files.json, the list of the demo\'s files, cannot be read (' + e.message + ').');
    }
    const total = list.reduce((sum, f) => sum + f.size, 0);
    let loaded = 0;
    const bar = $('progress');
    const progress = (n) => {
      loaded += n;
      bar.max = Math.max(total, loaded);
      bar.value = loaded;
      $('loading-detail').textContent = (loaded / 1048576).toFixed(1) + ' of ' +
          (bar.max / 1048576).toFixed(1) + ' MB';
    };
    const program = fetchCounted('kelvarn.wasm', progress).then((bytes) => {
      bar.max += bytes.length; // its size is known only now
      return WebAssembly.compile(bytes).catch((e) => {
        throw new Error('kelvarn.wasm is damaged: ' + e.message);
      });
    });
    const canHash = !!(window.crypto && crypto.subtle);
    const files = list.map(async (entry) => {
      const bytes = await fetchCounted(entry.name, progress);
      if (bytes.length !== entry.size) {
        throw new Error(entry.name + ' is damaged: it has ' + bytes.length + ' bytes where ' +
                        entry.size + ' were expected.');
      }
      // Without a secure context the browser offers no hash; the size is checked all the same.
      if (canHash && (await sha256(bytes)) !== entry.sha256) {
        throw new Error(entry.name + ' is damaged: its contents differ from the ones built.');
      }
      return {name: entry.name, bytes};
    });
    const [compiled, ...data] = await Promise.all([program, ...files]);
    return {compiled, data};
  }

  function loadScript(src) {
    return new Promise((resolve, reject) => {
      const s = document.createElement('script');
      s.src = src;
      s.onload = resolve;
      s.onerror = () => reject(new Error(src + ' is missing.'));
      document.head.appendChild(s);
    });
  }

  // A fresh program with the data files in its folder: every run starts as a new process would.
  function newInstance(extra) {
    const settings = Object.assign({
      noInitialRun: true,
      stage: $('stage'),
      formHost: $('forms'),
      showMessage,
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(compiledProgram, imports).then((instance) => {
          receive(instance, compiledProgram);
        });
        return {};
      },
      preRun: [(module) => {
        module.FS.mkdir(DATA_FOLDER);
        module.FS.mkdir(DATA_FOLDER + '/fonts');
        for (const f of dataFiles) module.FS.writeFile(DATA_FOLDER + '/' + f.name, f.bytes);
      }],
    }, extra || {});
    return createKelvarn(settings);
  }

  function clearStage() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    $('stage').textContent = '';
    $('forms').textContent = '';
  }

  // The launcher, then the demo; when the program ends, a new one shows the launcher again.
  async function runDemo() {
    for (;;) {
      clearStage();
      const program = await newInstance();
      window.kelvarnInstance = program;
      setState('launcher');
      const observer = new MutationObserver(() => {
        if ($('stage').querySelector('canvas:not([style*="display: none"])')) setState('running');
      });
      observer.observe($('stage'), {subtree: true, childList: true, attributes: true});
      const code = await program.ccall('main', 'number', [], [], {async: true});
      observer.disconnect();
      if (program.audioContext) program.audioContext.close().catch(() => {});
      if (code !== 0) {
        clearStage();
        fail('The demo stopped with an error (exit code ' + code + '); the browser\'s console ' +
             'says why.');
        return;
      }
    }
  }

  async function runStill(tick, size) {
    document.body.classList.add('still');
    const program = await newInstance();
    window.kelvarnInstance = program;
    setState('running');
    const code = await program.ccall('kelvarn_still', 'number',
        ['number', 'number', 'number', 'number', 'number', 'number', 'number'],
        [tick, tick, 1, size[0], size[1], 0, openGl()], {async: true});
    if (code !== 0) {
      fail('The still frame could not be drawn.');
      return;
    }
    document.title = 'tick ' + tick;
    setState('done');
  }

  async function runBench(size) {
    const text = $('bench');
    text.hidden = false;
    text.textContent = 'Benchmark at ' + size[0] + 'x' + size[1] + '…';
    const program = await newInstance({
      onStillStatus: (status) => { text.textContent = status; },
      onBench: (summary, fps, frames) => {
        text.textContent = summary;
        window.kelvarnBench = {fps, frames, width: size[0], height: size[1], summary};
      },
    });
    window.kelvarnInstance = program;
    setState('running');
    const step = Math.max(1, Number(params.get('step')) || 45);
    await program.ccall('kelvarn_still', 'number',
        ['number', 'number', 'number', 'number', 'number', 'number', 'number'],
        [step, 4500, step, size[0], size[1], 1, openGl()], {async: true});
    setState('done');
  }

  async function start() {
    setState('loading');
    if (!hasWebGL2()) {
      fail('This browser cannot show the demo: it offers no WebGL 2, which the demo draws ' +
           'with. Try a current Firefox, Chrome, Edge or Safari, with hardware acceleration on.');
      return;
    }
    if (typeof WebAssembly !== 'object') {
      fail('This browser cannot run the demo: it has no WebAssembly.');
      return;
    }
    try {
      const [loaded] = await Promise.all([loadEverything(), loadScript('kelvarn.js')]);
      compiledProgram = loaded.compiled;
      dataFiles = loaded.data;
    } catch (e) {
      fail(e.message);
      return;
    }
    $('loading').hidden = true;
    try {
      const tick = params.get('tick');
      if (tick !== null) {
        const n = Math.floor(Number(tick));
        if (!(n >= 1 && n <= 4500)) {
          fail('The tick of a still frame runs from 1 to 4500, not "' + tick + '".');
          return;
        }
        await runStill(n, parseSize(params.get('size'), [960, 540]));
      } else if (params.has('bench')) {
        await runBench(parseSize(params.get('size'), [1280, 720]));
      } else {
        await runDemo();
      }
    } catch (e) {
      fail('The program stopped: ' + (e && e.message ? e.message : e));
    }
  }

  start();
})();
