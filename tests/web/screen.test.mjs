// The page on phones, tablets and desktops: where sound needs a gesture the show waits
// for a touch, a click or a key, which also lets its sound play; the picture is the
// largest 4:3 box the window holds, portrait or landscape, drawn at a whole multiple of
// the screen's pixels; full screen by button, double-click or F11.
//
// TUSK_WEB_SCREENSHOTS=DIR keeps a screenshot of each page looked at, to look at.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';

import { KnownDevices } from 'puppeteer-core';

import { openPage, siteAndBrowser, waitForStatus } from './harness.mjs';

const the = siteAndBrowser();

async function keep(page, name) {
  const folder = process.env.TUSK_WEB_SCREENSHOTS;
  if (folder) await page.screenshot({ path: path.join(folder, `${name}.png`) });
}

// The canvas as laid out, and its own pixels.
const layout = (page) => page.evaluate(() => {
  const canvas = document.querySelector('#screen');
  const box = canvas.getBoundingClientRect();
  const picture = window.tusk.picture();
  return {
    width: box.width, height: box.height, left: box.left, top: box.top,
    pixelsAcross: canvas.width, pixelsDown: canvas.height,
    screenWidth: picture && picture.width, screenHeight: picture && picture.height,
    viewWidth: window.innerWidth, viewHeight: window.innerHeight, ratio: window.devicePixelRatio,
  };
});

// Taps a control as a person does: while the controls are hidden a tap only shows
// them, so the picture is tapped first until they show; a tap that came as they hid
// again is made once more. Ends once `done` (an expression in the page) holds.
async function tapControl(page, selector, done) {
  for (;;) {
    while (!(await page.evaluate(() => window.tusk.controlsShown()))) {
      await page.tap('#screen');
      await page.waitForFunction(() => window.tusk.controlsShown());
    }
    await page.tap(selector);
    await page.waitForFunction(`(${done}) || !window.tusk.controlsShown()`);
    if (await page.evaluate(done)) return;
  }
}

function assertFits(box, what) {
  // The largest 4:3 box in the view, centred.
  const width = Math.min(box.viewWidth, (box.viewHeight * 4) / 3);
  assert.ok(Math.abs(box.width - width) < 1, `${what}: ${box.width} wide where ${width} fits`);
  assert.ok(Math.abs(box.height - (width * 3) / 4) < 1, `${what}: ${box.height} high for ${box.width} wide`);
  assert.ok(Math.abs(box.left - (box.viewWidth - box.width) / 2) < 1, `${what}: centred across`);
  assert.ok(Math.abs(box.top - (box.viewHeight - box.height) / 2) < 1, `${what}: centred down`);
  // Sharp: a whole multiple of the screen in each direction, at least the box's device pixels.
  assert.equal(box.pixelsAcross % box.screenWidth, 0, `${what}: whole pixels across`);
  assert.equal(box.pixelsDown % box.screenHeight, 0, `${what}: whole pixels down`);
  assert.ok(box.pixelsAcross >= box.width * box.ratio - 1 && box.pixelsDown >= box.height * box.ratio - 1, what);
}

