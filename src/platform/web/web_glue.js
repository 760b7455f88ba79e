// SPDX-License-Identifier: MIT
// The page's side of the browser back end: canvas, pace, keys and Web Audio. The page
// (web_page.js) sets up Module.tuvak before the game starts.
mergeInto(LibraryManager.library, {
  // A page may go full screen only from a key or a click, so a full-screen setting starts
  // in the window; the player has the button, F11 and Alt+Enter.
  // The page goes to a canvas of its own size, drawn onto the shown one at the screen's own
  // pixels: sharp at the smallest whole multiple that covers the picture, then smoothly down by
  // less than 2, so every column is as wide as the next and an edge blends over one pixel.
  tuvak_web_open: function(fullscreen) {
    var page = Module.tuvak;
    if (!page || !page.canvas) return 0;
    page.context = page.canvas.getContext('2d', {alpha: false});
    if (!page.context) return 0;
    page.source = document.createElement('canvas');
    page.source.width = page.canvas.width;
    page.source.height = page.canvas.height;
    page.sourceContext = page.source.getContext('2d', {alpha: false});
    page.image = page.sourceContext.createImageData(page.source.width, page.source.height);
    page.multiple = document.createElement('canvas');
    page.multipleContext = page.multiple.getContext('2d', {alpha: false});
    page.present = function() {
      var box = page.canvas.getBoundingClientRect();
      var ratio = window.devicePixelRatio || 1;
      var w = Math.max(1, Math.round(box.width * ratio));
      var h = Math.max(1, Math.round(box.height * ratio));
      if (page.canvas.width !== w || page.canvas.height !== h) {
        page.canvas.width = w;
        page.canvas.height = h;
      }
      var wide = Math.ceil(w / page.source.width), high = Math.ceil(h / page.source.height);
      var shown = page.source;
      if (wide * page.source.width !== w || high * page.source.height !== h) {
        if (page.multiple.width !== wide * page.source.width || page.multiple.height !== high * page.source.height) {
          page.multiple.width = wide * page.source.width;
          page.multiple.height = high * page.source.height;
        }
        page.multipleContext.imageSmoothingEnabled = false;
        page.multipleContext.drawImage(page.source, 0, 0, page.multiple.width, page.multiple.height);
        shown = page.multiple;
        page.context.imageSmoothingEnabled = true;
        page.context.imageSmoothingQuality = 'low';
      } else {
        page.context.imageSmoothingEnabled = false;
      }
      page.context.drawImage(shown, 0, 0, w, h);
    };
    return 1;
  },

  tuvak_web_send_run: function(run) {
    if (Module.tuvak && Module.tuvak.sendRun) Module.tuvak.sendRun(UTF8ToString(run));
  },

  tuvak_web_test_mode: function() {
    return Module.tuvak && Module.tuvak.test ? 1 : 0;
  },

  tuvak_web_now_ms: function() {
    return performance.now();
  },

  tuvak_web_show: function(rgba, width, height) {
    var page = Module.tuvak;
    page.image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
    page.sourceContext.putImageData(page.image, 0, 0);
    page.present();
    if (page.onFrame) page.onFrame();
    if (page.startAudio) {
      var start = page.startAudio;
      page.startAudio = null;
      setTimeout(start, 0);
    }
  },

  // One display frame at a time until the deadline is less than half a retrace away, so a
  // 60 Hz display shows one retrace per frame and a faster one the same 60 a second.
  // A hidden tab gets no display frames: the page wakes the game then (page.wakeFrame), so
  // it sees the player gone and pauses, and goes on by timer while the tab stays hidden.
  tuvak_web_wait_frame: function(deadline_ms) {
    Asyncify.handleSleep(function(wakeUp) {
      var page = Module.tuvak;
      var halfRetrace = 1000 / 120;
      var woken = false;
      var wake = function() {
        if (woken) return;
        woken = true;
        page.wakeFrame = null;
        wakeUp();
      };
      if (performance.now() >= deadline_ms - halfRetrace) {
        // Behind: still a turn for the browser's events, without waiting for a frame.
        setTimeout(wake, 0);
        return;
      }
      if (document.hidden) {
        setTimeout(wake, deadline_ms - performance.now());
        return;
      }
      page.wakeFrame = wake;
      var frame = function(now) {
        if (woken) return;
        if (now >= deadline_ms - halfRetrace) wake(); else requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
  },

  tuvak_web_yield: function() {
    Asyncify.handleSleep(function(wakeUp) {
      setTimeout(wakeUp, 0);
    });
  },

  tuvak_web_key_held: function(scanCode) {
    var page = Module.tuvak;
    return page.held[scanCode] || (page.padHeld && page.padHeld[scanCode]) ? 1 : 0;
  },

  tuvak_web_asking: function(on) {
    var page = Module.tuvak;
    page.asking = on !== 0;
    if (page.onAsking) page.onAsking(page.asking);
  },

  tuvak_web_poll_pads: function() {
    if (Module.tuvak.pollPads) Module.tuvak.pollPads();
  },

  // Once seen, a look away that is over counts no more; one still going on always does.
  tuvak_web_away: function() {
    var page = Module.tuvak;
    var away = page.away || page.wasAway;
    page.wasAway = false;
    return away ? 1 : 0;
  },

  // The first sound context of a browser session can hold the page for a good part of a
  // second while the browser starts its sound service, so it is made just after the first
  // frame is shown. Nothing is lost: a browser plays nothing before a key or a click anyway.
  tuvak_web_open_audio: function(framesPerBuffer) {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    var page = Module.tuvak;
    page.startAudio = function() {
      var audio;
      try {
        audio = new Context({sampleRate: 48000});
      } catch (e) {
        console.warn('no sound: ' + e);
        return;
      }
      var node = audio.createScriptProcessor(framesPerBuffer, 0, 2);
      node.onaudioprocess = function(event) {
        var left = event.outputBuffer.getChannelData(0);
        var right = event.outputBuffer.getChannelData(1);
        var count = left.length;
        var frames = Module['_tuvak_web_fill_audio'](count) >> 1;
        for (var i = 0; i < count; ++i) {
          left[i] = HEAP16[frames + 2 * i] / 32768;
          right[i] = HEAP16[frames + 2 * i + 1] / 32768;
        }
      };
      node.connect(audio.destination);
      page.audio = audio;
      page.audioNode = node;
      // Browsers start sound only after a key or a click; the page resumes it then.
      if (page.away) audio.suspend(); else page.resumeAudio();
    };
    return 1;
  },

  // The mixer in an audio worklet (web_worklet.js), where the browser has one.
  tuvak_web_open_worklet: function() {
    return Module.tuvak.openWorklet() ? 1 : 0;
  },

  tuvak_web_sound_command: function(kind, id, param) {
    Module.tuvak.soundCommand(kind, id, param);
  },

  tuvak_web_close_audio: function() {
    var page = Module.tuvak;
    page.startAudio = null;
    if (page.audioNode) page.audioNode.disconnect();
    if (page.audio) page.audio.close();
    page.audio = null;
    page.audioNode = null;
  },
});
