// The music clock in the page counts the sound the AudioContext has played (its time
// less its output latency), so the picture, which the show paces by that clock,
// follows the sound; without sound it runs on the steady clock. The soundtrack the
// page decodes is the native build's, sample for sample where it starts.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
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

test('the soundtrack decoded in the page starts on the music\'s first sample', async () => {
  // FFmpeg's decoding of the same file, which honours Opus's pre-skip.
  const { stdout } = await promisify(execFile)('ffmpeg', ['-v', 'error', '-i', path.join(nativeBuild(), 'tusk.ogg'),
    '-t', '4', '-f', 'f32le', '-ac', '2', '-ar', '48000', '-'], { encoding: 'buffer', maxBuffer: 1 << 26 });
  const reference = new Float32Array(stdout.buffer, stdout.byteOffset, stdout.length / 4);
  const page = await openPage(the.browser, the.server.url('?start=170&hold=1'));
  await waitForStatus(page, (s) => s.state === 'held');
  const decoded = await page.evaluate(async () => {
    while (window.tusk.audio.buffer === null) await new Promise((resolve) => setTimeout(resolve, 50));
    const buffer = window.tusk.audio.buffer;
    const frames = 4 * 48000;
    return {
      rate: buffer.sampleRate,
      length: buffer.length,
      left: Array.from(buffer.getChannelData(0).subarray(0, frames)),
      right: Array.from(buffer.getChannelData(1).subarray(0, frames)),
    };
  });
  assert.equal(decoded.rate, 48000);
  let loudest = 0;
  let worst = 0;
  for (let i = 0; i < decoded.left.length; i += 1) {
    loudest = Math.max(loudest, Math.abs(reference[2 * i]));
    worst = Math.max(worst, Math.abs(decoded.left[i] - reference[2 * i]), Math.abs(decoded.right[i] - reference[2 * i + 1]));
  }
  assert.ok(loudest > 0.05, 'the opening is not silence');
  assert.ok(worst < 0.01, `the browser's samples are FFmpeg's, from the same first sample (largest difference ${worst})`);
  assert.deepEqual(page.errors, []);
  await page.close();
});
