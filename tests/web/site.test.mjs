// The folder a static host serves: every file the page loads, the data the native
// build made, and the program within its size.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { nativeBuild, site } from './harness.mjs';

const kProgramBudgetBytes = 1024 * 1024;

test('the site holds the page, the program and the native build\'s data', () => {
  const files = fs.readdirSync(site()).sort();
  assert.deepEqual(files, ['index.html', 'page.css', 'page.js', 'tusk-font.bin', 'tusk.js', 'tusk.ogg', 'tusk.vol',
    'tusk.wasm']);
  for (const data of ['tusk.vol', 'tusk.ogg', 'tusk-font.bin']) {
    assert.ok(fs.readFileSync(path.join(site(), data)).equals(fs.readFileSync(path.join(nativeBuild(), data))), data);
  }
  const page = fs.readFileSync(path.join(site(), 'index.html'), 'utf8');
  for (const script of ['tusk.js', 'page.js', 'page.css']) assert.ok(page.includes(script), `index.html loads ${script}`);
});

test('tusk.wasm and tusk.js together are at most 1 MB', () => {
  const size = (name) => fs.statSync(path.join(site(), name)).size;
  const total = size('tusk.wasm') + size('tusk.js');
  assert.ok(total <= kProgramBudgetBytes, `${total} bytes`);
});
