#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""The page's sound with a busy main thread. At the menu, with its music playing, the test
presses keys (each a menu_move cue) and prints how long after each keydown its cue first
sounds: from the frame the output plays at the keydown (the context's output timestamp) to
the first frame that parts from the music alone, so the output's own latency is counted; a
figure to read (the goal is 70 ms), not a timed check. Then it stalls the main thread for 100 ms every 250 ms for 4 s while it goes on
pressing keys. A probe on the audio thread records every block the page puts out; the
same mixer module (tuvak_sound.wasm), fed the same commands at the ticks the page's mixer
took them, gives the blocks there should be. Every block must be its expected block: no
repeat, no skip, no silence. The console holds no deprecation warning.
The page's mixer module also makes, for the desktop game's commands, the very frames the
desktop game plays (its headless run's WAV). A browser without AudioWorklet gets the
main-thread mixer and one console line.
A page that mixes on its main thread (no command log) is measured on its music alone, with
no keys during the stalls.
   web_sound.py PROGRAM BUILD_DIR SOURCE_DIR [PAGE_DIR]  (PAGE_DIR: another page to measure)"""
import base64
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import wave

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from web_keys import START_GAME_Y, pointer_at
from web_support import browser, page_folder, served, wait_until

RATE = 48000
BLOCK = 128  # frames the audio thread renders at a time
TICK = 32  # frames of one tick of the mixer: commands start at a tick
FRAME_BYTES = 4  # left and right, 16 bits each
LEVELS, MUSIC, CUE = 3, 1, 0  # command kinds, as the mixer numbers them
MENU_MOVE = 0
# A fresh page: VOLUME 75 %, MUSIC on, and the menu's theme from the mixer's first tick.
MUSIC_ALONE = [[0, LEVELS, 3, 1], [0, MUSIC, 0, 0]]
KEYS_BEFORE_STALLS = 8
STALL_MS, STALL_EVERY_MS, STALLS_FOR_MS = 100, 250, 4000
# The desktop game at its menu: two keys, each a menu_move cue, over its music.
NATIVE_KEYS = "60 DOWN\n66\n120 UP\n126\n"
NATIVE_RETRACES = 200
FRAMES_PER_RETRACE = 800

# Taps the page's sound node on the audio thread: every block, with its frame number.
PROBE = """
var done = arguments[arguments.length - 1];
var audio = Module.tuvak.audio;
var code = "class Probe extends AudioWorkletProcessor { process(inputs) {" +
    " var i = inputs[0], l = i.length > 0 ? i[0].slice() : null, r = i.length > 1 ? i[1].slice() : l;" +
    " this.port.postMessage({frame: currentFrame, left: l, right: r}); return true; } }" +
    " registerProcessor('tuvak-test-probe', Probe);";
var url = URL.createObjectURL(new Blob([code], {type: 'application/javascript'}));
audio.audioWorklet.addModule(url).then(function() {
  var probe = new AudioWorkletNode(audio, 'tuvak-test-probe',
                                   {numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2]});
  window.probeBlocks = [];
  probe.port.onmessage = function(e) { window.probeBlocks.push(e.data); };
  Module.tuvak.audioNode.connect(probe);
  probe.connect(audio.destination);
  window.keyFrames = [];
  // The frame the speaker plays as the key goes down: what the output played at a known
  // moment, and the time since.
  window.addEventListener('keydown', function() {
    var now = performance.now(), out = audio.getOutputTimestamp();
    window.keyFrames.push(Math.round((out.contextTime + (now - out.performanceTime) / 1000) * audio.sampleRate));
  }, true);
  done('');
}).catch(function(e) { done('the probe does not start: ' + e); });
"""
STALL = """
var audio = Module.tuvak.audio;
window.stalls = [Math.round(audio.currentTime * audio.sampleRate), 0];
var until = performance.now() + arguments[2];
var timer = setInterval(function() {
  var start = performance.now();
  while (performance.now() - start < arguments[0]) {}
  if (performance.now() > until) {
    clearInterval(timer);
    window.stalls[1] = Math.round(audio.currentTime * audio.sampleRate);
  }
}.bind(null, arguments[0]), arguments[1]);
"""
BASE64 = """
var base64 = function(pcm) {
  var bytes = new Uint8Array(pcm.buffer, pcm.byteOffset, pcm.byteLength), text = '';
  for (var i = 0; i < bytes.length; i += 32768) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
  return btoa(text);
};
"""
# Every block the probe saw, as 16-bit frames, and the first block's frame number.
TAKE_BLOCKS = BASE64 + """
var blocks = window.probeBlocks;
var pcm = new Int16Array(blocks.length * 256);
var frames = [];
blocks.forEach(function(b, k) {
  frames.push(b.frame);
  for (var i = 0; i < 128; ++i) {
    pcm[256 * k + 2 * i] = b.left ? Math.round(b.left[i] * 32768) : 0;
    pcm[256 * k + 2 * i + 1] = b.right ? Math.round(b.right[i] * 32768) : 0;
  }
});
return {frames: frames, pcm: base64(pcm), keys: window.keyFrames, stalls: window.stalls,
        log: Module.tuvak.soundLog || null};
"""
# The mixer module on the main thread: the commands at their ticks, then so many frames.
RENDER = BASE64 + """
var commands = arguments[0], total = arguments[1], done = arguments[arguments.length - 1];
var unused = function() { return 0; };
var imports = {env: {emscripten_notify_memory_growth: unused},
               wasi_snapshot_preview1: new Proxy({}, {get: function() { return unused; }})};
fetch('tuvak_sound.wasm').then(function(r) { return r.arrayBuffer(); }).then(function(bytes) {
  return WebAssembly.instantiate(bytes, imports);
}).then(function(result) {
  var s = result.instance.exports;
  if (s._initialize) s._initialize();
  var bank = FS.readFile('/game/data/sound.dat');
  new Uint8Array(s.memory.buffer, s.tuvak_sound_bank_room(bank.length), bank.length).set(bank);
  if (!s.tuvak_sound_start()) throw new Error('the module does not take the sound data');
  var pcm = new Int16Array(2 * total), made = 0;
  var mix = function(n) {
    while (n > 0) {
      var k = Math.min(n, 4096), at = s.tuvak_sound_mix(k);
      pcm.set(new Int16Array(s.memory.buffer, at, 2 * k), 2 * made);
      made += k;
      n -= k;
    }
  };
  commands.forEach(function(c) {
    mix(c[0] * 32 - made);
    s.tuvak_sound_command(c[1], c[2], c[3]);
  });
  mix(total - made);
  done(base64(pcm));
}).catch(function(e) { done('error: ' + e); });
"""


def render(driver, commands, frames):
    text = driver.execute_async_script(RENDER, commands, frames)
    if text.startswith("error: "):
        sys.exit("the mixer module: " + text)
    return base64.b64decode(text)


def block_at(pcm, k):
    return pcm[k * BLOCK * FRAME_BYTES:(k + 1) * BLOCK * FRAME_BYTES]


def find_frame(reference, block):
    """The first frame of reference where block's frames are, or -1."""
    at = reference.find(block)
    while at >= 0 and at % FRAME_BYTES != 0:
        at = reference.find(block, at + 1)
    return at // FRAME_BYTES if at >= 0 else -1


def follow(captured, first_frame, reference, start_block):
    """The reference frame of each captured block from start_block on (None for a block that
    continues nothing), and the discontinuities: blocks that are not the block after the
    previous one, each (its frame, what it is)."""
    silent = bytes(BLOCK * FRAME_BYTES)
    count = len(captured) // (BLOCK * FRAME_BYTES)
    at = find_frame(reference, block_at(captured, start_block))
    if at < 0:
        sys.exit("the sound's first block is nowhere in the mixer's frames")
    places = {start_block: at}
    breaks = []
    for k in range(start_block + 1, count):
        block = block_at(captured, k)
        expected = at + BLOCK
        if reference[expected * FRAME_BYTES:(expected + BLOCK) * FRAME_BYTES] == block:
            at = expected
            places[k] = at
            continue
        frame = first_frame + k * BLOCK
        if block == silent:
            breaks.append((frame, "silence"))
            continue
        found = find_frame(reference, block)
        if found < 0:
            breaks.append((frame, "a block the mixer never made"))
            at = expected
            places[k] = at
        else:
            breaks.append((frame, "repeat" if found < expected else "skip"))
            at = found
            places[k] = at
    return places, breaks


def first_difference(captured, first_frame, places, music, from_frame):
    """The first frame from from_frame on where the output is not the music alone."""
    for k in sorted(places):
        if first_frame + (k + 1) * BLOCK <= from_frame:
            continue
        block = block_at(captured, k)
        alone = music[places[k] * FRAME_BYTES:(places[k] + BLOCK) * FRAME_BYTES]
        for i in range(BLOCK):
            frame = first_frame + k * BLOCK + i
            if frame >= from_frame and block[i * FRAME_BYTES:(i + 1) * FRAME_BYTES] != \
                    alone[i * FRAME_BYTES:(i + 1) * FRAME_BYTES]:
                return frame
    return None


def tap(driver, key):
    # Held longer than a stall, so the game sees it down at a retrace.
    ActionChains(driver).key_down(key).pause(0.15).key_up(key).perform()


def native_sound(program, data_dir):
    """What the desktop game plays for NATIVE_KEYS (its headless run writes it as a WAV)."""
    with tempfile.TemporaryDirectory() as work:
        folder = os.path.join(work, "game")
        shutil.copytree(data_dir, folder)
        shutil.copy(program, os.path.join(folder, "tuvak"))
        keys = os.path.join(work, "menu.keys")
        with open(keys, "w") as f:
            f.write(NATIVE_KEYS)
        wav = os.path.join(work, "menu.wav")
        subprocess.run(["./tuvak", "--headless", "--script", keys, "--frames", str(NATIVE_RETRACES), "--wav", wav],
                       cwd=folder, check=True, capture_output=True)
        with wave.open(wav) as w:
            return w.readframes(w.getnframes())


def native_commands(native, music):
    """The desktop run's commands at their ticks: its music where its first sound is in the
    music from tick 0, and each cue at the retrace where the sound first parts from the
    music (a cue raised in retrace F starts at frame 800 F)."""
    silent = bytes(BLOCK * FRAME_BYTES)
    count = len(native) // (BLOCK * FRAME_BYTES)
    first = next(k for k in range(count) if block_at(native, k) != silent)
    shift = first * BLOCK - find_frame(music, block_at(native, first))
    if shift % TICK != 0 or shift < 0 or shift > first * BLOCK:
        sys.exit("the desktop's music starts %d frames into it, not at a tick" % shift)
    commands = [[0, LEVELS, 3, 1], [shift // TICK, MUSIC, 0, 0]]
    frame = shift
    while frame < len(native) // FRAME_BYTES:
        at = frame * FRAME_BYTES
        if native[at:at + FRAME_BYTES] != music[at - shift * FRAME_BYTES:at - shift * FRAME_BYTES + FRAME_BYTES]:
            retrace = frame // FRAMES_PER_RETRACE
            commands.append([retrace * FRAMES_PER_RETRACE // TICK, CUE, MENU_MOVE, 0])
            # The cue is short: the next one comes half a second later.
            frame = (retrace + 30) * FRAMES_PER_RETRACE
        else:
            frame += 1
    return commands


def measure(program, data_dir, page_dir):
    with page_folder(page_dir, []) as folder, served(folder) as base, browser() as driver:
        driver.get(base + "index.html?sound-log")
        wait_until("the menu", lambda: pointer_at(driver, START_GAME_Y), 60)
        wait_until("the sound", lambda: driver.execute_script(
            "var p = window.Module && Module.tuvak; return !!(p && p.audio && p.audioNode && p.audio.state === 'running');"))
        problem = driver.execute_async_script(PROBE)
        if problem:
            sys.exit(problem)
        logged = driver.execute_script("return Array.isArray(Module.tuvak.soundLog);")
        # The probe runs on its own before it is joined to the page's node: from here on.
        time.sleep(0.5)
        driver.execute_script("window.probeBlocks = [];")
        for i in range(KEYS_BEFORE_STALLS):
            tap(driver, Keys.DOWN if i % 2 == 0 else Keys.UP)
            time.sleep(0.6)
        driver.execute_script(STALL, STALL_MS, STALL_EVERY_MS, STALLS_FOR_MS)
        started = time.monotonic()
        i = 0
        while time.monotonic() - started < STALLS_FOR_MS / 1000 + 0.3:
            if logged:
                tap(driver, Keys.DOWN if i % 2 == 0 else Keys.UP)
                i += 1
            # The game runs slower through the stalls: room for the pointer's glide.
            time.sleep(0.8)
        time.sleep(0.5)
        taken = driver.execute_script(TAKE_BLOCKS)
        console = [entry["message"] for entry in driver.get_log("browser")]

        frames = taken["frames"]
        if frames != list(range(frames[0], frames[0] + BLOCK * len(frames), BLOCK)):
            gaps = [(a, b) for a, b in zip(frames, frames[1:]) if b - a != BLOCK]
            sys.exit("the probe missed blocks of the audio thread: %d gaps, %s" % (len(gaps), gaps[:10]))
        first_frame = frames[0]
        captured = base64.b64decode(taken["pcm"])
        commands = taken["log"] if logged else MUSIC_ALONE
        # The mixer started with the sound, before the probe: as many frames as the context
        # has played, and a second for what a main-thread mixer made ahead.
        total = frames[-1] + BLOCK + RATE
        reference = render(driver, commands, total)
        music = render(driver, [c for c in commands if c[1] != CUE], total)
        desktop = native_sound(program, data_dir)
        desktop_commands = native_commands(desktop, render(driver, MUSIC_ALONE, len(desktop) // FRAME_BYTES))
        desktop_mixed = render(driver, desktop_commands, len(desktop) // FRAME_BYTES)
    return {
        "logged": logged, "first_frame": first_frame, "captured": captured, "reference": reference,
        "music": music, "keys": taken["keys"], "stalls": taken["stalls"],
        "cues": [c for c in commands if c[1] == CUE and c[2] == MENU_MOVE], "console": console,
        "desktop": desktop, "desktop_commands": desktop_commands, "desktop_mixed": desktop_mixed,
    }


def check_fallback(page_dir):
    """A browser without AudioWorklet mixes on the main thread, and says so once."""
    # The page defines Module only once its files are in: the wait looks for it first.
    with page_folder(page_dir, []) as folder, served(folder) as base, browser() as driver:
        driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": "delete window.AudioWorkletNode;"})
        driver.get(base + "index.html")
        wait_until("the main thread's sound", lambda: driver.execute_script(
            "var p = window.Module && Module.tuvak; return !!(p && p.audio && p.audioNode instanceof ScriptProcessorNode);"), 60)
        said = [e["message"] for e in driver.get_log("browser") if "no audio worklet" in e["message"]]
        if len(said) != 1:
            return "without AudioWorklet the console says %d times that the sound is mixed between frames" % len(said)
    return None


def main():
    program, build_dir = sys.argv[1:3]
    page_dir = sys.argv[4] if len(sys.argv) > 4 else os.path.join(build_dir, "web")
    m = measure(program, os.path.join(build_dir, "web-cmake", "web_data"), page_dir)
    captured, first_frame = m["captured"], m["first_frame"]
    silent = bytes(BLOCK * FRAME_BYTES)
    count = len(captured) // (BLOCK * FRAME_BYTES)
    start = next((k for k in range(count) if block_at(captured, k) != silent), None)
    if start is None:
        sys.exit("the page made no sound")
    places, breaks = follow(captured, first_frame, m["reference"], start)
    stall_from, stall_to = m["stalls"]
    in_stalls = [b for b in breaks if stall_from <= b[0] < stall_to + RATE // 4]

    latencies = []
    for key_frame in m["keys"][:KEYS_BEFORE_STALLS]:
        sound = first_difference(captured, first_frame, places, m["music"], key_frame)
        if sound is None or sound - key_frame > RATE // 2:
            sys.exit("no cue sounded within 0.5 s of the key at frame %d" % key_frame)
        latencies.append((sound - key_frame) * 1000 / RATE)
    median = statistics.median(latencies)
    print("sound: %s; the desktop's %d frames %s; %d discontinuities in the stalls (%d in all: %s); "
          "key to sound median %.1f ms (%s)"
          % ("worklet" if m["logged"] else "main thread", len(m["desktop"]) // FRAME_BYTES,
             "made alike" if m["desktop_mixed"] == m["desktop"] else "NOT made alike", len(in_stalls), len(breaks),
             ", ".join("%d %s" % b for b in breaks[:8]), median, " ".join("%.0f" % x for x in latencies)))

    failures = []
    cues = sum(1 for c in m["desktop_commands"] if c[1] == CUE)
    if cues != 2 or m["desktop_mixed"] != m["desktop"]:
        failures.append("the mixer module does not make the desktop's frames for its %d cues" % cues)
    deprecated = [line for line in m["console"] if "deprecat" in line.lower()]
    if deprecated:
        failures.append("the console warns: " + deprecated[0])
    if not m["logged"]:
        failures.append("the page keeps no log of its mixer's commands: its sound is not in a worklet")
    if breaks:
        failures.append("%d blocks are not the mixer's next block (first at frame %d: %s)"
                        % (len(breaks), breaks[0][0], breaks[0][1]))
    # Every key of the test gave its cue, the stalled ones too.
    if m["logged"] and len(m["cues"]) != len(m["keys"]):
        failures.append("%d keys but %d menu_move cues reached the mixer" % (len(m["keys"]), len(m["cues"])))
    if m["logged"]:
        fallback = check_fallback(page_dir)
        if fallback:
            failures.append(fallback)
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
