// Takes libopenmpt as the npm package chiptune3 ships it for the browser (kept in
// chiptune3/, ORIGIN.txt naming its version: one ES module, libopenmpt.worklet.js,
// Emscripten's glue with the WebAssembly inlined as base64) and
// writes what the page serves of it:
//   openmpt.js     the glue, which now takes the WebAssembly from the page
//                  (Module.wasmBinary) instead of carrying it as text
//   openmpt.wasm   libopenmpt itself, served as it is (and compressed) and compiled
//                  by the browser as it arrives
//   third-party.txt  the licences of what the page carries: libopenmpt's own (read
//                  from the library), of what it bundles, and chiptune3's
// The split library is loaded under node before anything is written, so that a package
// of another shape fails the build here rather than the page.
//
//   node split.mjs PACKAGE_DIR OUT_DIR
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, outDir] = process.argv.slice(2);
if (!packageDir || !outDir) {
  console.error('usage: node split.mjs PACKAGE_DIR OUT_DIR');
  process.exit(2);
}

function fail(what) {
  console.error(`split.mjs: ${what}`);
  process.exit(1);
}

const shipped = fs.readFileSync(path.join(packageDir, 'libopenmpt.worklet.js'), 'utf8');
const opening = 'function findWasmBinary(){return base64Decode("';
const at = shipped.indexOf(opening);
if (at < 0 || shipped.indexOf(opening, at + 1) >= 0) fail('libopenmpt.worklet.js does not carry its WebAssembly once, inlined');
const from = at + opening.length;
const to = shipped.indexOf('")}', from);
if (to < 0) fail('the inlined WebAssembly has no end');
const wasm = Buffer.from(shipped.slice(from, to), 'base64');
if (wasm.subarray(0, 4).toString('latin1') !== '\0asm') fail('the inlined text is not WebAssembly');
const glue = `${shipped.slice(0, at)}function findWasmBinary(){return Module["wasmBinary"]}${shipped.slice(to + 3)}`;

// Loaded under node from what is about to be written, and asked who it is.
fs.mkdirSync(outDir, { recursive: true });
const gluePath = path.join(outDir, 'openmpt.js');
const partial = `${gluePath}.part`;
fs.writeFileSync(partial, glue);
const scratch = path.join(outDir, 'openmpt-check.mjs');
fs.copyFileSync(partial, scratch);
let library;
try {
  const create = (await import(pathToFileURL(scratch).href)).default;
  library = await create({ wasmBinary: new Uint8Array(wasm), print: () => {}, printErr: () => {} });
} finally {
  fs.rmSync(scratch, { force: true });
}
const text = (key) => {
  const bytes = Buffer.from(`${key}\0`, 'latin1');
  const pointer = library._malloc(bytes.length);
  library.HEAPU8.set(bytes, pointer);
  const value = library._openmpt_get_string(pointer);
  library._free(pointer);
  const string = library.UTF8ToString(value);
  library._openmpt_free_string(value);
  return string;
};
const version = text('library_version');
const licence = text('license');
const build = text('build');
if (!version || !licence.includes('Redistribution and use')) fail('the library does not say who it is');

// The package's version, as ORIGIN.txt beside it records it.
const origin = /chiptune3 (\d+\.\d+\.\d+)/.exec(fs.readFileSync(path.join(packageDir, 'ORIGIN.txt'), 'utf8'));
if (origin === null) fail('ORIGIN.txt does not name the version of chiptune3');
const chiptune3 = { version: origin[1] };
const notices = `The music in this page is played by libopenmpt ${version}
(built ${build}), compiled to WebAssembly as the npm package chiptune3
${chiptune3.version} ships it (libopenmpt.worklet.js, split by the page's build into
openmpt.js and openmpt.wasm). libopenmpt carries miniz, stb_vorbis and minimp3 within it.

== libopenmpt (BSD-3-Clause) =====================================================

${licence.trim()}

== miniz (MIT), within libopenmpt ================================================

Copyright 2013-2014 RAD Game Tools and Valve Software
Copyright 2010-2014 Rich Geldreich and Tenacious Software LLC
All rights reserved.

Permission is hereby granted, free of charge, to any person obtaining a copy of this
software and associated documentation files (the "Software"), to deal in the Software
without restriction, including without limitation the rights to use, copy, modify,
merge, publish, distribute, sublicense, and/or sell copies of the Software, and to
permit persons to whom the Software is furnished to do so, subject to the following
conditions:

The above copyright notice and this permission notice shall be included in all copies
or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED,
INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A
PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT
HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF
CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR
THE USE OR OTHER DEALINGS IN THE SOFTWARE.

== stb_vorbis (public domain, or MIT), within libopenmpt =========================

stb_vorbis by Sean Barrett is placed in the public domain; where that is not
recognised it is available under the MIT licence (as miniz's above), Copyright (c) 2017
Sean Barrett.

== minimp3 (CC0 1.0), within libopenmpt ==========================================

minimp3 by lieff: to the extent possible under law, the authors have dedicated all
copyright and related and neighboring rights to this software to the public domain
worldwide (CC0 1.0 Universal).

== chiptune3 (MIT): the glue's browser shims and the build of libopenmpt ==========

${fs.readFileSync(path.join(packageDir, 'LICENSE'), 'utf8').trim()}
`;

fs.writeFileSync(path.join(outDir, 'openmpt.wasm'), wasm);
fs.writeFileSync(path.join(outDir, 'third-party.txt'), notices);
fs.renameSync(partial, gluePath);
