// How soon the page shows its first picture, and how soon the music starts, served
// from this machine: each of several fresh loads (cache off) in headless chromium,
// from the start of navigation. Also the size of every file served.
//
//   TUSK_SITE=build-web/site node bench/web/first_picture.mjs [LOADS]
// (from the repository, after scripts/web.sh build; needs tests/web's node_modules)
import fs from 'node:fs';
import path from 'node:path';

import { launchBrowser, openPage, serveSite, site, waitForStatus } from '../../tests/web/harness.mjs';

const loads = Number(process.argv[2] || 5);
for (const name of fs.readdirSync(site()).sort()) {
  console.log(`${name.padEnd(16)} ${String(fs.statSync(path.join(site(), name)).size).padStart(9)} bytes`);
}

const server = await serveSite();
const browser = await launchBrowser();
const firsts = [];
const musics = [];
for (let i = 0; i < loads; i += 1) {
  const timed = await openPage(browser, server.url(), { cache: false });
  const status = await waitForStatus(timed, (s) => s.firstPictureMs !== null && s.sound);
  const music = await timed.evaluate(() => window.tusk.audio.startedAt * 1000 +
    (performance.now() - window.tusk.audio.context.currentTime * 1000));
  firsts.push(status.firstPictureMs);
  musics.push(music);
  await timed.close();
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
console.log(`first picture: median ${median(firsts).toFixed(0)} ms of ${loads} loads (${firsts.map((v) => v.toFixed(0)).join(', ')})`);
console.log(`music starts:  median ${median(musics).toFixed(0)} ms (${musics.map((v) => v.toFixed(0)).join(', ')})`);
await browser.close();
await server.close();