test('on a phone a touch starts the show and its sound; the picture fits portrait and landscape', async () => {
  const phone = KnownDevices['Pixel 5'];
  // As a browser that lets sound play only after a gesture.
  const page = await openPage(the.browser, the.server.url(), { emulate: phone, soundNeedsGesture: true });
  const waiting = await waitForStatus(page, (s) => s.state === 'waiting');
  assert.equal(waiting.contextState, 'suspended', 'sound waits for a gesture');
  assert.equal(waiting.retrace, -1, 'nothing plays before it');
  assert.match(await page.$eval('#cover', (cover) => cover.textContent), /flashing light/);
  await keep(page, 'phone-waiting');

  // Anywhere on the picture's stage (not on the note's link).
  await page.touchscreen.tap(phone.viewport.width / 2, phone.viewport.height / 5);
  const playing = await waitForStatus(page, (s) => s.sound && s.ticks >= 100);
  assert.equal(playing.contextState, 'running', 'the touch let the sound play');
  assertFits(await layout(page), 'portrait');
  await keep(page, 'phone-portrait');

  await page.emulate(KnownDevices['Pixel 5 landscape']);
  await page.waitForFunction(() => {
    const box = document.querySelector('#screen').getBoundingClientRect();
    return box.height === window.innerHeight;
  });
  const shown = (await page.evaluate(() => window.tusk.status())).retrace;
  await waitForStatus(page, (s) => s.retrace > shown);
  assertFits(await layout(page), 'landscape');
  await keep(page, 'phone-landscape');

  await tapControl(page, '#fullscreen', "document.fullscreenElement === document.querySelector('#stage')");
  await tapControl(page, '#fullscreen', 'document.fullscreenElement === null');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('on a desktop a key starts the show; F11 and a double-click toggle full screen', async () => {
  const page = await openPage(the.browser, the.server.url(), { viewport: { width: 1280, height: 720 }, soundNeedsGesture: true });
  await waitForStatus(page, (s) => s.state === 'waiting');
  await page.keyboard.press('Space');
  await waitForStatus(page, (s) => s.sound && s.retrace > 100 && s.ticks > 0);
  assertFits(await layout(page), 'wide window');
  await keep(page, 'desktop');

  const fullscreen = () => page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  assert.equal(await fullscreen(), 'stage');
  await page.keyboard.press('F11');
  await page.waitForFunction(() => document.fullscreenElement === null);
  await page.mouse.click(640, 360, { count: 2 });
  await page.waitForFunction(() => document.fullscreenElement !== null);
  assert.equal(await fullscreen(), 'stage');
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Where the controls would cover the picture (a 16:10 desktop, a phone in landscape)
// they stay off it while it plays untouched; the pointer moving, or a tap, shows them
// for a moment, as a video player's.
test('the controls stay off the picture while it plays untouched', async () => {
  const views = [
    { name: 'desktop-16x10', options: { viewport: { width: 1280, height: 800 } } },
    { name: 'phone-landscape', options: { emulate: KnownDevices['Pixel 5 landscape'] } },
  ];
  for (const view of views) {
    const page = await openPage(the.browser, the.server.url(), view.options);
    // The pictures playing, the note and the console pane faded away.
    await waitForStatus(page, (s) => s.state === 'playing' && s.ticks >= 200);
    await page.waitForFunction(() => document.querySelector('#cover').classList.contains('gone') &&
      getComputedStyle(document.querySelector('#console')).opacity === '0');
    const controls = await page.$eval('#controls', (c) => {
      const box = c.getBoundingClientRect();
      return { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    });
    const picture = await page.$eval('#screen', (c) => {
      const box = c.getBoundingClientRect();
      return { left: box.left, top: box.top, right: box.right, bottom: box.bottom };
    });
    assert.ok(controls.left < picture.right && controls.bottom > picture.top, `${view.name}: where they stand is on the picture`);
    // Untouched: hidden, and the pointer too.
    await page.waitForFunction(() => getComputedStyle(document.querySelector('#controls')).opacity === '0');
    assert.equal(await page.evaluate(() => window.tusk.controlsShown()), false, view.name);
    await keep(page, `${view.name}-playing`);
    // Touched: shown at once; untouched again: hidden again, however long that takes.
    if (view.options.emulate) await page.touchscreen.tap((picture.left + picture.right) / 2, picture.top + 20);
    else await page.mouse.move(300, 300);
    await page.waitForFunction(() => window.tusk.controlsShown());
    await page.waitForFunction(() => getComputedStyle(document.querySelector('#controls')).opacity === '1');
    await keep(page, `${view.name}-touched`);
    await page.waitForFunction(() => !window.tusk.controlsShown());
    assert.equal((await page.evaluate(() => window.tusk.status())).state, 'playing', `${view.name}: a tap changes nothing else`);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});
