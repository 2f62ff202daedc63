// The cover over the picture says what comes next. Shown again when a show ends, or
// when its start is refused, however soon after it was asked for, it stays until the
// viewer answers it; and the answer to a refused start is a show from the beginning,
// not the same refusal again.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { microseconds, nativeScenes, openPage, serveSite, siteAndBrowser, waitForStatus } from './harness.mjs';

const the = siteAndBrowser();

// The cover as the viewer sees it.
const coverOf = (page) => page.evaluate(() => {
  const cover = document.querySelector('#cover');
  return { classes: cover.className, opacity: getComputedStyle(cover).opacity,
    prompt: document.querySelector('#prompt').textContent };
});

// Waits in the page past the moment a cover hidden as the show started would be gone
// (2.5 s after the start): a timer due later than that one fires after it.
const pastTheStartsCover = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 2600)));

test('a show that ends soon after it starts leaves the end\'s cover up', async () => {
  const scenes = await nativeScenes();
  const end = microseconds(scenes[scenes.length - 1].time);
  const start = ((end - 400000) / 1e6).toFixed(3);
  const page = await openPage(the.browser, the.server.url(`?start=${start}&mute=1`));
  await waitForStatus(page, (s) => s.state === 'ended');
  await pastTheStartsCover(page);
  assert.deepEqual(await coverOf(page),
    { classes: '', opacity: '1', prompt: 'The end. Click, tap or press a key to play it again.' });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a refused start leaves its cover up, and the next start plays from the beginning', async () => {
  const page = await openPage(the.browser, the.server.url('?start=9:00&mute=1'));
  await waitForStatus(page, (s) => s.state === 'ended');
  await pastTheStartsCover(page);
  assert.deepEqual(await coverOf(page),
    { classes: '', opacity: '1', prompt: 'Click, tap or press a key to play it from the start.' });
  const refused = await page.evaluate(() => window.tusk.written());
  assert.match(refused.notes, /^tusk: start 9:00 is at or past the end of the show \(2:52\.99\)\n$/);
  assert.equal(refused.output, '');

  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.tusk.written().output.startsWith('Waiting for Tonbox to start....'));
  const played = await page.evaluate(() => window.tusk.written());
  assert.equal(played.notes, refused.notes, 'not refused again');
  assert.equal(await page.evaluate(() => window.tusk.state()), 'playing');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('trying again after the volume could not be fetched fetches it again', async () => {
  const missing = ['tusk.vol'];
  const site = await serveSite({ missing });
  try {
    const page = await openPage(the.browser, site.url('?mute=1'));
    await waitForStatus(page, (s) => s.state === 'ended');
    assert.equal((await coverOf(page)).prompt, 'Click, tap or press a key to try again.');
    // The site has it now.
    missing.length = 0;
    await page.keyboard.press('Space');
    // A show without its volume ends half a second in; this one goes on.
    const status = await waitForStatus(page, (s) => s.state === 'ended' || (s.state === 'playing' && s.retrace >= 140));
    assert.equal(status.state, 'playing');
    assert.equal((await page.evaluate(() => window.tusk.console())).match(/tusk\.vol cannot be fetched/g).length, 1);
    assert.deepEqual(page.errors.filter((e) => !e.includes('404') && !e.includes('/tusk.vol')), []);
    await page.close();
  } finally {
    await site.close();
  }
});
