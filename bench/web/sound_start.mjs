// How soon the page's sound starts, and how many bytes it fetches, served from this
// machine in headless chromium (each load fresh, cache off):
//
// - after the start gesture: the page is opened where sound needs a gesture, and as
//   soon as it asks for one (the cover says "Click, tap or press a key to start.") a key
//   is pressed; the time from that key to the first frame of music heard
//   (the page's own count of frames heard, which takes the output latency off);
// - where sound may start without a gesture: from the start of navigation to the
//   first frame heard;
// - every file the first load fetched (the page's and its music worklet's), as the
//   server sent it (compressed where it has the file compressed) and as it is, and
//   their total.
//
//   TUSK_SITE=build-web/site node bench/web/sound_start.mjs [LOADS]
// (from the repository, after scripts/web.sh build; needs tests/web's node_modules).
// A benchmark: it prints figures and fails on none.
import fs from 'node:fs';
import path from 'node:path';

import { launchBrowser, openPage, serveSite, site } from '../../tests/web/harness.mjs';

const loads = Number(process.argv[2] || 5);

// In the page, before its own scripts: notes the moment of the first key and the
// moment the page first counts a frame heard.
function watchSound() {
  window.benchmark = { keyMs: null, soundMs: null };
  window.addEventListener('keydown', () => {
    if (window.benchmark.keyMs === null) window.benchmark.keyMs = performance.now();
  }, { capture: true });
  const poll = () => {
    const status = window.tusk && window.tusk.status();
    if (status && status.heard > 0) {
      window.benchmark.soundMs = performance.now();
      return;
    }
    setTimeout(poll, 2);
  };
  poll();
}

const waitFor = async (page, expression) => page.waitForFunction(expression, { polling: 10 });

// Bytes sent by path, counted over the first load.
const fetched = new Map();
let counting = true;
const server = await serveSite({
  sent: (path, bytes) => {
    if (counting) fetched.set(path, (fetched.get(path) || 0) + bytes);
  },
});
const browser = await launchBrowser();
const afterGesture = [];
const withoutGesture = [];
for (let i = 0; i < loads; i += 1) {
  const gestured = await openPage(browser, server.url(), { cache: false, soundNeedsGesture: true, prepare: watchSound });
  await waitFor(gestured, () => window.tusk && window.tusk.state() === 'waiting');
  await gestured.keyboard.press('Space');
  await waitFor(gestured, () => window.benchmark.soundMs !== null);
  afterGesture.push(await gestured.evaluate(() => window.benchmark.soundMs - window.benchmark.keyMs));
  // Everything the show fetches by the time it plays.
  await waitFor(gestured, () => window.tusk.status().ticks >= 100);
  counting = false;
  await gestured.close();

  const autoplay = await openPage(browser, server.url(), { cache: false, prepare: watchSound });
  await waitFor(autoplay, () => window.benchmark.soundMs !== null);
  withoutGesture.push(await autoplay.evaluate(() => window.benchmark.soundMs));
  await autoplay.close();
}
await browser.close();
await server.close();

console.log(`Site: ${site()}`);
console.log('Fetched by the page (bytes sent, bytes of the file):');
let wire = 0;
let whole = 0;
for (const [name, bytes] of [...fetched.entries()].sort()) {
  const size = fs.statSync(path.join(site(), name === '/' ? 'index.html' : name)).size;
  console.log(`  ${name.padEnd(24)} ${String(bytes).padStart(9)} ${String(size).padStart(9)}`);
  wire += bytes;
  whole += size;
}
console.log(`  ${'all'.padEnd(24)} ${String(wire).padStart(9)} ${String(whole).padStart(9)}`);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const list = (values) => values.map((v) => v.toFixed(0)).join(', ');
console.log(`sound after the start gesture: median ${median(afterGesture).toFixed(0)} ms of ${loads} loads (${list(afterGesture)})`);
console.log(`sound without a gesture, from navigation: median ${median(withoutGesture).toFixed(0)} ms (${list(withoutGesture)})`);
