// Music of the viewer's own: a module dropped on the page (or chosen with "Open
// music...") becomes the soundtrack, and the show plays to it, its clock counting that
// music as heard; a file that is not a module is refused in the native --music's
// words and changes nothing; a volume and a module dropped together both play. Nothing
// of them leaves the page: not into its address, not into its storage.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { before, test } from 'node:test';
import { promisify } from 'node:util';

import { nativeBuild, nativeProgram, openPage, siteAndBrowser, waitForStatus } from './harness.mjs';

const kFramesPerTick = 960;

const the = siteAndBrowser();
let volume;
before(() => {
  volume = fs.readFileSync(path.join(nativeBuild(), 'tusk.vol'));
});

// A ProTracker module of one pattern: a looped square wave on the first channel.
function squareModule() {
  const sampleBytes = 64;
  const bytes = Buffer.alloc(1084 + 1024 + sampleBytes);
  bytes.write('square', 0, 'latin1');
  const sample = 20;  // the first of 31 sample headers
  bytes.write('square', sample, 'latin1');
  bytes.writeUInt16BE(sampleBytes / 2, sample + 22);  // length in words
  bytes[sample + 25] = 64;                           // volume
  bytes.writeUInt16BE(0, sample + 26);               // loop start
  bytes.writeUInt16BE(sampleBytes / 2, sample + 28); // loop length
  bytes[950] = 1;    // one order
  bytes[951] = 127;
  bytes[952] = 0;    // pattern 0
  bytes.write('M.K.', 1080, 'latin1');
  const period = 428;
  bytes[1084] = (1 & 0xF0) | (period >> 8);  // row 0, channel 0: sample 1
  bytes[1085] = period & 0xFF;
  bytes[1086] = (1 & 0x0F) << 4;
  for (let i = 0; i < sampleBytes; i += 1) bytes[1084 + 1024 + i] = i < sampleBytes / 2 ? 100 : 156;
  return bytes;
}

// Drops files ({ name, bytes }) on the page together, as one drop.
async function drop(page, files) {
  await page.evaluate((list) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of list) {
      transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    }
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files.map(({ name, bytes }) => ({ name, base64: bytes.toString('base64') })));
}

// The ticks against the frames heard: one offset fits every sample read, a second apart.
async function assertClockFollowsSound(page) {
  let lowest = -Infinity;
  let highest = Infinity;
  const first = await page.evaluate(() => window.tusk.audio.heard());
  for (let i = 0; i < 3; i += 1) {
    await waitForStatus(page, (s) => s.heard >= first + i * 48000);
    const s = await page.evaluate(() => {
      const before = window.tusk.audio.heard();
      const { ticks } = window.tusk.status();
      return { before, ticks, after: window.tusk.audio.heard() };
    });
    lowest = Math.max(lowest, Math.floor(s.before / kFramesPerTick) - s.ticks);
    highest = Math.min(highest, Math.floor(s.after / kFramesPerTick) - s.ticks);
    assert.ok(lowest <= highest, `ticks ${s.ticks} for ${s.before}..${s.after} frames heard`);
  }
}

// What the page keeps of the viewer's files beyond itself: its address and its storage.
const kept = (page) => page.evaluate(() => ({
  address: location.href, local: localStorage.length, session: sessionStorage.length,
}));

test('a module dropped on the page becomes the soundtrack, and the show plays to it', async () => {
  const page = await openPage(the.browser, the.server.url());
  await waitForStatus(page, (s) => s.sound && s.ticks >= 50 && s.music === 'tusk.xm');
  const address = (await kept(page)).address;
  const module = squareModule();
  await drop(page, [{ name: 'square.mod', bytes: module }]);
  // The show begins again, to the new music, its clock counting that music heard.
  const playing = await waitForStatus(page, (s) => s.music === 'square.mod' && s.sound && s.state === 'playing' &&
    s.ticks >= 50);
  assert.equal(playing.contextState, 'running');
  await assertClockFollowsSound(page);
  const console = await page.evaluate(() => window.tusk.console());
  assert.match(console, new RegExp(`^square\\.mod \\(${module.length} bytes\\) plays as the soundtrack$`, 'm'));
  assert.equal((await page.evaluate(() => window.tusk.written())).notes, '', 'nothing to say about it');
  assert.deepEqual(await kept(page), { address, local: 0, session: 0 });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a file that is not a module is refused as --music refuses it, and the show goes on', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tusk-not-music-'));
  try {
    let noise = 12345;
    const cases = [
      { name: 'noise.xm', bytes: Buffer.from(Array.from({ length: 3000 }, () => {
        noise = (Math.imul(noise, 1103515245) + 12345) >>> 0;
        return noise >>> 24;
      })), how: 'drop' },
      { name: 'empty.mod', bytes: Buffer.alloc(0), how: 'drop' },
      { name: 'notes.txt', bytes: Buffer.from('not music\n'), how: 'choose' },
    ];
    const page = await openPage(the.browser, the.server.url('?mute=1'));
    await waitForStatus(page, (s) => s.state === 'playing' && s.retrace >= 70);
    for (const c of cases) {
      const file = path.join(folder, c.name);
      fs.writeFileSync(file, c.bytes);
      const native = await promisify(execFile)(nativeProgram(),
        ['--data', nativeBuild(), '--display=headless', '--music', c.name], { cwd: folder })
        .then(() => assert.fail(`the native program plays ${c.name}`), (error) => error);
      assert.equal(native.code, 2, c.name);
      const before = await page.evaluate(() => window.tusk.written());
      const shown = (await page.evaluate(() => window.tusk.status())).retrace;
      if (c.how === 'drop') await drop(page, [c]);
      else await (await page.$('#music-file')).uploadFile(file);
      await page.waitForFunction((length) => window.tusk.written().notes.length > length, {}, before.notes.length);
      const after = await page.evaluate(() => window.tusk.written());
      assert.equal(after.notes.slice(before.notes.length), native.stderr, c.name);
      // The show it interrupted nothing of plays on.
      const status = await waitForStatus(page, (s) => s.retrace > shown + 35);
      assert.equal(status.state, 'playing', c.name);
      assert.equal(after.output, before.output, `${c.name}: the show did not begin again`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

test('a volume and a module dropped together both play', async () => {
  const page = await openPage(the.browser, the.server.url());
  await waitForStatus(page, (s) => s.sound && s.ticks >= 25);
  const module = squareModule();
  await drop(page, [{ name: 'mine.vol', bytes: volume }, { name: 'square.mod', bytes: module }]);
  await waitForStatus(page, (s) => s.music === 'square.mod' && s.sound && s.state === 'playing' && s.ticks >= 50);
  await assertClockFollowsSound(page);
  const console = await page.evaluate(() => window.tusk.console());
  assert.match(console, new RegExp(`^square\\.mod \\(${module.length} bytes\\) plays as the soundtrack$`, 'm'));
  assert.match(console, new RegExp(`^mine\\.vol \\(${volume.length} bytes\\) plays as tusk\\.vol$`, 'm'));
  assert.equal((await page.evaluate(() => window.tusk.written())).notes, '');
  assert.deepEqual(page.errors, []);
  await page.close();
});
