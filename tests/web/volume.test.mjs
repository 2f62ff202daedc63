// Another volume dropped on the page is checked and played, and the page says what the
// native program says about it, word for word; a start the show cannot take is
// refused as --start refuses it.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { before, test } from 'node:test';
import { promisify } from 'node:util';

import {
  nativeBuild, nativeProgram, nativeRun, openPage, serveSite, siteAndBrowser, waitForStatus,
} from './harness.mjs';

const the = siteAndBrowser();
let volume;
before(() => {
  volume = fs.readFileSync(path.join(nativeBuild(), 'tusk.vol'));
});

// The default volume with three of its run-length pictures broken (a stream is a
// marker byte, its u16 length, then its items): one too short for its own header,
// one longer than its entry, and one whose items are scrambled (the same every run).
function brokenPictures(bytes) {
  const out = Buffer.from(bytes);
  out.writeUInt16LE(2, 0 + 1);             // entry 1, at 0
  out.writeUInt16LE(0xFFFF, 219752 + 1);   // entry 13
  let x = 12345;
  for (let i = 296723 + 3; i < 296723 + 14050; i += 1) {  // entry 17's items
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

async function drop(page, bytes, name) {
  await page.evaluate((base64, fileName) => {
    const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], fileName));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, bytes.toString('base64'), name);
}

test('a damaged volume dropped on the page gives the native program\'s messages', async () => {
  const cases = [
    { name: 'cut inside an entry', bytes: () => volume.subarray(0, 200000) },
    { name: 'empty', bytes: () => Buffer.alloc(0) },
    { name: 'longer', bytes: () => Buffer.concat([volume, Buffer.alloc(4321, 7)]) },
    { name: 'run-length pictures broken', bytes: () => brokenPictures(volume) },
  ];
  const page = await openPage(the.browser, the.server.url('?mute=1'));
  // The default volume's show has said all it says at its start.
  await page.waitForFunction(() => window.tusk.written().output.endsWith('Press a key to end .'));
  for (const c of cases) {
    const bytes = c.bytes();
    const native = await nativeRun(bytes);
    assert.notEqual(native.stderr, '', `${c.name}: the native program has something to say`);
    const before = await page.evaluate(() => window.tusk.written());
    await drop(page, bytes, `${c.name}.vol`);
    // The notes come at once, the console text as the show starts.
    await page.waitForFunction((from, expected) => window.tusk.written().output.length - from >= expected.length,
      {}, before.output.length, native.stdout);
    const after = await page.evaluate(() => window.tusk.written());
    assert.equal(after.notes.slice(before.notes.length), native.stderr, `${c.name}: the notes`);
    assert.equal(after.output.slice(before.output.length), native.stdout, `${c.name}: the console text`);
  }
  // A sound volume after them says nothing.
  const before = await page.evaluate(() => window.tusk.written());
  await drop(page, volume, 'tusk.vol');
  await page.waitForFunction((length) => window.tusk.written().output.length > length, {}, before.output.length);
  assert.equal((await page.evaluate(() => window.tusk.written())).notes, before.notes);
  assert.equal(await page.evaluate(() => window.tusk.state()), 'playing');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('without a volume to fetch the show says what the native program says without one', async () => {
  const native = await nativeRun(null);
  assert.equal(native.code, 1);
  const bare = await serveSite({ missing: ['tusk.vol'] });
  try {
    const page = await openPage(the.browser, bare.url('?mute=1'));
    await waitForStatus(page, (s) => s.state === 'ended');
    const { notes, output } = await page.evaluate(() => window.tusk.written());
    assert.equal(output, native.stdout);
    // The native program then names the folders it looked in; the page has one place.
    assert.equal(notes, 'tusk: cannot open tusk.vol: No such file or directory\n');
    assert.ok(native.stderr.startsWith(notes), native.stderr);
    assert.match(await page.evaluate(() => window.tusk.console()), /^tusk\.vol cannot be fetched/m);
    // The browser's own words about the file not found are the only errors.
    assert.deepEqual(page.errors.filter((e) => !e.includes('404') && !e.includes('/tusk.vol')), []);
    await page.close();
  } finally {
    await bare.close();
  }
});

test('a start the show cannot take is refused as --start refuses it', async () => {
  const cases = [
    { start: 'abc', native: ['--start', 'abc'] },
    { start: '1:75', native: ['--start', '1:75'] },
    { start: '9:00', native: ['--start', '9:00'] },
  ];
  for (const c of cases) {
    const native = await promisify(execFile)(nativeProgram(), ['--data', nativeBuild(), ...c.native])
      .then(() => assert.fail('the native program takes it'), (error) => error);
    assert.equal(native.code, 2);
    const expected = native.stderr.split('\n')[0].replace('--start', 'start') + '\n';
    const page = await openPage(the.browser, the.server.url(`?start=${c.start}&mute=1`));
    await waitForStatus(page, (s) => s.state === 'ended');
    const { notes, output } = await page.evaluate(() => window.tusk.written());
    assert.equal(notes, expected, c.start);
    assert.equal(output, '', `${c.start}: nothing shown`);
    assert.equal((await page.evaluate(() => window.tusk.status())).retrace, -1, `${c.start}: no picture`);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});
