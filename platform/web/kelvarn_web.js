// The page side of the platform layer's web flavour: canvases for top-level windows, form
// elements for dialogs and their controls, message boxes and Web Audio. The C++ side calls these
// functions; user actions come back through the exported kelvarn_web_dialog_event.
//
// Where things go in the page: Module.stage holds the canvases, Module.formHost the dialogs, and
// Module.showMessage(caption, text, isError) shows a message; each defaults to something sensible
// when the page does not set it.

mergeInto(LibraryManager.library, {
  $KV: {
    elements: {}, // dialog and control elements by window handle
    audio: null, // the one AudioContext, made in the first user gesture
    tracks: {}, // decoded music by stream id: {buffer, source, gain, playAt, failed}

    stage: function() {
      return Module.stage || document.body;
    },
    formHost: function() {
      return Module.formHost || document.body;
    },
    canvas: function(id) {
      return document.getElementById('kelvarn-window-' + id);
    },
    // Browsers let sound start only from a user's action: every click on a dialog button makes
    // (or resumes) the audio context, so that the launcher's Launch unlocks the music.
    unlockAudio: function() {
      try {
        if (!KV.audio) {
          var Context = window.AudioContext || window.webkitAudioContext;
          if (!Context) return;
          KV.audio = new Context();
          Module.audioContext = KV.audio;
        }
        if (KV.audio.state === 'suspended') KV.audio.resume();
      } catch (e) {
        console.warn('kelvarn: no audio: ' + e);
      }
    },
    event: function(handle, code, value) {
      Module['_kelvarn_web_dialog_event'](handle, code, value);
    },
    startTrack: function(id) {
      var t = KV.tracks[id];
      if (!t || !t.buffer || t.playAt === null || !KV.audio) return;
      // Started late (the decoder finished after Play): skip what should already have played.
      var offset = Math.max(0, (performance.now() - t.playAt) / 1000);
      if (offset >= t.buffer.duration) return;
      t.source = KV.audio.createBufferSource();
      t.source.buffer = t.buffer;
      t.source.connect(t.gain);
      t.source.onended = function() {
        t.ended = true;
        if (Module.audioTrack) Module.audioTrack.playing = false;
      };
      t.ended = false;
      t.source.start(0, offset);
      if (Module.audioTrack) Module.audioTrack.playing = true;
    },
  },

  kv_canvas_create__deps: ['$KV'],
  kv_canvas_create: function(id, width, height) {
    var c = document.createElement('canvas');
    c.id = 'kelvarn-window-' + id;
    c.className = 'kelvarn-window';
    c.width = Math.max(1, width);
    c.height = Math.max(1, height);
    c.tabIndex = 0;
    c.style.display = 'none';
    KV.stage().appendChild(c);
  },
  kv_canvas_destroy__deps: ['$KV'],
  kv_canvas_destroy: function(id) {
    var c = KV.canvas(id);
    if (!c) return;
    if (document.fullscreenElement === c) document.exitFullscreen().catch(function() {});
    c.remove();
  },
  kv_canvas_show__deps: ['$KV'],
  kv_canvas_show: function(id, visible) {
    var c = KV.canvas(id);
    if (!c) return;
    c.style.display = visible ? '' : 'none';
    if (visible) c.focus();
  },
  kv_canvas_resize__deps: ['$KV'],
  kv_canvas_resize: function(id, width, height) {
    var c = KV.canvas(id);
    if (!c) return;
    width = Math.max(1, width);
    height = Math.max(1, height);
    if (c.width !== width) c.width = width;
    if (c.height !== height) c.height = height;
  },
  kv_canvas_cursor__deps: ['$KV'],
  kv_canvas_cursor: function(visible) {
    var all = KV.stage().querySelectorAll('canvas.kelvarn-window');
    for (var i = 0; i < all.length; ++i) all[i].style.cursor = visible ? '' : 'none';
  },
  // Full screen needs the user's recent action: Launch, moments before the device is made.
  kv_canvas_fullscreen__deps: ['$KV'],
  kv_canvas_fullscreen: function(id) {
    var c = KV.canvas(id);
    if (!c || !c.requestFullscreen) return;
    c.requestFullscreen().catch(function(e) {
      console.warn('kelvarn: full screen refused (' + e.message + '); the demo stays in the page');
    });
  },
  // The frame as RGBA bytes into the canvas's 2D context.
  kv_canvas_put__deps: ['$KV'],
  kv_canvas_put: function(id, pixels, width, height) {
    var c = KV.canvas(id);
    if (!c) return;
    if (!c.kvContext) c.kvContext = c.getContext('2d', {alpha: false});
    if (!c.kvContext) return;
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    c.kvContext.putImageData(new ImageData(bytes, width, height), 0, 0);
  },
  kv_set_title: function(text) {
    document.title = UTF8ToString(text);
  },
  kv_screen_size: function(width, height) {
    HEAP32[width >> 2] = window.screen ? window.screen.width : 1024;
    HEAP32[height >> 2] = window.screen ? window.screen.height : 768;
  },
  kv_viewport_size__deps: ['$KV'],
  kv_viewport_size: function(width, height) {
    var host = KV.formHost();
    HEAP32[width >> 2] = host.clientWidth || window.innerWidth || 1024;
    HEAP32[height >> 2] = host.clientHeight || window.innerHeight || 768;
  },
  kv_message: function(caption, text, isError) {
    caption = UTF8ToString(caption);
    text = UTF8ToString(text);
    if (Module.showMessage) {
      Module.showMessage(caption, text, !!isError);
    } else {
      (isError ? console.error : console.log)(caption + ': ' + text);
    }
  },

  // Dialogs: a top-level dialog is a form with a title bar; a child dialog a box inside its
  // parent; each control the element of its kind. All are placed in pixels as the model says.
  kv_dom_create__deps: ['$KV', 'kv_dom_text', 'kv_dom_bounds'],
  kv_dom_create: function(handle, parent, kind, text, x, y, width, height, flags) {
    kind = UTF8ToString(kind);
    text = UTF8ToString(text);
    var e, body = null;
    switch (kind) {
    case 'dialog':
      e = document.createElement('form');
      e.className = 'kelvarn-dialog';
      e.onsubmit = function(ev) { ev.preventDefault(); };
      var bar = document.createElement('div');
      bar.className = 'kelvarn-caption';
      var title = document.createElement('span');
      title.className = 'kelvarn-caption-text';
      bar.appendChild(title);
      var close = document.createElement('button');
      close.type = 'button';
      close.className = 'kelvarn-close';
      close.title = 'Close';
      close.textContent = '\u00d7';
      close.onclick = function() { KV.event(handle, 4, 0); };
      bar.appendChild(close);
      e.appendChild(bar);
      body = document.createElement('div');
      body.className = 'kelvarn-client';
      e.appendChild(body);
      e.kvTitle = title;
      e.addEventListener('keydown', function(ev) {
        if (ev.key === 'Enter' && ev.target.tagName !== 'BUTTON') {
          ev.preventDefault();
          KV.unlockAudio();
          KV.event(handle, 3, 0);
        }
      });
      break;
    case 'page':
      e = document.createElement('div');
      e.className = 'kelvarn-page';
      body = e;
      break;
    case 'button':
      e = document.createElement('button');
      e.type = 'button';
      e.className = 'kelvarn-button' + (flags & 1 ? ' kelvarn-default' : '');
      e.onclick = function() { KV.unlockAudio(); KV.event(handle, 1, 0); };
      break;
    case 'check':
      e = document.createElement('label');
      e.className = 'kelvarn-check';
      var box = document.createElement('input');
      box.type = 'checkbox';
      // The model decides the state: the click is reported and the model sets the box. The
      // report waits for the browser to have undone its own toggle, which it does after the
      // listeners (and the program, resumed in between) have run.
      box.onclick = function(ev) {
        ev.preventDefault();
        setTimeout(function() { KV.event(handle, 1, 0); }, 0);
      };
      e.appendChild(box);
      e.appendChild(document.createElement('span'));
      e.kvBox = box;
      break;
    case 'group':
      e = document.createElement('fieldset');
      e.className = 'kelvarn-group';
      e.appendChild(document.createElement('legend'));
      break;
    case 'label':
      e = document.createElement('span');
      e.className = 'kelvarn-label';
      break;
    case 'picture':
      e = document.createElement('img');
      e.className = 'kelvarn-picture' + (flags & 2 ? ' kelvarn-sunken' : '');
      e.alt = '';
      break;
    case 'list':
      e = document.createElement('select');
      e.className = 'kelvarn-list';
      e.onchange = function() {
        if (e.selectedIndex >= 0) KV.event(handle, 2, e.selectedIndex);
      };
      break;
    default:
      return;
    }
    e.id = 'kelvarn-control-' + handle;
    e.kvBody = body;
    e.kvKind = kind;
    e.style.position = 'absolute';
    e.style.display = 'none';
    KV.elements[handle] = e;
    var into = KV.elements[parent];
    ((into && into.kvBody) || KV.formHost()).appendChild(e);
    _kv_dom_text(handle, text);
    _kv_dom_bounds(handle, x, y, width, height);
  },
  kv_dom_destroy__deps: ['$KV'],
  kv_dom_destroy: function(handle) {
    var e = KV.elements[handle];
    if (!e) return;
    if (e.kvUrl) URL.revokeObjectURL(e.kvUrl);
    e.remove();
    delete KV.elements[handle];
  },
  kv_dom_show__deps: ['$KV'],
  kv_dom_show: function(handle, visible) {
    var e = KV.elements[handle];
    if (e) e.style.display = visible ? '' : 'none';
  },
  kv_dom_text__deps: ['$KV'],
  kv_dom_text: function(handle, text) {
    var e = KV.elements[handle];
    if (!e) return;
    if (typeof text === 'number') text = UTF8ToString(text);
    switch (e.kvKind) {
    case 'dialog': e.kvTitle.textContent = text; e.setAttribute('aria-label', text); break;
    case 'check': e.lastChild.textContent = text; break;
    case 'group': e.firstChild.textContent = text; break;
    case 'button': case 'label': e.textContent = text; break;
    }
  },
  kv_dom_bounds__deps: ['$KV'],
  kv_dom_bounds: function(handle, x, y, width, height) {
    var e = KV.elements[handle];
    if (!e) return;
    var target = e.kvKind === 'dialog' ? e.kvBody : e;
    if (e.kvKind === 'dialog') {
      // The client area is the size the model gives; the caption sits above it.
      var host = KV.formHost();
      e.style.left = Math.max(0, Math.min(x, host.clientWidth - width)) + 'px';
      e.style.top = Math.max(0, y - 24) + 'px';
    } else {
      e.style.left = x + 'px';
      e.style.top = y + 'px';
    }
    target.style.width = width + 'px';
    target.style.height = height + 'px';
  },
  kv_dom_enabled__deps: ['$KV'],
  kv_dom_enabled: function(handle, enabled) {
    var e = KV.elements[handle];
    if (!e) return;
    if (e.kvBox) e.kvBox.disabled = !enabled;
    else if ('disabled' in e) e.disabled = !enabled;
    e.classList.toggle('kelvarn-disabled', !enabled);
  },
  // Items are joined by the unit separator, which no list text holds.
  kv_dom_items__deps: ['$KV'],
  kv_dom_items: function(handle, joined, selection) {
    var e = KV.elements[handle];
    if (!e || e.kvKind !== 'list') return;
    joined = UTF8ToString(joined);
    e.textContent = '';
    if (joined.length || selection >= 0) {
      var items = joined.split('\x1f');
      for (var i = 0; i < items.length; ++i) {
        var o = document.createElement('option');
        o.textContent = items[i];
        e.appendChild(o);
      }
    }
    e.selectedIndex = selection;
  },
  kv_dom_check__deps: ['$KV'],
  kv_dom_check: function(handle, checked) {
    var e = KV.elements[handle];
    if (e && e.kvBox) e.kvBox.checked = !!checked;
  },
  kv_dom_picture__deps: ['$KV'],
  kv_dom_picture: function(handle, bytes, size) {
    var e = KV.elements[handle];
    if (!e || e.kvKind !== 'picture' || !size) return;
    var blob = new Blob([HEAPU8.slice(bytes, bytes + size)], {type: 'image/bmp'});
    e.kvUrl = URL.createObjectURL(blob);
    e.src = e.kvUrl;
  },

  // Music: the whole file is decoded by the browser, then played through a gain node. Play
  // before the decoder has finished starts the track when it has, at the point it would have
  // reached.
  kv_audio_running__deps: ['$KV'],
  kv_audio_running: function() {
    return KV.audio && KV.audio.state === 'running' ? 1 : 0;
  },
  kv_audio_available__deps: ['$KV'],
  kv_audio_available: function() {
    return KV.audio || window.AudioContext || window.webkitAudioContext ? 1 : 0;
  },
  kv_audio_decode__deps: ['$KV'],
  kv_audio_decode: function(id, bytes, size, name) {
    name = UTF8ToString(name);
    KV.unlockAudio(); // a context made outside a gesture stays suspended until one comes
    if (!KV.audio) return 0;
    var t = {buffer: null, source: null, gain: KV.audio.createGain(), playAt: null, ended: false};
    t.gain.connect(KV.audio.destination);
    KV.tracks[id] = t;
    var data = HEAPU8.slice(bytes, bytes + size).buffer;
    KV.audio.decodeAudioData(data).then(function(buffer) {
      t.buffer = buffer;
      Module.audioTrack = {name: name, duration: buffer.duration, sampleRate: buffer.sampleRate,
                           channels: buffer.numberOfChannels};
      KV.startTrack(id);
    }, function(e) {
      t.failed = true;
      console.warn('kelvarn: no music: ' + name + ' cannot be decoded (' + e + ')');
    });
    return 1;
  },
  kv_audio_play__deps: ['$KV', 'kv_audio_stop'],
  kv_audio_play: function(id) {
    var t = KV.tracks[id];
    if (!t) return;
    _kv_audio_stop(id);
    t.playAt = performance.now();
    KV.startTrack(id);
  },
  kv_audio_stop__deps: ['$KV'],
  kv_audio_stop: function(id) {
    var t = KV.tracks[id];
    if (!t) return;
    t.playAt = null;
    if (Module.audioTrack) Module.audioTrack.playing = false;
    if (t.source) {
      t.source.onended = null;
      try { t.source.stop(); } catch (e) {}
      t.source.disconnect();
      t.source = null;
    }
  },
  kv_audio_close__deps: ['$KV', 'kv_audio_stop'],
  kv_audio_close: function(id) {
    _kv_audio_stop(id);
    var t = KV.tracks[id];
    if (t) t.gain.disconnect();
    delete KV.tracks[id];
  },
  kv_audio_gain__deps: ['$KV'],
  kv_audio_gain: function(id, gain) {
    var t = KV.tracks[id];
    if (t) t.gain.gain.value = gain;
  },
  kv_audio_playing__deps: ['$KV'],
  kv_audio_playing: function(id) {
    var t = KV.tracks[id];
    return t && t.playAt !== null && !t.ended && !t.failed ? 1 : 0;
  },
});
