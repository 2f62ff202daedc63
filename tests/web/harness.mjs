// What the browser tests share: the site served from a port of its own, Debian's
// chromium started headless by puppeteer-core, pages that keep every error they log,
// and the native program for the pictures and messages the page is held against.
//
// Environment: TUSK_SITE (the web build's site folder), TUSK_NATIVE_BUILD_DIR (the
// native build: tusk, tusk.vol), TUSK_CHROMIUM (default /usr/bin/chromium).
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before } from 'node:test';
import { promisify } from 'node:util';

import { PNG } from 'pngjs';
import puppeteer from 'puppeteer-core';

import { siteHandler } from '../../src/web/serve.mjs';

const run = promisify(execFile);

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (the browser tests run from ctest in the web build)`);
  return value;
}

export const site = () => required('TUSK_SITE');
export const nativeBuild = () => required('TUSK_NATIVE_BUILD_DIR');
export const nativeProgram = () => path.join(nativeBuild(), 'tusk');

// The site served from a port of its own as scripts/web.sh serves it (compressed where
// the build compressed it); the files named in `missing` are not found. `sent(path,
// bytes)`, when given, hears of every response's body bytes as they go out.
export async function serveSite({ root = site(), missing = [], sent = null } = {}) {
  const handler = siteHandler(root, { missing });
  const server = http.createServer((request, response) => {
    if (sent !== null) {
      const path = new URL(request.url, 'http://localhost').pathname;
      const write = response.write.bind(response);
      response.write = (chunk, ...rest) => {
        sent(path, chunk.length);
        return write(chunk, ...rest);
      };
    }
    handler(request, response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: (query = '') => `http://127.0.0.1:${server.address().port}/${query}`,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Headless chromium with a profile of its own, letting sound start without a gesture
// (there is no sound card: the AudioContext's clock runs all the same).
// The site served and the browser started before a file's tests, both closed after:
// `the.server` and `the.browser` once its tests run.
export function siteAndBrowser() {
  const the = {};
  before(async () => {
    the.server = await serveSite();
    the.browser = await launchBrowser();
  });
  after(async () => {
    await the.browser?.close();
    await the.server?.close();
  });
  return the;
}

export async function launchBrowser() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tusk-chromium-'));
  const args = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    // A page in the background is not held back: the tests run side by side.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--autoplay-policy=no-user-gesture-required'];
  const browser = await puppeteer.launch({
    executablePath: process.env.TUSK_CHROMIUM || '/usr/bin/chromium',
    userDataDir: profile,
    args,
    timeout: 0,
    protocolTimeout: 0,
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Headless chromium lets an AudioContext run without a gesture whatever its autoplay
// policy; a page that needs a gesture for sound is made by holding each new context
// suspended until the page itself resumes it, as such a browser does.
function holdSoundUntilResumed() {
  const Context = window.AudioContext;
  window.AudioContext = class extends Context {
    constructor(options) {
      super(options);
      this.suspend();
    }
  };
}

// A page that keeps the errors it logs and the exceptions it throws. `prepare` runs in
// the page before its own scripts.
export async function openPage(browser, url, {
  viewport = { width: 1024, height: 768 }, emulate = null, soundNeedsGesture = false, cache = true, prepare = null,
} = {}) {
  const page = await browser.newPage();
  if (!cache) await page.setCacheEnabled(false);
  if (soundNeedsGesture) await page.evaluateOnNewDocument(holdSoundUntilResumed);
  if (prepare) await page.evaluateOnNewDocument(prepare);
  // No waiting is timed here: a hang is ended by ctest's own limit.
  page.setDefaultTimeout(0);
  page.setDefaultNavigationTimeout(0);
  page.errors = [];
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(`console: ${message.text()}`);
  });
  page.on('pageerror', (error) => page.errors.push(`exception: ${error.message}`));
  page.on('requestfailed', (request) => page.errors.push(`request failed: ${request.url()}`));
  if (emulate) await page.emulate(emulate);
  else await page.setViewport(viewport);
  await page.goto(url);
  return page;
}

// Waits, without a time limit of its own, until `predicate(status)` holds.
export async function waitForStatus(page, predicate) {
  for (;;) {
    const status = await page.evaluate(() => window.tusk && window.tusk.status());
    if (status && predicate(status)) return status;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// The retrace shown `microseconds` into the show: floor(t * 25175000 / 359200).
export function retraceAtMicroseconds(microseconds) {
  return Number((BigInt(microseconds) * 25175000n) / (1000000n * 359200n));
}

// "95", "1:35.5" as microseconds (what the page's ?start= and --screenshot take).
export function microseconds(time) {
  const [minutes, seconds] = time.includes(':') ? time.split(':') : ['0', time];
  const [whole, fraction = ''] = seconds.split('.');
  return (Number(minutes) * 60 + Number(whole)) * 1000000 + Number((fraction + '000000').slice(0, 6));
}

// The native program's --scenes: [{ time: 'm:ss.mmm', name }], the end last.
export async function nativeScenes() {
  const { stdout } = await run(nativeProgram(), ['--data', nativeBuild(), '--scenes']);
  return stdout.trim().split('\n').map((line) => {
    const [time, name] = line.trim().split(/\s+/);
    return { time, name };
  });
}

// The native --screenshot of each time, decoded: [{ width, height, data (RGBA) }].
export async function nativeScreenshots(times) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tusk-shots-'));
  try {
    const args = ['--data', nativeBuild()];
    times.forEach((time, i) => args.push('--screenshot', time, path.join(folder, `${i}.png`)));
    await run(nativeProgram(), args);
    return times.map((_, i) => PNG.sync.read(fs.readFileSync(path.join(folder, `${i}.png`))));
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The native program played headless over `volume` (bytes, or null: none) as tusk.vol
// in a folder of its own: its standard output and error, and its exit status. Without a
// volume a copy of the program runs, alone in the folder, so that it finds none beside
// itself either.
export async function nativeRun(volume) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'tusk-volume-'));
  try {
    let program = nativeProgram();
    if (volume !== null) {
      fs.writeFileSync(path.join(folder, 'tusk.vol'), volume);
    } else {
      program = path.join(folder, 'tusk');
      fs.copyFileSync(nativeProgram(), program);
      fs.chmodSync(program, 0o755);
    }
    const ran = await run(program, ['--display=headless', '--music', path.join(nativeBuild(), 'tusk.xm')],
      { cwd: folder, encoding: 'latin1' }).then((result) => ({ ...result, code: 0 }), (error) => error);
    return { stdout: ran.stdout, stderr: ran.stderr, code: ran.code };
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

// The page's picture: { retrace, width, height, data (RGBA) }.
export async function pagePicture(page) {
  const picture = await page.evaluate(() => window.tusk.picture());
  if (picture === null) return null;
  return { ...picture, data: Buffer.from(picture.rgba, 'base64') };
}

// Where two RGBA pictures first differ, or null when they are the same.
export function firstDifference(a, b) {
  if (a.width !== b.width || a.height !== b.height) return `size ${a.width}x${a.height} against ${b.width}x${b.height}`;
  for (let i = 0; i < a.data.length; i += 1) {
    if (a.data[i] !== b.data[i]) {
      const pixel = Math.floor(i / 4);
      return `pixel ${pixel % a.width},${Math.floor(pixel / a.width)}: ${[...a.data.subarray(pixel * 4, pixel * 4 + 4)]} ` +
        `against ${[...b.data.subarray(pixel * 4, pixel * 4 + 4)]}`;
    }
  }
  return null;
}
