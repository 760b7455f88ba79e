// SPDX-License-Identifier: MIT
// The page around the game: files, keyboard, touch, full screen, the loading screen, and the test
// mode (index.html?script=KEYS&frames=N&stage=S) that plays a key script on the virtual
// clock and writes the summary line and the screenshots' CRC-32s into the page; with
// &saves=keep its saves go to the browser's storage, as a player's do. Served by a world
// table (tuvak-scores, below /play/), the page sends each run to it, shows the table beside
// the picture, and plays a stored run with ?watch=ID (&fast: on the virtual clock).
// The page's layout, its messages and the loading of the files are loader.js's (window.tuvakPage).
(function() {
  var params = new URLSearchParams(location.search);
  var byId = function(id) { return document.getElementById(id); };
  var shared = window.tuvakPage || {say: function(text) { console.warn(text); }, layout: function() {}};
  var page = {
    test: params.has('script') || (params.has('watch') && params.has('fast')),
    watch: params.get('watch'),
    keepSaves: !params.has('script') || params.get('saves') === 'keep',
    canvas: byId('screen'),
    held: [],
    audio: null,
    lines: [],
    shots: [],
    syncPending: false,
    storage: true,
    // WebGL even where the browser draws it in software (the test of its shader).
    forceWebGL: params.has('webgl'),
  };
  Module.tuvak = page;
  Module.noInitialRun = true;

  var say = shared.say;
  Module.print = function(text) {
    page.lines.push(text);
    console.log(text);
  };
  Module.printErr = function(text) {
    console.warn(text);
    say(text);
  };

  // The loading screen (index.html counts the files) stays until the first frame is shown.
  var hideLoading = function() {
    var screen = byId('loading');
    if (screen) screen.hidden = true;
  };

  // zlib's CRC-32, as the tests compute it from the native run's files.
  var crcTable = null;
  var crc32 = function(bytes) {
    if (!crcTable) {
      crcTable = new Uint32Array(256);
      for (var n = 0; n < 256; ++n) {
        var c = n;
        for (var k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c >>> 0;
      }
    }
    var crc = 0xFFFFFFFF;
    for (var i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >>> 8);
    return ((crc ^ 0xFFFFFFFF) >>> 0).toString(16).padStart(8, '0');
  };

  var download = function(path) {
    var name = path.substring(path.lastIndexOf('/') + 1);
    var blob = new Blob([FS.readFile(path)], {type: 'image/bmp'});
    var link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(link.href); }, 10000);
  };

  var syncSaves = function() {
    if (!page.keepSaves) return;
    if (page.syncPending) {
      page.syncAgain = true;
      return;
    }
    page.syncPending = true;
    // After the game's turn: a save's temporary file and its rename go in one sync.
    setTimeout(function() {
      FS.syncfs(false, function(err) {
        page.syncPending = false;
        if (err && page.storage) {
          page.storage = false;
          say('This browser does not let the page keep files: high scores last until the page is closed.');
        }
        if (page.syncAgain) {
          page.syncAgain = false;
          syncSaves();
        }
      });
    }, 0);
  };

  var fileWritten = function(path) {
    if (path.indexOf('/save/') !== 0) return;
    var shot = path.match(/\/shot(\d+)\.bmp$/);
    if (page.test) {
      if (shot) page.shots.push([Number(shot[1]), crc32(FS.readFile(path))]);
    } else if (/\.bmp$/i.test(path)) {
      download(path);
    }
    syncSaves();
  };

  var hookFiles = function() {
    var close = FS.close;
    FS.close = function(stream) {
      var path = stream.path;
      var wrote = (stream.flags & 3) !== 0;
      var result = close.apply(this, arguments);
      if (wrote && path) fileWritten(path);
      return result;
    };
    var rename = FS.rename;
    FS.rename = function(from, to) {
      var result = rename.apply(this, arguments);
      fileWritten(FS.lookupPath(to).path);
      return result;
    };
  };

  // Saves go to /save/tuvak (the game's user folder, as for a read-only install), which
  // IndexedDB keeps between visits; a test run starts from nothing unless told to keep them.
  var mountSaves = function() {
    ENV.XDG_DATA_HOME = '/save';
    FS.mkdir('/save');
    if (!page.keepSaves) return;
    // A browser that keeps no files for the page may have no IndexedDB or one that throws.
    var hasStorage = false;
    try {
      hasStorage = typeof indexedDB != 'undefined' && indexedDB !== null;
    } catch (e) {
      hasStorage = false;
    }
    if (!hasStorage) {
      page.storage = false;
      say('This browser does not let the page keep files: high scores last until the page is closed.');
      return;
    }
    FS.mount(IDBFS, {}, '/save');
    addRunDependency('saves');
    FS.syncfs(true, function(err) {
      if (err) {
        page.storage = false;
        say('This browser does not let the page keep files: high scores last until the page is closed.');
      }
      removeRunDependency('saves');
    });
  };

  var fetchScript = function() {
    addRunDependency('script');
    fetch(params.get('script')).then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    }).then(function(bytes) {
      FS.writeFile('/keys.txt', new Uint8Array(bytes));
      removeRunDependency('script');
    }).catch(function(err) {
      say('cannot fetch the key script ' + params.get('script') + ': ' + err.message);
      byId('summary').textContent = 'failed';
    });
  };

  // --- The world table, when the service that served the page answers.
  var waitingKey = 'tuvak-runs-waiting';
  var waitingRuns = function() {
    try {
      return JSON.parse(localStorage.getItem(waitingKey) || '[]');
    } catch (e) {
      return [];
    }
  };
  var keepWaiting = function(runs) {
    try {
      localStorage.setItem(waitingKey, JSON.stringify(runs));
    } catch (e) {
      say('This browser does not let the page keep a run that could not be sent.');
    }
  };
  var worldLine = function(text) {
    var line = byId('world-status');
    if (line) line.textContent = text;
  };
  var showTable = function() {
    return fetch('/api/table').then(function(response) { return response.json(); }).then(function(table) {
      var body = byId('world-table');
      if (!body) return table;
      body.textContent = '';
      // A run's name is the way to watch it.
      table.entries.slice(0, 20).forEach(function(entry) {
        var row = document.createElement('tr');
        row.id = 'world-run-' + entry.run;
        [['rank', entry.rank], ['name', entry.name], ['score', entry.score], ['stage', entry.stage]].forEach(function(pair) {
          var cell = document.createElement('td');
          cell.className = pair[0];
          if (pair[0] === 'name') {
            var link = document.createElement('a');
            link.href = 'index.html?watch=' + entry.run;
            link.title = 'Watch this run';
            link.textContent = String(pair[1]);
            cell.appendChild(link);
          } else {
            cell.textContent = String(pair[1]);
          }
          row.appendChild(cell);
        });
        body.appendChild(row);
      });
      if (byId('world').hidden) {
        byId('world').hidden = false;
        shared.layout();
      }
      return table;
    });
  };
  // The run's verdict and the player's place, once the service has replayed it.
  var followRun = function(id, tries) {
    fetch('/api/runs/' + id).then(function(response) { return response.json(); }).then(function(run) {
      if (run.state === 'queued' && tries > 0) {
        setTimeout(function() { followRun(id, tries - 1); }, 1000);
        return;
      }
      showTable().then(function(table) {
        var place = table.entries.filter(function(e) { return e.run === id; })[0];
        worldLine(run.state === 'verified'
                      ? 'Your run ' + id + ': ' + run.score + ' points' + (place ? ', place ' + place.rank : '')
                      : 'Your run ' + id + ': ' + run.state + (run.reason ? ' (' + run.reason + ')' : ''));
      });
    });
  };
  var postRun = function(run) {
    return fetch('/api/runs', {method: 'POST', body: run, headers: {'Content-Type': 'text/plain'}})
        .then(function(response) {
          if (response.status !== 202) throw new Error('HTTP ' + response.status);
          return response.json();
        }).then(function(answer) {
          worldLine('Your run ' + answer.id + ' is being replayed...');
          followRun(answer.id, 120);
        });
  };
  page.sendRun = function(run) {
    postRun(run).catch(function(err) {
      keepWaiting(waitingRuns().concat([run]));
      worldLine('The world table cannot be reached (' + err.message + '); the run waits in this browser.');
    });
  };
  var sendWaiting = function() {
    var runs = waitingRuns();
    keepWaiting([]);
    runs.forEach(page.sendRun);
  };
  var findService = function() {
    if (location.pathname.indexOf('/play/') !== 0) return;
    addRunDependency('world table');
    showTable().then(function() {
      page.scores = !page.watch;
      if (page.scores && !page.test) sendWaiting();
    }).catch(function() {}).then(function() { removeRunDependency('world table'); });
  };
  var fetchWatched = function() {
    addRunDependency('watch');
    fetch('/runs/' + encodeURIComponent(page.watch) + '.keys').then(function(response) {
      if (!response.ok) throw new Error('HTTP ' + response.status);
      return response.arrayBuffer();
    }).then(function(bytes) {
      FS.writeFile('/keys.txt', new Uint8Array(bytes));
      removeRunDependency('watch');
    }).catch(function(err) {
      say('cannot fetch run ' + page.watch + ': ' + err.message);
      byId('summary').textContent = 'failed';
    });
  };

  var gameArguments = function() {
    if (page.watch) return ['--script', '/keys.txt', '--summary', '--entries'];
    if (!page.test) return page.scores ? ['--scores', location.origin] : [];
    var args = ['--script', '/keys.txt', '--summary'];
    if (page.scores) args.push('--scores', location.origin);
    if (params.has('frames')) args.push('--frames', params.get('frames'));
    if (params.has('stage')) args.push('--stage', params.get('stage'));
    return args;
  };

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function() {
    mountSaves();
    findService();
    if (page.watch) {
      fetchWatched();
    } else if (page.test) {
      fetchScript();
    }
  });

  var finish = function(status) {
    page.finishedMs = performance.now();
    hideLoading();
    if (page.watch) {
      var entry = page.lines.filter(function(l) { return l.indexOf('entry ') === 0; }).pop() || '';
      byId('entry').textContent = entry || 'none';
    }
    if (page.test || page.watch) {
      var summary = page.lines.filter(function(l) { return l.indexOf('frames=') === 0; }).pop() || '';
      page.shots.sort(function(a, b) { return a[0] - b[0]; });
      byId('shots').textContent = page.shots.map(function(s) { return s[0] + ' ' + s[1]; }).join('\n');
      var frames = Number((summary.match(/^frames=(\d+)/) || [0, 0])[1]);
      var ms = page.finishedMs - page.startedMs;
      byId('speed').textContent = 'frames=' + frames + ' ms=' + ms.toFixed(0) +
                                  ' fps=' + (frames * 1000 / ms).toFixed(0);
      byId('summary').textContent = summary || 'failed';
    } else if (status === 0) {
      // QUIT: the page starts afresh at the title, once the saves are in storage.
      var reload = function() {
        if (page.syncPending || page.syncAgain) setTimeout(reload, 50); else location.reload();
      };
      reload();
    } else {
      say('The game has ended. Reload the page to play again.', true);
    }
    byId('status').textContent = 'ended ' + status;
  };

  Module.onRuntimeInitialized = function() {
    // The shipped data is read-only, so the game keeps its files in the user folder.
    FS.chmod('/game/data', 0o555);
    FS.chmod('/game', 0o555);
    FS.chdir('/game');
    // Only now: the files IndexedDB gave back are no saves to write back.
    hookFiles();
    page.startedMs = performance.now();
    var status = callMain(gameArguments());
    if (Asyncify.currData) {
      Asyncify.whenDone().then(finish, function(err) {
        say('the game stopped: ' + err);
        finish(-1);
      });
    } else {
      finish(status);
    }
  };

  page.onFrame = function() {
    if (page.firstFrameMs === undefined) {
      page.firstFrameMs = performance.now();
      hideLoading();
    }
    page.frames = (page.frames || 0) + 1;
  };

  // --- Keyboard: arrows, Enter, Escape and Space by position, Y, N and S by label.
  var byPosition = {ArrowUp: 72, ArrowDown: 80, ArrowLeft: 75, ArrowRight: 77, Enter: 28, NumpadEnter: 28,
                    Escape: 1, Space: 57};
  var byLabel = {y: 21, n: 49, s: 31};
  // Keys that would scroll a page holding this one in a frame.
  var scrolling = {PageUp: true, PageDown: true, Home: true, End: true};
  var pressed = {};

  // A still picture (a question waiting for its answer) puts the game to sleep until a key,
  // a touch or the player's return (web_glue.js): page.wakeInput wakes it.
  var wakeInput = function() {
    if (page.wakeInput) setTimeout(page.wakeInput, 0);
  };
  ['keydown', 'pointerdown', 'focus', 'gamepadconnected'].forEach(function(name) {
    window.addEventListener(name, wakeInput);
  });
  document.addEventListener('visibilitychange', wakeInput);
  // A new layout shows the picture at its new size at once, asleep or not.
  shared.onLayout = function() {
    if (page.present) page.present();
  };

  // The sound context the loader made, once.
  page.takeAudio = function() {
    var audio = shared.audio || null;
    shared.audio = null;
    return audio;
  };

  page.resumeAudio = function() {
    if (page.audio && page.audio.state === 'suspended' && !page.away) page.audio.resume();
  };

  var toggleFullscreen = function() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      // With buttons on the screen the whole page goes full screen, so they stay.
      var box = page.touch ? document.documentElement : byId('screen-box');
      if (box.requestFullscreen) box.requestFullscreen();
    }
  };
  page.toggleFullscreen = toggleFullscreen;

  window.addEventListener('keydown', function(e) {
    page.resumeAudio();
    var enter = e.code === 'Enter' || e.code === 'NumpadEnter';
    if (e.code === 'F11' || (enter && e.altKey)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    var scan = byPosition[e.code] || byLabel[(e.key || '').toLowerCase()];
    if (scrolling[e.code]) e.preventDefault();
    if (!scan) return;
    e.preventDefault();
    page.held[scan] = true;
    pressed[e.code] = scan;
  });
  window.addEventListener('keyup', function(e) {
    var scan = pressed[e.code];
    if (!scan) return;
    e.preventDefault();
    page.held[scan] = false;
    delete pressed[e.code];
  });
  // Keys let go outside the page send no release here.
  var releaseAll = function() {
    page.held = [];
    pressed = {};
  };
  // --- Pads, with the desktop's mapping (the browser's standard layout): d-pad and left
  // stick the arrows, A and Start Enter, B and Back Escape, Y and X the answers Y and N. Past
  // half its travel the stick presses an arrow and lets go only back inside a quarter.
  var padButtons = [[12, 72], [13, 80], [14, 75], [15, 77], [0, 28], [9, 28], [1, 1], [8, 1], [3, 21],
                    [2, 49]];
  var sticks = {};
  var stickDirection = function(held, value) {
    if (held !== 0 && value * held > 0.25) return held;
    if (value > 0.5) return 1;
    if (value < -0.5) return -1;
    return 0;
  };
  page.pollPads = function() {
    var held = [];
    var pads = navigator.getGamepads ? navigator.getGamepads() : [];
    for (var p = 0; p < pads.length; ++p) {
      var pad = pads[p];
      if (!pad || !pad.connected) continue;
      padButtons.forEach(function(pair) {
        var button = pad.buttons[pair[0]];
        if (button && button.pressed) held[pair[1]] = true;
      });
      var stick = sticks[pad.index] || {x: 0, y: 0};
      stick.x = stickDirection(stick.x, pad.axes[0] || 0);
      stick.y = stickDirection(stick.y, pad.axes[1] || 0);
      sticks[pad.index] = stick;
      if (stick.x < 0) held[75] = true;
      if (stick.x > 0) held[77] = true;
      if (stick.y < 0) held[72] = true;
      if (stick.y > 0) held[80] = true;
    }
    page.padHeld = held;
  };

  // A player who looks away (another window, another tab) finds the game paused and silent.
  var leave = function() {
    releaseAll();
    page.away = true;
    page.wasAway = true;
    if (page.audio && page.audio.state === 'running') page.audio.suspend();
    if (page.wakeFrame) setTimeout(page.wakeFrame, 0);
  };
  var comeBack = function() {
    if (document.hidden) return;
    page.away = false;
    page.resumeAudio();
  };
  window.addEventListener('blur', leave);
  window.addEventListener('focus', comeBack);
  document.addEventListener('visibilitychange', function() {
    if (document.hidden) leave(); else comeBack();
  });
  // Sound may start only on an event that counts as the player's: a key, a click, or a
  // touch's end (not its start).
  ['pointerup', 'touchend', 'click'].forEach(function(name) {
    window.addEventListener(name, function() { page.resumeAudio(); });
  });

  // In another page's frame, keys reach the game only once it has the focus: a player is
  // asked for a click first (a test plays from its script and needs none).
  var clickToPlay = byId('click-to-play');
  var askForClick = function() {
    if (clickToPlay) clickToPlay.hidden = page.test || document.hasFocus();
  };
  if (clickToPlay) {
    clickToPlay.addEventListener('click', function() {
      page.canvas.focus();
      window.focus();
      clickToPlay.hidden = true;
      page.resumeAudio();
    });
  }
  window.addEventListener('blur', askForClick);
  window.addEventListener('focus', askForClick);
  askForClick();

  // --- Touch: buttons beside the picture for a coarse pointer (a finger), holding the keys
  // the keyboard holds. A finger may slide from one button to the next; a short tap holds its
  // key long enough for the game to see it at a retrace. Y and N show only while the game
  // asks a question.
  var setUpTouch = function() {
    var box = byId('touch');
    if (!box || !window.matchMedia) return;
    var shortestTapMs = 50;
    var fingers = {};  // pointer id -> the button it holds
    var down = {};  // pointer ids that came down on a button and are not lifted yet
    var buttons = Array.prototype.slice.call(box.querySelectorAll('button[data-scan]'));
    var scanOf = function(button) { return Number(button.getAttribute('data-scan')); };
    var holding = function(button) {
      return Object.keys(fingers).some(function(id) { return fingers[id].button === button; });
    };
    var letGo = function(id) {
      var finger = fingers[id];
      if (!finger) return;
      delete fingers[id];
      var release = function() {
        if (holding(finger.button)) return;
        finger.button.classList.remove('down');
        page.held[scanOf(finger.button)] = false;
      };
      var left = shortestTapMs - (performance.now() - finger.sinceMs);
      if (left > 0) setTimeout(release, left); else release();
    };
    var press = function(id, button) {
      if (fingers[id] && fingers[id].button === button) return;
      letGo(id);
      if (!button) return;
      fingers[id] = {button: button, sinceMs: performance.now()};
      button.classList.add('down');
      page.held[scanOf(button)] = true;
    };
    var buttonAt = function(e) {
      var under = document.elementFromPoint(e.clientX, e.clientY);
      return buttons.indexOf(under) >= 0 ? under : null;
    };
    box.addEventListener('pointerdown', function(e) {
      e.preventDefault();
      down[e.pointerId] = true;
      press(e.pointerId, buttonAt(e));
    });
    box.addEventListener('pointermove', function(e) {
      if (down[e.pointerId]) press(e.pointerId, buttonAt(e));
    });
    ['pointerup', 'pointercancel'].forEach(function(name) {
      box.addEventListener(name, function(e) {
        delete down[e.pointerId];
        letGo(e.pointerId);
      });
    });
    box.addEventListener('contextmenu', function(e) { e.preventDefault(); });
    page.onAsking = function(asking) { document.body.classList.toggle('asking', asking); };

    // loader.js shows the buttons for a coarse pointer and places them.
    var coarse = window.matchMedia('(pointer: coarse)');
    var showButtons = function() {
      page.touch = coarse.matches;
      if (!page.touch) Object.keys(fingers).forEach(letGo);
    };
    if (coarse.addEventListener) coarse.addEventListener('change', showButtons);
    showButtons();
  };
  setUpTouch();
})();
