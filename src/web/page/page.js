// The page around the show: loads the program and its data, starts the show (by
// itself where the browser lets sound play without a gesture, otherwise on the first
// click, tap or key), draws the latest retrace's picture at every animation frame,
// makes the music live from the module (music-worklet.js), shows the console text, and
// takes another volume or another module dropped on it (or chosen), which stay in the
// page: nothing of them is sent anywhere, kept, or put in the address.
//
// Address: ?start=SECONDS (or m:ss) starts later, exactly as --start does; ?mute=1
// plays silently by the steady clock, as --mute does; ?hold=1 keeps the first picture
// shown (for comparing it, with window.tusk below).
'use strict';

(() => {
  const params = new URLSearchParams(location.search);
  const startAt = params.get('start') || '';
  const hold = params.get('hold') === '1';
  const mute = params.get('mute') === '1';

  // The program's own numbers, which the build writes at the end of tusk.js
  // (src/web/page_facts_main.cpp); none when tusk.js could not be loaded.
  const facts = window.tuskFacts || {};
  const kRateHz = facts.sampleRateHz;
  // A volume larger than this is not read into the page.
  const kLargestVolume = 256 * 1024 * 1024;
  const kStreamConsole = 1;
  const kStreamNotes = 2;
  // The program's status for a start it cannot take (the command line's 2).
  const kStartRefused = 2;
  // The font file: 256 glyphs of 16 bytes, then the code page's 256 characters.
  const kFontGlyphBytes = facts.fontGlyphBytes;
  const kFontBytes = facts.fontBytes;
  const kScreenWidth = facts.screenWidth;  // graphics; the text screen is wider
  const kLargestCanvasSide = facts.largestCanvasSide;

  const $ = (selector) => document.querySelector(selector);
  const stage = $('#stage');
  const screen = $('#screen');
  const pane = $('#console');
  const cover = $('#cover');
  const prompt = $('#prompt');

  // Everything is asked for at once.
  const fetchBytes = (url) =>
    fetch(url).then((response) => {
      if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
      return response.arrayBuffer();
    });
  const volumeLoad = fetchBytes('tusk.vol');
  const fontLoad = fetchBytes('tusk-font.bin');
  const musicLoad = mute ? null : fetchBytes('tusk.xm');
  // libopenmpt, compiled as it arrives (once, whoever asks first).
  let openmptLoad = null;
  const openmptWasm = () => {
    openmptLoad ??= fetchBytes('openmpt.wasm');
    return openmptLoad;
  };
  if (!mute) openmptWasm();

  // ---- The console pane: standard output and the notes, as a terminal shows them.

  let cp437 = null;  // the code page's characters, from the font file
  const lines = [[]];  // cells: [character, kind]
  let column = 0;
  let fadeTimer = 0;

  function put(character, kind) {
    const line = lines[lines.length - 1];
    while (line.length < column) line.push([' ', kind]);
    line[column] = [character, kind];
    column += 1;
  }
  function newLine() {
    lines.push([]);
    column = 0;
    if (lines.length > 200) lines.shift();
  }
  function renderPane() {
    pane.replaceChildren();
    lines.forEach((line, index) => {
      let run = null;
      for (const [character, kind] of line) {
        if (run === null || run.className !== kind) {
          run = document.createElement('span');
          run.className = kind;
          pane.append(run);
        }
        run.textContent += character;
      }
      if (index < lines.length - 1) pane.append('\n');
    });
    pane.scrollTop = pane.scrollHeight;
  }
  function showPane(fadeAfterMs) {
    pane.classList.remove('faded');
    clearTimeout(fadeTimer);
    if (fadeAfterMs > 0) fadeTimer = setTimeout(() => pane.classList.add('faded'), fadeAfterMs);
  }
  // Everything the program wrote, as it wrote it (console bytes as Latin-1 text).
  const written = { output: '', notes: '' };

  // Bytes the program wrote: console text in code page 437, notes in UTF-8.
  function write(stream, bytes) {
    const kind = stream === kStreamConsole ? 'out' : 'note';
    const text = stream === kStreamConsole ? null : new TextDecoder().decode(bytes);
    if (text === null) written.output += String.fromCharCode(...bytes);
    else written.notes += text;
    const count = text === null ? bytes.length : text.length;
    for (let i = 0; i < count; i += 1) {
      const code = text === null ? bytes[i] : text.charCodeAt(i);
      if (code === 0x0d) column = 0;
      else if (code === 0x0a) newLine();
      else if (text === null) put(cp437 && cp437[code] ? String.fromCodePoint(cp437[code]) : ' ', kind);
      else put(text[i], kind);
    }
    renderPane();
    showPane(showing === 'graphics' ? 8000 : 0);
  }
  // The page's own words, on a line of their own.
  function say(text) {
    if (column > 0) newLine();
    for (const character of text) put(character, 'page');
    newLine();
    renderPane();
    showPane(showing === 'graphics' ? 8000 : 0);
  }

  // ---- The picture.

  const native = document.createElement('canvas');  // the screen at its own size
  const nativeContext = native.getContext('2d');
  const screenContext = screen.getContext('2d');
  let image = null;
  let shownRetrace = -1;
  let showing = 'nothing';  // 'text', 'graphics'
  let firstPictureMs = null;

  // Sharp pixels at any size, as the native window draws them: nearest neighbour up to
  // the next whole multiple of the screen, which the browser then fits smoothly.
  function fitScreen() {
    if (native.width === 0) return;
    const box = screen.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    const across = Math.max(1, Math.ceil((box.width * ratio) / native.width));
    const down = Math.max(1, Math.ceil((box.height * ratio) / native.height));
    const width = Math.min(native.width * across, kLargestCanvasSide);
    const height = Math.min(native.height * down, kLargestCanvasSide);
    if (screen.width !== width || screen.height !== height) {
      screen.width = width;
      screen.height = height;
    }
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(native, 0, 0, width, height);
  }

  function picture(rgba, width, height, retrace) {
    if (native.width !== width || native.height !== height) {
      native.width = width;
      native.height = height;
      image = null;
    }
    if (image === null) image = nativeContext.createImageData(width, height);
    image.data.set(rgba);
    nativeContext.putImageData(image, 0, 0);
    shownRetrace = retrace;
    const was = showing;
    showing = width === kScreenWidth ? 'graphics' : 'text';
    if (showing === 'graphics' && was !== 'graphics') showPane(4000);
    fitScreen();
    if (firstPictureMs === null) firstPictureMs = performance.now();
    // Held: this picture stays; the show runs out unseen and silent.
    if (hold && state === 'playing') {
      setState('held');
      program._tusk_stop();
    }
  }
  window.addEventListener('resize', fitScreen);

  // ---- The music: the module made live by libopenmpt on the audio thread.

  const audio = {
    context: null,
    node: null,
    outbox: [],         // messages for the worklet before it is made
    broken: '',         // why no music can be played here at all
    missing: '',        // why there is no module to play, while there is none
    hasMusic: false,
    musicName: '',      // the module played from the next start
    playing: false,
    playId: 0,
    startFrame: null,   // the context frame the music's first frame played at
    lostNow: '',        // why the music playing stopped for good, until the show asks

    // Why there is no sound to play; '' when there is.
    get lost() { return this.broken || (this.hasMusic ? '' : this.missing); },

    post(message) {
      if (this.node === null) this.outbox.push(message);
      else this.node.port.postMessage(message);
    },
    connect(wasm) {
      this.node = new AudioWorkletNode(this.context, 'tusk-music', {
        numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2],
        // The worklet renders as the native player does, by the program's own numbers.
        processorOptions: { facts, wasm },
      });
      this.node.port.onmessage = (event) => this.heardFrom(event.data);
      this.node.connect(this.context.destination);
      for (const message of this.outbox.splice(0)) this.node.port.postMessage(message);
    },
    setMusic(name, bytes) {
      this.hasMusic = true;
      this.musicName = name;
      this.post({ type: 'music', bytes });
    },
    play(fromFrame) {
      this.stop();
      if (this.context === null || this.lost) return false;
      this.playId += 1;
      this.playing = true;
      this.lostNow = '';
      this.post({ type: 'play', id: this.playId, from: fromFrame });
      return true;
    },
    // Frames heard since the start: the context's frames played past the music's
    // first, less its output latency.
    heard() {
      if (!this.playing || this.startFrame === null) return 0;
      const played = (this.context.currentTime - (this.context.outputLatency || 0)) * kRateHz - this.startFrame;
      return played > 0 ? Math.floor(played) : 0;
    },
    stop() {
      if (!this.playing) return;
      this.playing = false;
      this.startFrame = null;
      this.post({ type: 'stop' });
    },
    heardFrom(message) {
      if (message.type === 'broken') this.fail('broken', message.reason);
      if (message.id !== this.playId || !this.playing) return;
      if (message.type === 'started') this.startFrame = message.frame;
      if (message.type === 'failed') this.fail('broken', `the soundtrack cannot be played: ${message.reason}`);
    },
    // Why the music stopped for good since last asked (the program asks after each of
    // its waits: it is never called into while it waits).
    takeLost() {
      const reason = this.lostNow;
      this.lostNow = '';
      return reason;
    },
    // The show now playing goes on silent, saying why.
    fail(what, reason) {
      this[what] = reason;
      if (!this.playing || !this.lost) return;
      this.playing = false;
      this.startFrame = null;
      this.lostNow = reason;
    },
  };

  if (!mute) {
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    try {
      audio.context = new AudioContextType({ sampleRate: kRateHz, latencyHint: 'interactive' });
    } catch (error) {
      audio.broken = `the browser cannot play sound: ${error.message}`;
    }
    if (audio.context !== null && !audio.context.audioWorklet) {
      // Browsers give pages worklets only where they are served securely (https, or
      // this machine).
      audio.broken = 'the browser cannot make music here (no AudioWorklet: is the page served over https?)';
    } else if (audio.context !== null) {
      Promise.all([audio.context.audioWorklet.addModule('music-worklet.js'), openmptWasm()])
        .then(([, wasm]) => audio.connect(wasm))
        .catch((error) => audio.fail('broken', `the music cannot be made: ${error.message || error}`));
    }
    musicLoad.then((bytes) => {
      if (!audio.hasMusic) audio.setMusic('tusk.xm', bytes);
    }, (error) => {
      say(`tusk.xm cannot be fetched (${error.message})`);
      audio.fail('missing', `tusk.xm cannot be fetched (${error.message})`);
    });
  }

  // Leaving the page ends its sound at once, the worklet with it.
  window.addEventListener('pagehide', () => {
    if (audio.context !== null) audio.context.close().catch(() => {});
  });

  // libopenmpt on the page's own thread, to check music given to the page (muted too).
  let checker = null;
  function openmptChecker() {
    checker ??= Promise.all([import('./openmpt.js'), openmptWasm()])
      .then(([glue, wasm]) => glue.default({ wasmBinary: new Uint8Array(wasm), print: () => {}, printErr: () => {} }));
    return checker;
  }
  // Whether libopenmpt opens `bytes` as a module.
  async function opensAsModule(bytes) {
    const library = await openmptChecker();
    const pointer = library._malloc(Math.max(1, bytes.byteLength));
    library.HEAPU8.set(new Uint8Array(bytes), pointer);
    const module = library._openmpt_module_create_from_memory2(pointer, bytes.byteLength, 0, 0, 0, 0, 0, 0, 0);
    if (module !== 0) library._openmpt_module_destroy(module);
    library._free(pointer);
    return module !== 0;
  }
  // The file name endings of the modules libopenmpt reads ("mod", "s3m", "xm", "it"...).
  async function moduleEndings() {
    const library = await openmptChecker();
    const list = library._openmpt_get_supported_extensions();
    const endings = library.UTF8ToString(list).split(';').filter((ending) => ending !== '');
    library._openmpt_free_string(list);
    return endings;
  }

  // ---- The program.

  let program = null;
  let playing = null;  // the running show's promise
  let startFrom = startAt;  // where the next show starts: ?start= until it is refused
  let volumeFetched = false;  // tusk.vol came from the site (or was dropped on the page)
  let checked = false;  // the volume was checked and its notes shown: playing it says no more
  let state = 'loading';  // 'waiting' (for a gesture), 'playing', 'held', 'ended'
  function setState(next) {
    state = next;
    stage.classList.toggle('playing', state === 'playing' || state === 'held');
  }

  function copyIn(bytes) {
    const pointer = program._malloc(Math.max(1, bytes.byteLength));
    program.HEAPU8.set(new Uint8Array(bytes), pointer);
    return pointer;
  }
  function setVolume(bytes) {
    const pointer = copyIn(bytes);
    program._tusk_set_volume(pointer, bytes.byteLength);
    program._free(pointer);
  }

  // Once the show starts the note takes no more clicks, while it stays a moment. A
  // cover shown again in that moment (the show ended, or its start was refused) stays.
  let coverTimer = 0;
  function hideCover(afterMs) {
    clearTimeout(coverTimer);
    cover.classList.add('leaving');
    coverTimer = setTimeout(() => cover.classList.add('gone'), afterMs);
  }
  function showCover(text) {
    clearTimeout(coverTimer);
    prompt.textContent = text;
    cover.classList.remove('leaving', 'gone');
  }

  async function play(options) {
    if (playing !== null) return null;  // one show at a time
    setState('playing');
    const sound = !mute;
    playing = program.ccall('tusk_play', 'number', ['string', 'number', 'number', 'string', 'number'],
      [startFrom, hold ? 1 : 0, sound ? 1 : 0, sound ? audio.lost : '', options.quiet ? 1 : 0], { async: true });
    const status = await playing;
    playing = null;
    audio.stop();
    if (state === 'held') return status;
    setState('ended');
    showPane(0);
    if (status === kStartRefused && startFrom !== '') {
      // The same start would be refused again: the next one is from the beginning.
      startFrom = '';
      showCover('Click, tap or press a key to play it from the start.');
    } else {
      showCover(status === 0 ? 'The end. Click, tap or press a key to play it again.'
        : 'Click, tap or press a key to try again.');
    }
    return status;
  }

  // The show now playing runs out unseen, at once.
  async function stopShow() {
    if (playing === null) return;
    program._tusk_stop();
    await playing;
  }

  // The gesture that starts the show also lets its sound play. Trying again after the
  // volume could not be fetched fetches it again.
  async function startOnGesture() {
    if (state !== 'waiting' && state !== 'ended') return;
    if (audio.context !== null && audio.context.state !== 'running') audio.context.resume().catch(() => {});
    prompt.textContent = '';
    hideCover(state === 'waiting' ? 2500 : 0);
    if (state === 'ended' && !volumeFetched) {
      setState('loading');
      await fetchVolume(fetchBytes('tusk.vol'));
    }
    play({ quiet: checked });
  }

  // The site's volume into the program, or why it cannot be had.
  async function fetchVolume(load) {
    try {
      setVolume(await load);
      volumeFetched = true;
    } catch (error) {
      say(`tusk.vol cannot be fetched (${error.message})`);
    }
  }

  async function boot() {
    try {
      program = await createTusk({ page: { text: write, picture, retrace: (r) => { shownRetrace = r; }, audio } });
    } catch (error) {
      showCover(`The show cannot be loaded: ${error.message || error}`);
      return;
    }
    // Without its font the text screen shows blank cells; without a volume the show
    // says what it says when it cannot open one.
    const [font] = await Promise.allSettled([fontLoad, volumeLoad]);
    if (font.status === 'fulfilled' && font.value.byteLength === kFontBytes) {
      cp437 = new Uint32Array(font.value.slice(kFontGlyphBytes, kFontBytes));
      const pointer = copyIn(font.value);
      program._tusk_set_font(pointer, font.value.byteLength);
      program._free(pointer);
    } else {
      say(`tusk-font.bin cannot be read${font.reason ? ` (${font.reason.message})` : ''}: text shows as blank cells`);
    }
    await fetchVolume(volumeLoad);
    requestAnimationFrame(function draw() {
      program._tusk_draw();
      requestAnimationFrame(draw);
    });

    // Sound may play without a gesture when the context runs by itself.
    if (audio.context !== null && audio.context.state !== 'running') {
      await new Promise((resolve) => {
        audio.context.addEventListener('statechange', resolve, { once: true });
        setTimeout(resolve, 300);
      });
    }
    if (audio.context === null || audio.context.state === 'running') {
      prompt.textContent = '';
      hideCover(2500);
      play({ quiet: false });
      return;
    }
    setState('waiting');
    showCover('Click, tap or press a key to start.');
  }

  // ---- Another volume, other music.

  // What the viewer gave the page, which a reload would lose.
  let ownFiles = false;

  // Files are taken one drop (or choice) after another, however fast they come.
  let taking = Promise.resolve();
  function takeFiles(files, as) {
    taking = taking.then(() => takeAll([...files], as));
  }

  // Which files are music: a file named as a module libopenmpt reads ("song.xm"), or
  // any file given as music; anything else is a volume. At most one of each is taken.
  async function sortFiles(files, as) {
    let endings = [];
    if (as !== 'volume' && files.length > 0) endings = await moduleEndings().catch(() => []);
    const isMusic = (file) => as === 'music' ||
      (as !== 'volume' && endings.includes(file.name.split('.').pop().toLowerCase()) && file.name.includes('.'));
    const music = files.filter(isMusic);
    const volumes = files.filter((file) => !isMusic(file));
    for (const file of [...music.slice(1), ...volumes.slice(1)]) say(`${file.name} is left out: one volume and one module at a time`);
    return { volume: volumes[0] || null, music: music[0] || null };
  }

  async function readFile(file) {
    try {
      return await file.arrayBuffer();
    } catch (error) {
      say(`${file.name} cannot be read: ${error.message || error}`);
      return null;
    }
  }

  // What the program says of music it cannot play, in --music's words (the program's
  // own, from tuskFacts: never asked of the program itself while a show plays).
  function refuseMusic(name, why) {
    const fill = (text, values) => text.replace(/\{(name|why|size)\}/g, (whole, key) => values[key]);
    write(kStreamNotes, new TextEncoder().encode(fill(facts.musicNote, { name, why })));
  }

  // A module for the show to play to; false (and said, as --music says it) when it
  // cannot be played.
  async function takeMusic(file) {
    if (file.size > facts.largestModuleBytes) {
      refuseMusic(file.name, facts.moduleTooLarge.replace('{size}', () => String(file.size)));
      return false;
    }
    const bytes = await readFile(file);
    if (bytes === null) return false;
    if (bytes.byteLength === 0) {
      refuseMusic(file.name, facts.emptyModule);
      return false;
    }
    if (!await opensAsModule(bytes)) {
      refuseMusic(file.name, facts.notAModule);
      return false;
    }
    say(`${file.name} (${bytes.byteLength} bytes) plays as the soundtrack`);
    audio.setMusic(file.name, bytes);
    return true;
  }

  async function takeVolume(file) {
    if (file.size > kLargestVolume) {
      say(`${file.name} is too large to play here (${file.size} bytes)`);
      return false;
    }
    const bytes = await readFile(file);
    if (bytes === null) return false;
    await stopShow();
    say(`${file.name} (${bytes.byteLength} bytes) plays as tusk.vol`);
    setVolume(bytes);
    volumeFetched = true;
    // Every note the show makes about this volume, at once; playing it says no more.
    program._tusk_check_volume();
    checked = true;
    return true;
  }

  // `as`: 'volume' or 'music' for a file chosen as one; null for a drop.
  async function takeAll(files, as) {
    if (program === null) return;
    const { volume, music } = await sortFiles(files, as);
    const musicTaken = music !== null && await takeMusic(music);
    const volumeTaken = volume !== null && await takeVolume(volume);
    if (!musicTaken && !volumeTaken) return;
    ownFiles = true;
    await stopShow();
    if (state === 'waiting' && audio.context !== null && audio.context.state !== 'running') return;
    hideCover(0);
    play({ quiet: checked });
  }

  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    stage.classList.add('dropping');
  });
  window.addEventListener('dragleave', () => stage.classList.remove('dropping'));
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    stage.classList.remove('dropping');
    const files = event.dataTransfer ? event.dataTransfer.files : [];
    if (files.length > 0) takeFiles(files, null);
  });
  for (const [input, as] of [['#volume-file', 'volume'], ['#music-file', 'music']]) {
    $(input).addEventListener('change', (event) => {
      const files = [...event.target.files];
      event.target.value = '';
      if (files.length > 0) takeFiles(files, as);
    });
  }

  // ---- Full screen, starting.

  function toggleFullscreen() {
    const current = document.fullscreenElement || document.webkitFullscreenElement;
    if (current) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      return;
    }
    const request = stage.requestFullscreen || stage.webkitRequestFullscreen;
    if (!request) return;
    const asked = request.call(stage);
    if (asked && asked.catch) asked.catch(() => {});
  }
  if (!(document.fullscreenEnabled || document.webkitFullscreenEnabled)) $('#fullscreen').hidden = true;
  $('#fullscreen').addEventListener('click', (event) => {
    event.stopPropagation();
    toggleFullscreen();
  });
  $('#open').addEventListener('click', (event) => event.stopPropagation());
  $('#open-music').addEventListener('click', (event) => event.stopPropagation());
  // Starting later by the address would lose what the viewer gave the page: with a
  // volume or music of their own the show starts there in place.
  $('#skip').addEventListener('click', async (event) => {
    event.stopPropagation();
    if (!ownFiles) return;
    event.preventDefault();
    startFrom = new URL(event.currentTarget.href).searchParams.get('start') || '';
    await stopShow();
    if (state !== 'waiting' && state !== 'ended') return;
    startOnGesture();
  });
  $('#controls').addEventListener('dblclick', (event) => event.stopPropagation());
  stage.addEventListener('dblclick', toggleFullscreen);
  document.addEventListener('fullscreenchange', fitScreen);
  document.addEventListener('webkitfullscreenchange', fitScreen);
  window.addEventListener('keydown', (event) => {
    if (event.key === 'F11') {
      event.preventDefault();
      toggleFullscreen();
    }
    startOnGesture();
  });
  stage.addEventListener('click', startOnGesture);
  stage.addEventListener('touchend', startOnGesture);

  // ---- The controls: out of the picture's way while it plays untouched, shown while
  // the pointer moves or after a tap (as video players show theirs), and whenever
  // nothing plays. A tap while they are hidden only shows them.

  const kControlsRestMs = 2500;
  let restTimer = 0;
  function wake() {
    stage.classList.add('awake');
    clearTimeout(restTimer);
    restTimer = setTimeout(() => stage.classList.remove('awake'), kControlsRestMs);
  }
  window.addEventListener('pointermove', wake);
  window.addEventListener('pointerdown', wake);

  // ---- For tests and the curious: what the page shows and hears.
  window.tusk = {
    // 'loading', 'waiting', 'playing', 'held', 'ended'
    state: () => state,
    // The picture on the canvas at the screen's own size: its retrace and its RGBA
    // bytes (base64), or null before the first.
    picture() {
      if (shownRetrace < 0) return null;
      const bytes = nativeContext.getImageData(0, 0, native.width, native.height).data;
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      return { retrace: shownRetrace, width: native.width, height: native.height, rgba: btoa(binary) };
    },
    // The clocks now, read together.
    status() {
      const context = audio.context;
      return {
        state,
        retrace: shownRetrace,
        ticks: program ? program._tusk_ticks() : 0,
        heard: audio.heard(),
        sound: audio.playing,
        music: audio.musicName,
        contextState: context ? context.state : 'none',
        contextTime: context ? context.currentTime : 0,
        firstPictureMs,
      };
    },
    console: () => pane.textContent,
    // Whether the controls show (and take clicks) now.
    controlsShown: () => getComputedStyle($('#controls')).pointerEvents !== 'none',
    // What the program wrote so far: { output, notes }, as standard output and error.
    written: () => ({ ...written }),
    audio,
  };

  boot();
})();
