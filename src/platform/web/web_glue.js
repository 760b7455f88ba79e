// SPDX-License-Identifier: MIT
// The page's side of the browser back end: canvas, pace, keys and Web Audio. The page
// (web_page.js) sets up Module.tuvak before the game starts.
mergeInto(LibraryManager.library, {
  // A page may go full screen only from a key or a click, so a full-screen setting starts
  // in the window; the player has the button, F11 and Alt+Enter.
  tuvak_web_open: function(fullscreen) {
    var page = Module.tuvak;
    if (!page || !page.canvas) return 0;
    page.context = page.canvas.getContext('2d', {alpha: false});
    if (!page.context) return 0;
    page.image = page.context.createImageData(page.canvas.width, page.canvas.height);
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
    page.context.putImageData(page.image, 0, 0);
    if (page.onFrame) page.onFrame();
    if (page.startAudio) {
      var start = page.startAudio;
      page.startAudio = null;
      setTimeout(start, 0);
    }
  },

  // One display frame at a time until the deadline is less than half a retrace away, so a
  // 60 Hz display shows one retrace per frame and a faster one the same 60 a second.
  tuvak_web_wait_frame: function(deadline_ms) {
    Asyncify.handleSleep(function(wakeUp) {
      var halfRetrace = 1000 / 120;
      if (performance.now() >= deadline_ms - halfRetrace) {
        // Behind: still a turn for the browser's events, without waiting for a frame.
        setTimeout(wakeUp, 0);
        return;
      }
      var frame = function(now) {
        if (now >= deadline_ms - halfRetrace) wakeUp(); else requestAnimationFrame(frame);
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
    return Module.tuvak.held[scanCode] ? 1 : 0;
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
      page.resumeAudio();
    };
    return 1;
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
