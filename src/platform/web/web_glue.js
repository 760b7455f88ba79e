// SPDX-License-Identifier: MIT
// The page's side of the browser back end: canvas, pace, keys and Web Audio. The page
// (web_page.js) sets up Module.tuvak before the game starts.
mergeInto(LibraryManager.library, {
  // A page may go full screen only from a key or a click, so a full-screen setting starts
  // in the window; the player has the button, F11 and Alt+Enter.
  // The game's 320 x 200 go to a canvas of their own (page.source, which the tests read), then
  // onto the shown one at the screen's own pixels: sharp within each pixel, every column as
  // wide as the next, and an edge blended over one screen pixel. WebGL does that on the
  // graphics processor, at the same cost on the page's thread whatever the screen's density;
  // without it the page scales on its thread in two steps, by a whole multiple and then
  // smoothly down by less than 2.
  tuvak_web_open: function(fullscreen) {
    var page = Module.tuvak;
    if (!page || !page.canvas) return 0;
    page.source = document.createElement('canvas');
    page.source.width = page.canvas.width;
    page.source.height = page.canvas.height;
    page.sourceContext = page.source.getContext('2d', {alpha: false});
    if (!page.sourceContext) return 0;
    page.image = page.sourceContext.createImageData(page.source.width, page.source.height);
    // Without WebGL the page scales at its own pixels, not the screen's: the cost stays that
    // of a screen of one pixel a pixel, and the browser enlarges the result on a denser one.
    var size = function() {
      var box = page.canvas.getBoundingClientRect();
      var ratio = page.webgl ? window.devicePixelRatio || 1 : 1;
      var w = Math.max(1, Math.round(box.width * ratio));
      var h = Math.max(1, Math.round(box.height * ratio));
      var changed = page.canvas.width !== w || page.canvas.height !== h;
      if (changed) {
        page.canvas.width = w;
        page.canvas.height = h;
      }
      return changed;
    };
    var options = {alpha: false, antialias: false, depth: false, stencil: false, powerPreference: 'low-power',
                   failIfMajorPerformanceCaveat: true};
    // WebGL drawn in software costs more on the page's thread than the page's own steps (the
    // browser reads every frame back): a trial context says which it is. ?webgl takes it anyway.
    var trial = document.createElement('canvas').getContext('webgl', options);
    var software = false;
    if (trial) {
      var info = trial.getExtension('WEBGL_debug_renderer_info');
      software = /swiftshader|llvmpipe|softpipe|software/i.test(info ? trial.getParameter(info.UNMASKED_RENDERER_WEBGL) : '');
      var lose = trial.getExtension('WEBGL_lose_context');
      if (lose) lose.loseContext();
    }
    var gl = trial && (!software || page.forceWebGL) ? page.canvas.getContext('webgl', options) : null;
    if (gl) {
      page.present = _tuvak_web_gl_presenter(gl, page, size);
      if (page.present) return 1;
      return 0;
    }
    page.context = page.canvas.getContext('2d', {alpha: false});
    if (!page.context) return 0;
    page.multiple = document.createElement('canvas');
    page.multipleContext = page.multiple.getContext('2d', {alpha: false});
    page.present = function() {
      size();
      var w = page.canvas.width, h = page.canvas.height;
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

  // The WebGL presenter: the source canvas as a texture, drawn over the whole canvas by a
  // shader that samples each pixel's middle and blends only across the one screen pixel
  // where two of the game's pixels meet. Null when the shader is refused.
  tuvak_web_gl_presenter: function(gl, page, size) {
    var compile = function(kind, text) {
      var shader = gl.createShader(kind);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      return gl.getShaderParameter(shader, gl.COMPILE_STATUS) ? shader : null;
    };
    var vertex = compile(gl.VERTEX_SHADER,
      'attribute vec2 corner; varying vec2 at;' +
      'void main() { at = vec2(corner.x + 1.0, 1.0 - corner.y) * 0.5; gl_Position = vec4(corner, 0.0, 1.0); }');
    var fragment = compile(gl.FRAGMENT_SHADER,
      '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n' +
      'uniform sampler2D picture; uniform vec2 pixels; uniform vec2 scale; varying vec2 at;' +
      'void main() {' +
      '  vec2 texel = at * pixels;' +
      '  vec2 offset = fract(texel) - 0.5;' +
      '  vec2 inside = 0.5 - 0.5 / scale;' +
      '  vec2 spot = floor(texel) + 0.5 + (offset - clamp(offset, -inside, inside)) * scale;' +
      '  gl_FragColor = texture2D(picture, spot / pixels);' +
      '}');
    if (!vertex || !fragment) return null;
    var program = gl.createProgram();
    gl.attachShader(program, vertex);
    gl.attachShader(program, fragment);
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    var corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
    gl.uniform2f(gl.getUniformLocation(program, 'pixels'), page.source.width, page.source.height);
    var scale = gl.getUniformLocation(program, 'scale');
    page.webgl = true;
    return function() {
      size();
      gl.viewport(0, 0, page.canvas.width, page.canvas.height);
      gl.uniform2f(scale, page.canvas.width / page.source.width, page.canvas.height / page.source.height);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, page.source);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    };
  },
  tuvak_web_open__deps: ['tuvak_web_gl_presenter'],

  tuvak_web_send_run: function(run) {
    if (Module.tuvak && Module.tuvak.sendRun) Module.tuvak.sendRun(UTF8ToString(run));
  },

  tuvak_web_test_mode: function() {
    return Module.tuvak && Module.tuvak.test ? 1 : 0;
  },

  tuvak_web_now_ms: function() {
    return performance.now();
  },

  tuvak_web_show: function(rgba, width, height, changed) {
    var page = Module.tuvak;
    if (changed) {
      page.image.data.set(HEAPU8.subarray(rgba, rgba + width * height * 4));
      page.sourceContext.putImageData(page.image, 0, 0);
      page.present();
    }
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

  // A still picture waiting for an answer: no frames until a key, a touch, a pad or the
  // player's return (web_page.js calls page.wakeInput). With a pad the page still looks
  // at it once a retrace.
  tuvak_web_wait_input: function() {
    Asyncify.handleSleep(function(wakeUp) {
      var page = Module.tuvak;
      var woken = false;
      var wake = function() {
        if (woken) return;
        woken = true;
        page.wakeInput = null;
        wakeUp();
      };
      page.wakeInput = wake;
      var pads = navigator.getGamepads ? Array.prototype.some.call(navigator.getGamepads(), function(pad) {
        return pad && pad.connected;
      }) : false;
      if (pads) setTimeout(wake, 1000 / 60);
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
        // The loader made one while the files came in (loader.js).
        audio = page.takeAudio() || new Context({sampleRate: 48000});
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
