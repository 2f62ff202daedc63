// The page's music, made live on the audio thread: the tracker module rendered by
// libopenmpt (openmpt.js and openmpt.wasm, built for the browser) with the settings the
// native player renders with (the program's facts: 48 kHz, whole ticks of 960 frames,
// 16-bit without dither, the module looping at its end), one frame of music for every
// frame of the AudioContext while it plays.
//
// The page tells the processor (port messages):
//   { type: 'music', bytes }      the module to play from now on (an ArrayBuffer)
//   { type: 'play', id, from }    plays it from its frame `from`, starting now
//   { type: 'stop' }              silent from now on
// and hears back:
//   { type: 'ready' }               libopenmpt is loaded here
//   { type: 'cued', id }            that play is taken: its first frame goes out in
//                                   the next render quantum
//   { type: 'started', id, frame }  the context frame the music's first frame is
//                                   played at (from there, one frame of music a frame)
//   { type: 'failed', id, reason }  that play cannot be (the module cannot be opened)
//   { type: 'broken', reason }      no music can be played here at all
import createOpenmpt from './openmpt.js';

// libopenmpt's render parameters (libopenmpt.h: openmpt_module_render_param).
const kRenderStereoSeparationPercent = 2;
const kRenderInterpolationFilterLength = 3;
const kBytesPerFrame = 4;  // interleaved stereo, 16-bit

class MusicProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { facts, wasm } = options.processorOptions;
    this.facts = facts;
    this.library = null;
    this.music = { pointer: 0, size: 0 };
    this.fresh = 0;      // a module made ahead, at its first frame: the next play from the start
    this.module = 0;     // the module playing
    this.wanted = null;  // a play asked for before the library or the music was there
    this.playId = 0;
    this.announce = false;  // the next frame out is the first of a play
    this.tick = new Int16Array(facts.framesPerTick * 2);
    this.used = facts.framesPerTick;  // frames of `tick` already played
    this.port.onmessage = (event) => this.take(event.data);
    if (sampleRate !== facts.sampleRateHz) {
      this.port.postMessage({ type: 'broken', reason: `the browser plays sound at ${sampleRate} Hz, not ${facts.sampleRateHz}` });
      return;
    }
    // libopenmpt's own messages (its loader's remarks) are no concern of the page's.
    createOpenmpt({ wasmBinary: new Uint8Array(wasm), print: () => {}, printErr: () => {} }).then((library) => {
      this.library = library;
      this.tickPointer = library._malloc(facts.framesPerTick * kBytesPerFrame);
      this.ctls = this.initialCtls([['dither', '0'], ['seek.sync_samples', '1']]);
      this.prepare();
      this.port.postMessage({ type: 'ready' });
      if (this.wanted !== null) this.play(this.wanted);
    }, (error) => this.port.postMessage({ type: 'broken', reason: `libopenmpt cannot be started: ${error.message || error}` }));
  }

  take(message) {
    switch (message.type) {
      case 'music': this.setMusic(message.bytes); break;
      case 'play': this.play(message); break;
      case 'stop': this.stop(); break;
      default: break;
    }
  }

  // An ASCII C string in libopenmpt's memory (never freed: a few made once). The audio
  // thread has no TextEncoder.
  string(text) {
    const pointer = this.library._malloc(text.length + 1);
    for (let i = 0; i < text.length; i += 1) this.library.HEAPU8[pointer + i] = text.charCodeAt(i);
    this.library.HEAPU8[pointer + text.length] = 0;
    return pointer;
  }

  // openmpt_module_initial_ctl[]: { ctl, value } pairs of C strings, ending in nulls.
  initialCtls(pairs) {
    const pointer = this.library._malloc((pairs.length + 1) * 8);
    const words = this.library.HEAPU32;
    pairs.forEach(([ctl, value], i) => {
      words[(pointer >> 2) + i * 2] = this.string(ctl);
      words[(pointer >> 2) + i * 2 + 1] = this.string(value);
    });
    words[(pointer >> 2) + pairs.length * 2] = 0;
    words[(pointer >> 2) + pairs.length * 2 + 1] = 0;
    return pointer;
  }

  setMusic(bytes) {
    this.music.bytes = new Uint8Array(bytes);
    if (this.library === null) return;
    this.destroy('fresh');
    this.copyMusicIn();
    this.prepare();
    // A play asked for before the music came plays now.
    if (this.wanted !== null) this.play(this.wanted);
  }

  copyMusicIn() {
    const library = this.library;
    if (this.music.pointer !== 0) library._free(this.music.pointer);
    this.music.pointer = 0;
    this.music.size = 0;
    if (!this.music.bytes || this.music.bytes.length === 0) return;
    this.music.pointer = library._malloc(this.music.bytes.length);
    library.HEAPU8.set(this.music.bytes, this.music.pointer);
    this.music.size = this.music.bytes.length;
  }

  // A module at its first frame, rendered as the native player renders: 0 when the
  // music is none libopenmpt opens.
  open() {
    const library = this.library;
    if (this.music.pointer === 0 && this.music.bytes) this.copyMusicIn();
    if (this.music.pointer === 0) return 0;
    const module = library._openmpt_module_create_from_memory2(this.music.pointer, this.music.size, 0, 0, 0, 0, 0, 0,
      this.ctls);
    if (module === 0) return 0;
    library._openmpt_module_set_repeat_count(module, this.facts.repeatCount);
    library._openmpt_module_set_render_param(module, kRenderStereoSeparationPercent, this.facts.stereoSeparationPercent);
    library._openmpt_module_set_render_param(module, kRenderInterpolationFilterLength, this.facts.interpolationTaps);
    return module;
  }

  // Gets the next play from the start ready ahead, so that it sounds at once.
  prepare() {
    if (this.fresh === 0 && this.music.bytes) this.fresh = this.open();
  }

  destroy(which) {
    if (this[which] !== 0) this.library._openmpt_module_destroy(this[which]);
    this[which] = 0;
  }

  play({ id, from }) {
    this.stop();
    this.playId = id;
    if (this.library === null || !this.music.bytes) {
      this.wanted = { id, from };
      return;
    }
    this.wanted = null;
    this.prepare();
    const module = this.fresh;
    this.fresh = 0;
    if (module === 0) {
      this.port.postMessage({ type: 'failed', id, reason: 'libopenmpt cannot open it' });
      return;
    }
    this.module = module;
    this.used = this.facts.framesPerTick;
    if (from > 0) this.skipTo(from);
    this.announce = true;
    this.port.postMessage({ type: 'cued', id });
    this.prepare();
  }

  // To the music's frame `from`: libopenmpt seeks to a row (the nearest, which may lie
  // after `from`: then it is asked for one further back, and further, until the row is
  // at or before it), playing on the samples that sound there; the frames from that row
  // on are rendered and dropped, so that the music goes on from that very frame.
  // (Rendering the whole way there, as the native player does, would hold the sound,
  // and with it the picture, for seconds.)
  skipTo(from) {
    const library = this.library;
    const rate = this.facts.sampleRateHz;
    let back = 0;
    let reached = library._openmpt_module_set_position_seconds(this.module, from / rate);
    for (let step = 0.05; Math.round(reached * rate) > from; step *= 2) {
      back += step;
      reached = library._openmpt_module_set_position_seconds(this.module, Math.max(0, from / rate - back));
      if (from / rate - back <= 0) break;
    }
    let drop = from - Math.round(reached * rate);
    if (!(drop > 0)) drop = 0;
    const tick = this.facts.framesPerTick;
    for (; drop >= tick; drop -= tick) this.renderTick();
    if (drop > 0) {
      this.renderTick();
      this.used = drop;
    }
  }

  stop() {
    this.wanted = null;
    this.announce = false;
    if (this.library !== null) this.destroy('module');
  }

  // One whole tick of the module into `tick`; silence past its end (a module that
  // stops instead of looping) or where libopenmpt fails.
  renderTick() {
    const library = this.library;
    const frames = this.facts.framesPerTick;
    let done = 0;
    while (done < frames) {
      const got = library._openmpt_module_read_interleaved_stereo(this.module, this.facts.sampleRateHz, frames - done,
        this.tickPointer + done * kBytesPerFrame);
      if (got <= 0) break;
      done += got;
    }
    const first = this.tickPointer >> 1;
    this.tick.set(library.HEAP16.subarray(first, first + done * 2));
    this.tick.fill(0, done * 2);
    this.used = 0;
  }

  process(inputs, outputs) {
    if (this.module === 0) return true;
    if (this.announce) {
      this.announce = false;
      this.port.postMessage({ type: 'started', id: this.playId, frame: currentFrame });
    }
    const [left, right] = outputs[0];
    const frames = this.facts.framesPerTick;
    for (let i = 0; i < left.length;) {
      if (this.used === frames) this.renderTick();
      const n = Math.min(left.length - i, frames - this.used);
      for (let k = 0; k < n; k += 1) {
        left[i + k] = this.tick[(this.used + k) * 2] / 32768;
        right[i + k] = this.tick[(this.used + k) * 2 + 1] / 32768;
      }
      i += n;
      this.used += n;
    }
    return true;
  }
}

registerProcessor('tusk-music', MusicProcessor);
