// The page around the show: loads the program and its data, starts the show (by
// itself where the browser lets sound play without a gesture, otherwise on the first
// click, tap or key), draws the latest retrace's picture at every animation frame,
// plays the soundtrack, shows the console text, and takes another volume dropped on it.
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
  // The music is scheduled this far ahead, so that its first sample plays exactly
  // when the page says it does.
  const kAudioLeadSeconds = 0.05;
  const kStreamConsole = 1;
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
  const musicLoad = mute ? null : fetchBytes('tusk.ogg');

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

  // ---- The soundtrack.

  const audio = {
    context: null,
    buffer: null,
    lost: '',           // why there is no sound, once known
    source: null,
    startedAt: 0,       // the context's time of the first frame played
    pendingFrom: null,  // a start asked for before the sound was decoded

    play(fromFrame) {
      this.stop();
      if (this.context === null || this.lost) return false;
      if (this.buffer === null) this.pendingFrom = fromFrame;
      else this.begin(fromFrame);
      return true;
    },
    begin(fromFrame) {
      const source = this.context.createBufferSource();
      source.buffer = this.buffer;
      source.connect(this.context.destination);
      this.startedAt = this.context.currentTime + kAudioLeadSeconds;
      source.start(this.startedAt, fromFrame / kRateHz);
      this.source = source;
    },
    // Frames heard since the start: the context's time less its output latency.
    heard() {
      if (this.source === null) return 0;
      const played = this.context.currentTime - (this.context.outputLatency || 0) - this.startedAt;
      return played > 0 ? Math.floor(played * kRateHz) : 0;
    },
    stop() {
      this.pendingFrom = null;
      if (this.source === null) return;
      this.source.stop();
      this.source.disconnect();
      this.source = null;
    },
    decoded(buffer) {
      this.buffer = buffer;
      if (this.pendingFrom !== null) {
        const from = this.pendingFrom;
        this.pendingFrom = null;
        this.begin(from);
      }
    },
    failed(reason) {
      this.lost = reason;
      if (this.pendingFrom !== null) {
        this.pendingFrom = null;
        if (program) program.ccall('tusk_sound_lost', null, ['string'], [reason]);
      }
    },
  };

  let decoding = Promise.resolve();
  if (!mute) {
    const AudioContextType = window.AudioContext || window.webkitAudioContext;
    try {
      audio.context = new AudioContextType({ sampleRate: kRateHz, latencyHint: 'interactive' });
    } catch (error) {
      audio.lost = `the browser cannot play sound: ${error.message}`;
    }
    if (audio.context !== null) {
      decoding = musicLoad
        .then((bytes) => audio.context.decodeAudioData(bytes))
        .then((buffer) => audio.decoded(buffer))
        .catch((error) => audio.failed(`the soundtrack cannot be played: ${error.message || error}`));
    }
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
    await decoding;
  }

  // ---- Another volume.

  // Volumes are taken one after another, however fast they are dropped.
  let taking = Promise.resolve();
  function playFile(file) {
    taking = taking.then(() => takeVolume(file));
  }
  async function takeVolume(file) {
    if (program === null) return;
    if (file.size > kLargestVolume) {
      say(`${file.name} is too large to play here (${file.size} bytes)`);
      return;
    }
    let bytes;
    try {
      bytes = await file.arrayBuffer();
    } catch (error) {
      say(`${file.name} cannot be read: ${error.message || error}`);
      return;
    }
    await stopShow();
    say(`${file.name} (${bytes.byteLength} bytes) plays as tusk.vol`);
    setVolume(bytes);
    volumeFetched = true;
    // Every note the show makes about this volume, at once; playing it says no more.
    program._tusk_check_volume();
    checked = true;
    if (state === 'waiting' && audio.context !== null && audio.context.state !== 'running') return;
    hideCover(0);
    play({ quiet: true });
  }

  window.addEventListener('dragover', (event) => {
    event.preventDefault();
    stage.classList.add('dropping');
  });
  window.addEventListener('dragleave', () => stage.classList.remove('dropping'));
  window.addEventListener('drop', (event) => {
    event.preventDefault();
    stage.classList.remove('dropping');
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (file) playFile(file);
  });
  $('#volume-file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    event.target.value = '';
    if (file) playFile(file);
  });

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
  $('#skip').addEventListener('click', (event) => event.stopPropagation());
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
        sound: audio.source !== null,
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
