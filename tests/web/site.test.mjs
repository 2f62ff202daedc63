// The folder a static host serves: every file the page loads, each also compressed
// beside it, the data the native build made, libopenmpt with its licences, and the
// program and everything the page fetches within their sizes.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import zlib from 'node:zlib';

import { nativeBuild, site } from './harness.mjs';

const kProgramBudgetBytes = 1024 * 1024;
// Everything the page fetches to play the show, as a server sends it compressed.
const kFetchedBudgetBytes = 1.5 * 1024 * 1024;
const kFetched = ['index.html', 'page.css', 'page.js', 'tusk.js', 'tusk.wasm', 'tusk.vol', 'tusk-font.bin', 'tusk.xm',
  'music-worklet.js', 'openmpt.js', 'openmpt.wasm'];
const kServed = [...kFetched, 'third-party.txt'];

const read = (name) => fs.readFileSync(path.join(site(), name));

test('the site holds the page, the program, libopenmpt and the native build\'s data, each also compressed', () => {
  const files = fs.readdirSync(site()).sort();
  const expected = kServed.flatMap((name) => [name, `${name}.br`, `${name}.gz`]).sort();
  assert.deepEqual(files, expected);
  for (const name of kServed) {
    const bytes = read(name);
    assert.ok(zlib.brotliDecompressSync(read(`${name}.br`)).equals(bytes), `${name}.br`);
    assert.ok(zlib.gunzipSync(read(`${name}.gz`)).equals(bytes), `${name}.gz`);
  }
  for (const data of ['tusk.vol', 'tusk.xm', 'tusk-font.bin']) {
    assert.ok(read(data).equals(fs.readFileSync(path.join(nativeBuild(), data))), data);
  }
  const page = read('index.html').toString('utf8');
  for (const script of ['tusk.js', 'page.js', 'page.css']) assert.ok(page.includes(script), `index.html loads ${script}`);
});

test('libopenmpt comes as WebAssembly beside its glue, with the licences of all it carries', () => {
  assert.equal(read('openmpt.wasm').subarray(0, 4).toString('latin1'), '\0asm');
  assert.ok(!read('openmpt.js').toString('latin1').includes('AGFzbQ'), 'no WebAssembly inlined as text');
  const notices = read('third-party.txt').toString('utf8');
  for (const words of ['OpenMPT Project Developers and Contributors', 'Redistribution and use in source and binary forms',
    'miniz', 'stb_vorbis', 'minimp3', 'chiptune2.js and chiptune3 contributers']) {
    assert.ok(notices.includes(words), words);
  }
});

test('tusk.wasm and tusk.js together are at most 1 MB, and all the page fetches 1.5 MB compressed', () => {
  const size = (name) => fs.statSync(path.join(site(), name)).size;
  const program = size('tusk.wasm') + size('tusk.js');
  assert.ok(program <= kProgramBudgetBytes, `${program} bytes`);
  const fetched = kFetched.reduce((sum, name) => sum + size(`${name}.br`), 0);
  assert.ok(fetched <= kFetchedBudgetBytes, `${fetched} bytes`);
});
