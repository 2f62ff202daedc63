// The music clock in the page counts the frames of music its worklet has given the
// AudioContext, as far as they have been heard (its time less its output latency), so
// the picture, which the show paces by that clock, follows the sound; without sound it
// runs on the steady clock. The worklet makes the music the native player makes.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';

import { nativeBuild, openPage, retraceAtMicroseconds, siteAndBrowser, waitForStatus } from './harness.mjs';

const kFramesPerTick = 960;

const the = siteAndBrowser();

// The tick count against the frames heard, read around it in one go.
const sample = (page) => page.evaluate(() => {
  const before = window.tusk.audio.heard();
  const { ticks, retrace } = window.tusk.status();
  return { before, ticks, retrace, after: window.tusk.audio.heard() };
});

test('the music clock counts the sound played, and stands still when the sound does', async () => {
  const page = await openPage(the.browser, the.server.url());
  const playing = await waitForStatus(page, (s) => s.sound && s.ticks >= 50);
  assert.equal(playing.contextState, 'running');

  // Ticks are the frames heard over 960, less one count (where the show set it to 0):
  // one offset holds for every sample, read a few seconds apart.
  const first = await sample(page);
  let lowest = -Infinity;
  let highest = Infinity;
  for (let i = 0; i < 6; i += 1) {
    if (i > 0) await waitForStatus(page, (s) => s.heard >= first.before + i * 24000);
    const s = await sample(page);
    lowest = Math.max(lowest, Math.floor(s.before / kFramesPerTick) - s.ticks);
    highest = Math.min(highest, Math.floor(s.after / kFramesPerTick) - s.ticks);
    assert.ok(lowest <= highest, `ticks ${s.ticks} for ${s.before}..${s.after} frames heard: no one offset fits`);
  }

  // The sound stops: the clock stops with it while the retraces go on.
  await page.evaluate(() => window.tusk.audio.context.suspend());
  const stopped = await sample(page);
  await waitForStatus(page, (s) => s.retrace >= stopped.retrace + 140);
  const later = await sample(page);
  assert.equal(later.ticks, stopped.ticks, 'no tick while no sound plays');
  assert.equal(later.before, stopped.after, 'nothing heard while suspended');

  await page.evaluate(() => window.tusk.audio.context.resume());
  await waitForStatus(page, (s) => s.ticks >= stopped.ticks + 25);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a later start plays the music from the frame the show has reached there', async () => {
  // The music starts with the show, at retrace 0; at 1:35 it stands at that retrace's frame.
  const retrace = BigInt(retraceAtMicroseconds(95000000));
  const expected = Number((retrace * 359200n * 48000n) / 25175000n);
  // The frame the page is asked to play from, kept from the moment the page is made.
  const keepPlayedFrom = () => {
    let hooks;
    Object.defineProperty(window, 'tusk', {
      get: () => hooks,
      set: (value) => {
        hooks = value;
        const play = value.audio.play.bind(value.audio);
        value.audio.play = (from) => {
          window.playedFrom = from;
          return play(from);
        };
      },
    });
  };
  const page = await openPage(the.browser, the.server.url('?start=1:35'), { prepare: keepPlayedFrom });
  const status = await waitForStatus(page, (s) => s.sound && s.retrace > Number(retrace));
  assert.equal(await page.evaluate(() => window.playedFrom), expected);
  assert.ok(status.ticks > 4000, `the music clock at 1:35 (${status.ticks} ticks)`);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('without sound the show runs on the steady clock', async () => {
  const page = await openPage(the.browser, the.server.url('?mute=1'));
  const status = await waitForStatus(page, (s) => s.ticks >= 50);
  assert.equal(status.contextState, 'none', 'no AudioContext at all');
  assert.equal(status.sound, false);
  const console = await page.evaluate(() => window.tusk.console());
  assert.match(console, /^Waiting for Tonbox to start\.\.\.\.\nGO!\nPress a key to end \.$/m);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The module's first frames as the native player renders them (web-data music).
async function nativeMusic(seconds) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tusk-music-'));
  try {
    const out = path.join(folder, 'music.raw');
    await promisify(execFile)(path.join(nativeBuild(), 'web-data'),
      ['music', path.join(nativeBuild(), 'tusk.xm'), String(seconds), out]);
    const bytes = fs.readFileSync(out);
    return new Int16Array(bytes.buffer, bytes.byteOffset, bytes.length / 2);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The page's music worklet in an OfflineAudioContext, playing the site's module from
// frame `from`: its output from the frame the music started at, as 16-bit samples.
const offlineMusic = (page, from, frames) => page.evaluate(async (fromFrame, length) => {
  const facts = window.tuskFacts;
  const [wasm, module] = await Promise.all(['openmpt.wasm', 'tusk.xm'].map((url) => fetch(url).then((r) => r.arrayBuffer())));
  const context = new OfflineAudioContext({ numberOfChannels: 2, length: length + 48000, sampleRate: facts.sampleRateHz });
  await context.audioWorklet.addModule('music-worklet.js');
  const node = new AudioWorkletNode(context, 'tusk-music',
    { numberOfInputs: 0, outputChannelCount: [2], processorOptions: { facts, wasm } });
  node.connect(context.destination);
  // The worklet's messages come after the frames it sent them from: awaited, not read.
  let ready;
  let cue;
  let start;
  const loaded = new Promise((resolve) => { ready = resolve; });
  const cued = new Promise((resolve) => { cue = resolve; });
  const startedAt = new Promise((resolve) => { start = resolve; });
  node.port.onmessage = (event) => {
    if (event.data.type === 'ready') ready();
    if (event.data.type === 'cued') cue();
    if (event.data.type === 'started') start(event.data.frame);
  };
  // Held at its first quantum until libopenmpt is loaded and the play is taken.
  context.suspend(128 / facts.sampleRateHz).then(async () => {
    await loaded;
    node.port.postMessage({ type: 'music', bytes: module });
    node.port.postMessage({ type: 'play', id: 1, from: fromFrame });
    await cued;
    context.resume();
  });
  const rendered = await context.startRendering();
  const started = await startedAt;
  const samples = [];
  for (let i = 0; i < length; i += 1) {
    for (let channel = 0; channel < 2; channel += 1) {
      samples.push(Math.round(rendered.getChannelData(channel)[started + i] * 32768));
    }
  }
  return { started, samples };
}, from, frames);

test('the worklet plays the module as the native player renders it, from any frame', async () => {
  const kRate = 48000;
  const native = await nativeMusic(12);
  const page = await openPage(the.browser, the.server.url('?mute=1&hold=1'));
  await waitForStatus(page, (s) => s.state === 'held');

  // From the start: sample for sample (as far as this libopenmpt and the native one
  // agree on this module: its first seconds).
  const first = await offlineMusic(page, 0, 2 * kRate);
  assert.ok(first.started !== null, 'the music started');
  assert.deepEqual(first.samples, Array.from(native.subarray(0, 4 * kRate)));

  // From a frame inside a tick, ten seconds in (a later start): the same music from that
  // very frame, lined up best with no shift at all and well above any difference.
  const from = 10 * kRate + 123;
  const later = await offlineMusic(page, from, kRate);
  const mono = (samples, at, i) => samples[2 * (at + i)] + samples[2 * (at + i) + 1];
  const kMostShift = 48;
  let bestShift = 0;
  let best = -Infinity;
  for (let shift = -kMostShift; shift <= kMostShift; shift += 1) {
    let sum = 0;
    for (let i = kMostShift; i + kMostShift < kRate; i += 1) sum += mono(later.samples, 0, i) * mono(native, from + shift, i);
    if (sum > best) {
      best = sum;
      bestShift = shift;
    }
  }
  assert.equal(bestShift, 0, 'the music goes on from the frame asked for');
  let signal = 0;
  let noise = 0;
  for (let i = 0; i < kRate; i += 1) {
    const a = mono(native, from, i);
    signal += a * a;
    noise += (a - mono(later.samples, 0, i)) ** 2;
  }
  assert.ok(signal > 0 && 10 * Math.log10(signal / Math.max(noise, 1)) > 20, `signal to difference ${signal} / ${noise}`);
  assert.deepEqual(page.errors, []);
  await page.close();
});
