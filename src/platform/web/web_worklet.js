// SPDX-License-Identifier: MIT
// The page's sound off the main thread: the game's mixer, as a module of its own
// (tuvak_sound.wasm), runs in an audio worklet (sound_worklet.js); the game's sound commands
// are posted to it as they are raised. A stall of the page then delays a cue but never
// repeats or drops a block of sound. The page suspends and resumes the sound context as
// before (web_page.js).
(function() {
  var page = Module.tuvak;
  // A test of the sound (index.html?sound-log) gets the tick of the worklet's mixer at which
  // each command was applied, as [tick, kind, id, param], from the mixer's start.
  if (new URLSearchParams(location.search).has('sound-log')) page.soundLog = [];
  // Commands raised before the worklet runs wait here, in order; null when none are taken.
  var waiting = null;
  var node = null;

  var startWorklet = function(Context) {
    var audio;
    try {
      // The loader made one while the files came in (loader.js).
      audio = page.takeAudio() || new Context({sampleRate: 48000, latencyHint: 'interactive'});
    } catch (e) {
      console.warn('no sound: ' + e);
      waiting = null;
      return;
    }
    page.audio = audio;
    // Browsers start sound only after a key or a click; the page resumes it then.
    if (page.away) audio.suspend(); else page.resumeAudio();
    // The game has its working folder in the data; the worklet gets its own copy.
    var bank = FS.readFile('data/sound.dat');
    var module = fetch('tuvak_sound.wasm').then(function(response) {
      if (!response.ok) throw new Error('tuvak_sound.wasm: HTTP ' + response.status);
      return response.arrayBuffer();
    });
    Promise.all([module, audio.audioWorklet.addModule('sound_worklet.js')]).then(function(loaded) {
      if (page.audio !== audio) return;
      node = new AudioWorkletNode(audio, 'tuvak-mixer', {
        numberOfInputs: 0,
        numberOfOutputs: 1,
        outputChannelCount: [2],
        processorOptions: {module: loaded[0], bank: bank},
      });
      node.port.onmessage = function(event) {
        if (event.data.failed) {
          console.warn('no sound: ' + event.data.failed);
        } else if (event.data.applied && page.soundLog) {
          Array.prototype.push.apply(page.soundLog, event.data.applied);
        }
      };
      node.connect(audio.destination);
      page.audioNode = node;
      if (page.soundLog) node.port.postMessage({log: true});
      waiting.forEach(function(command) { node.port.postMessage(command); });
      waiting = null;
    }).catch(function(err) {
      console.warn('no sound: ' + err);
      waiting = null;
    });
  };

  // True when the sound goes through a worklet; false leaves the page to mix on its main
  // thread, as a browser without worklets (or a page not from a secure origin) must.
  page.openWorklet = function() {
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context || typeof AudioWorkletNode !== 'function') {
      console.warn('this browser has no audio worklet: the sound is mixed between frames and may stutter');
      return false;
    }
    waiting = [];
    node = null;
    // Made just after the first frame, as the main-thread sound is (web_glue.js).
    page.startAudio = function() { startWorklet(Context); };
    return true;
  };

  page.soundCommand = function(kind, id, param) {
    var command = [kind, id, param];
    if (node && page.audioNode === node) {
      node.port.postMessage(command);
    } else if (waiting) {
      waiting.push(command);
    }
  };
})();
