// The page draws what the native program draws: at a retrace inside every scene,
// reached with ?start=, the canvas (read back at the screen's own size) equals the
// native --screenshot of that retrace pixel for pixel, graphics and the text screen.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import {
  firstDifference, microseconds, nativeScenes, nativeScreenshots, openPage, pagePicture, retraceAtMicroseconds, siteAndBrowser, waitForStatus,
} from './harness.mjs';

const the = siteAndBrowser();

// m:ss.mmm of a moment in microseconds.
function clockText(us) {
  const ms = Math.floor(us / 1000);
  return `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}.${String(ms % 1000).padStart(3, '0')}`;
}

test('every scene on the canvas equals the native screenshot of the same retrace', async () => {
  const scenes = await nativeScenes();
  assert.equal(scenes.at(-1).name, 'end');
  // Each scene's first retrace, and a moment halfway through it, where it shows most.
  const times = [];
  for (let i = 0; i + 1 < scenes.length; i += 1) {
    const from = microseconds(scenes[i].time);
    const to = microseconds(scenes[i + 1].time);
    times.push({ scene: scenes[i].name, time: scenes[i].time });
    times.push({ scene: scenes[i].name, time: clockText(Math.floor((from + to) / 2)) });
  }
  const shots = await nativeScreenshots(times.map((t) => t.time));
  const sizes = new Set();
  for (const [i, { scene, time }] of times.entries()) {
    const page = await openPage(the.browser, the.server.url(`?start=${time}&hold=1&mute=1`));
    await waitForStatus(page, (s) => s.state === 'held');
    const shown = await pagePicture(page);
    assert.equal(shown.retrace, retraceAtMicroseconds(microseconds(time)), `${scene} at ${time}: the retrace asked for`);
    assert.equal(firstDifference(shown, shots[i]), null, `${scene} at ${time}`);
    assert.deepEqual(page.errors, [], `${scene} at ${time}: errors logged`);
    sizes.add(`${shown.width}x${shown.height}`);
    await page.close();
  }
  assert.deepEqual([...sizes].sort(), ['320x200', '720x400'], 'graphics and the text screen both compared');
});

test('the start-up text screen is drawn as the native display draws it', async () => {
  // Just after the start: the console text on the text screen, the cursor blinking.
  const time = '0.1';
  const [shot] = await nativeScreenshots([time]);
  const page = await openPage(the.browser, the.server.url(`?start=${time}&hold=1&mute=1`));
  await waitForStatus(page, (s) => s.state === 'held');
  const shown = await pagePicture(page);
  assert.equal(shown.width, 720);
  assert.equal(firstDifference(shown, shot), null);
  assert.deepEqual(page.errors, []);
  await page.close();
});
