// SPDX-License-Identifier: MIT
// The page's mixer on the browser's audio thread: the game's mixer (tuvak_sound.wasm, given
// by the page with the sound data) makes each block the browser asks for, taking the
// commands the page posts at the mixer's next tick.
'use strict';

class TuvakMixer extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.ready = false;
    this.frames = null;
    this.log = null;
    this.posted = [];
    try {
      this.start(options.processorOptions);
    } catch (e) {
      this.port.postMessage({failed: 'the sound module does not start: ' + e});
    }
    this.port.onmessage = (event) => {
      const data = event.data;
      if (data.log) {
        this.log = [];
        return;
      }
      if (!this.ready) return;
      this.sound.tuvak_sound_command(data[0], data[1], data[2]);
      if (this.log) this.posted.push(data);
    };
  }

  start(given) {
    // The module asks for nothing it uses: no files, no clock, no exit.
    const unused = () => 0;
    const imports = {env: {emscripten_notify_memory_growth: unused}, wasi_snapshot_preview1: new Proxy({}, {
      get: () => unused,
    })};
    const module = new WebAssembly.Module(given.module);
    const instance = new WebAssembly.Instance(module, imports);
    this.sound = instance.exports;
    if (this.sound._initialize) this.sound._initialize();
    const bank = new Uint8Array(given.bank);
    const room = this.sound.tuvak_sound_bank_room(bank.length);
    new Uint8Array(this.sound.memory.buffer, room, bank.length).set(bank);
    if (!this.sound.tuvak_sound_start()) throw new Error('the sound data file is damaged');
    this.ready = true;
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const left = out[0], right = out[1];
    if (!this.ready || !left) return true;
    const count = left.length;
    const at = this.sound.tuvak_sound_mix(count) >> 1;
    // A new view only when the memory has grown: nothing for the collector on this thread.
    if (!this.frames || this.frames.buffer !== this.sound.memory.buffer) {
      this.frames = new Int16Array(this.sound.memory.buffer);
    }
    const frames = this.frames;
    for (let i = 0; i < count; ++i) {
      left[i] = frames[at + 2 * i] / 32768;
      if (right) right[i] = frames[at + 2 * i + 1] / 32768;
    }
    const applied = this.sound.tuvak_sound_take_applied();
    if (this.log && applied > 0) {
      const ticks = new Uint32Array(this.sound.memory.buffer, this.sound.tuvak_sound_applied_ticks(), applied);
      const lines = [];
      for (let i = 0; i < applied; ++i) lines.push([ticks[i]].concat(this.posted.shift()));
      this.port.postMessage({applied: lines});
    }
    return true;
  }
}

registerProcessor('tuvak-mixer', TuvakMixer);
