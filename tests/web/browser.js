#!/usr/bin/env node
// Headless Chromium for the web tests and benchmark, driven by playwright-core: one
// JSON request a line on standard input, one JSON answer a line on standard output
// ({ok, value} or {error}). Python owns the cases; this only works the browser.
//
// Debian's Chromium, with a profile folder of its own so that storage lasts across
// reloads and restarts of the browser.
'use strict';
const path = require('path');
const readline = require('readline');
const { chromium } = require(path.join(__dirname, 'node_modules', 'playwright-core'));

let context = null;
const pages = [];
const page = (request) => pages[request.page || 0];

// Keys sent as Chromium's own key events, where Playwright's keyboard cannot say them
// (the keypad as it is with NumLock on or off); `text` for a key that types.
async function sendRawKey(target, key) {
  const session = await context.newCDPSession(target);
  const event = { key: key.key, code: key.code, windowsVirtualKeyCode: key.keyCode,
                  nativeVirtualKeyCode: key.keyCode, location: key.location || 0, modifiers: key.modifiers || 0,
                  isKeypad: key.location === 3 };
  if (key.text)
    await session.send('Input.dispatchKeyEvent', { type: 'keyDown', text: key.text, ...event });
  else
    await session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...event });
  await session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event });
  await session.detach();
}

// ---- The screen as the compositor shows it: a screencast of PNG frames, each stamped
// with the time it was drawn, for the benchmark's figures timed on the screen.
const zlib = require('zlib');

// The RGB of pixel (x, y) of a PNG of 8-bit RGB or RGBA, non-interlaced (what Chromium sends).
function pngPixel(png, x, y) {
  const width = png.readUInt32BE(16);
  const channels = png[25] === 6 ? 4 : 3;
  const parts = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT')
      parts.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(parts));
  const stride = width * channels;
  const row = Buffer.alloc(stride);
  let previous = Buffer.alloc(stride);
  for (let line = 0; line <= y; ++line) {
    const filter = raw[line * (stride + 1)];
    const data = raw.subarray(line * (stride + 1) + 1, (line + 1) * (stride + 1));
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? row[i - channels] : 0;
      const up = previous[i];
      const corner = i >= channels ? previous[i - channels] : 0;
      let value = data[i];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      row[i] = value & 255;
    }
    previous = Buffer.from(row);
  }
  return [row[x * channels], row[x * channels + 1], row[x * channels + 2]];
}

const sameColour = (a, b) => a.every((value, i) => Math.abs(value - b[i]) <= 1);

// Starts the screencast of a page; each frame's stamp (ms since 1970) and PNG are kept.
async function watchScreen(target) {
  if (target.vgamixScreen)
    return target.vgamixScreen;
  const session = await context.newCDPSession(target);
  const screen = { session, frames: [], listeners: [] };
  session.on('Page.screencastFrame', (frame) => {
    session.send('Page.screencastFrameAck', { sessionId: frame.sessionId }).catch(() => {});
    const shown = { time: frame.metadata.timestamp * 1000, png: Buffer.from(frame.data, 'base64') };
    screen.frames.push(shown);
    if (screen.frames.length > 8)
      screen.frames.shift();
    for (const listener of screen.listeners.slice())
      listener(shown);
  });
  const first = new Promise((resolve) => screen.listeners.push(resolve));
  await session.send('Page.startScreencast', { format: 'png', everyNthFrame: 1 });
  // The screencast begins with the screen as it is.
  await Promise.race([first, new Promise((resolve) => setTimeout(resolve, 2000))]);
  screen.listeners.length = 0;
  target.vgamixScreen = screen;
  return screen;
}

const now = () => performance.timeOrigin + performance.now();

const operations = {
  // Does `action` ({press: KEY} or {goto: URL}, then with `thenPress` that key as soon as
  // the page says it runs) and answers how many ms after it the screen first showed
  // pixel (x, y) of the viewport other than it was (`until` absent) or as `until`
  // [r, g, b], by the stamp of the frame that showed it. With `settled` ({ready, points}:
  // two function sources, called in the page) it also answers when the screen showed
  // the page as it stays: once `ready` holds and half a second has passed, the first of
  // `points` ([[x, y], ...] of the viewport) that is not black is looked up, and the
  // time is that of the frame from which on every frame showed it so.
  async timeOnScreen(request) {
    const target = page(request);
    const screen = await watchScreen(target);
    const last = screen.frames.length ? screen.frames[screen.frames.length - 1] : null;
    const before = last ? pngPixel(last.png, request.x, request.y) : null;
    const wanted = (pixel) => request.until ? sameColour(pixel, request.until) : !sameColour(pixel, before);
    let started = 0;
    const shownAt = (x, y, wants) => new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error('the screen did not change within 20 s')), 20000);
      const listener = (frame) => {
        if (!started || frame.time < started || !wants(pngPixel(frame.png, x, y)))
          return;
        clearTimeout(timer);
        screen.listeners.splice(screen.listeners.indexOf(listener), 1);
        resolve(frame.time);
      };
      screen.listeners.push(listener);
    });
    const shown = shownAt(request.x, request.y, wanted);
    const frames = [];
    const keep = (frame) => frames.push(frame);
    if (request.settled)
      screen.listeners.push(keep);
    started = now();
    if (request.press) {
      await target.keyboard.press(request.press);
    } else {
      await target.goto(request.goto, { waitUntil: 'commit' });
      if (request.thenPress) {
        await target.waitForFunction("window.vgamix && vgamix.state === 'running' && vgamix.frames > 0",
                                     null, { timeout: 20000, polling: 'raf' });
        await target.keyboard.press(request.thenPress);
      }
    }
    if (!request.settled)
      return (await shown) - started;
    const picture = await shown;
    await target.waitForFunction(`(${request.settled.ready})()`, null, { timeout: 20000 });
    await new Promise((resolve) => setTimeout(resolve, 500));
    screen.listeners.splice(screen.listeners.indexOf(keep), 1);
    const seen = frames.filter((frame) => frame.time >= started);
    if (!seen.length)
      throw new Error('no frame after the navigation');
    const final = seen[seen.length - 1];
    const points = await target.evaluate(`(${request.settled.points})()`);
    const point = points.find(([x, y]) => Math.max(...pngPixel(final.png, x, y)) > 40);
    if (!point)
      throw new Error('none of the points shows anything');
    const colour = pngPixel(final.png, point[0], point[1]);
    let from = seen.length - 1;
    while (from > 0 && sameColour(pngPixel(seen[from - 1].png, point[0], point[1]), colour))
      --from;
    return [picture - started, Math.max(picture, seen[from].time) - started];
  },


  async launch(request) {
    context = await chromium.launchPersistentContext(request.profile, {
      executablePath: '/usr/bin/chromium',
      headless: request.headless !== false,
      viewport: request.viewport === 'window' ? null : request.viewport || { width: 1400, height: 1100 },
      acceptDownloads: true,
      args: request.args || [],
      hasTouch: !!request.touch,
      isMobile: !!request.touch,
      ...(request.viewport === 'window' ? {} : { deviceScaleFactor: request.scale || 1 }),
    });
    pages.length = 0;
    pages.push(context.pages()[0] || await context.newPage());
    return pages.length - 1;
  },
  async newPage() {
    pages.push(await context.newPage());
    return pages.length - 1;
  },
  async goto(request) {
    await page(request).goto(request.url);
  },
  async reload(request) {
    await page(request).reload();
  },
  async waitFor(request) {
    await page(request).waitForFunction(request.expression, null, { timeout: request.timeout || 20000 });
  },
  // `expression`: the source of a function, called in the page.
  async evaluate(request) {
    return await page(request).evaluate(`(${request.expression})()`);
  },
  async press(request) {
    for (const key of request.keys) {
      if (typeof key === 'string')
        await page(request).keyboard.press(key);
      else
        await sendRawKey(page(request), key);
    }
  },
  // Keys sent 0 ms apart: every event of the burst is on its way to Chromium before the
  // first is handled.
  async burst(request) {
    const session = await context.newCDPSession(page(request));
    const sent = [];
    for (const key of request.keys) {
      const event = { key: key.key, code: key.code, windowsVirtualKeyCode: key.keyCode,
                      nativeVirtualKeyCode: key.keyCode };
      sent.push(session.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...event }));
      sent.push(session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event }));
    }
    await Promise.all(sent);
    await session.detach();
  },
  async type(request) {
    await page(request).keyboard.type(request.text);
  },
  async selectOption(request) {
    await page(request).selectOption(request.selector, request.value);
  },
  async grantClipboard(request) {
    await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: request.origin });
  },
  async click(request) {
    await page(request).click(request.selector);
  },
  // A finger on the touch screen: a tap, or a touch held for `hold` ms, on the middle
  // of the element.
  async tap(request) {
    const target = page(request);
    if (!request.hold) {
      await target.tap(request.selector);
      return;
    }
    const box = await target.locator(request.selector).boundingBox();
    const session = await context.newCDPSession(target);
    const point = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    await session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
    await new Promise((resolve) => setTimeout(resolve, request.hold));
    await session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await session.detach();
  },
  // Text as a soft keyboard or an input method gives it: input events, no key events.
  async insertText(request) {
    await page(request).keyboard.insertText(request.text);
  },
  async offline(request) {
    await context.setOffline(!!request.offline);
  },
  // The canvas's pixels, RGBA, as base64.
  async canvas(request) {
    return await page(request).evaluate(() => {
      const canvas = document.getElementById('screen');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let text = '';
      for (let i = 0; i < data.length; i += 8192)
        text += String.fromCharCode.apply(null, data.subarray(i, i + 8192));
      return btoa(text);
    });
  },
  // What following the link downloads, as base64, and the file name it suggests; with
  // `timeout` (ms), null if the click brings no download by then.
  async download(request) {
    const target = page(request);
    const waiting = target.waitForEvent('download', request.timeout ? { timeout: request.timeout } : {})
      .catch((error) => error);
    await target.click(request.selector);
    const download = await waiting;
    if (download instanceof Error) {
      if (request.timeout && download.name === 'TimeoutError')
        return null;
      throw download;
    }
    const stream = await download.createReadStream();
    const chunks = [];
    for await (const chunk of stream)
      chunks.push(chunk);
    return { name: download.suggestedFilename(), bytes: Buffer.concat(chunks).toString('base64') };
  },
  // A call of Chromium's own protocol for the page, such as a storage quota. The
  // session stays: what it set lasts only as long as it.
  async cdp(request) {
    const target = page(request);
    if (!target.vgamixSession)
      target.vgamixSession = await context.newCDPSession(target);
    return await target.vgamixSession.send(request.method, request.params || {});
  },
  async viewport(request) {
    await page(request).setViewportSize({ width: request.width, height: request.height });
  },
  async screenshot(request) {
    await page(request).screenshot({ path: request.path });
  },
  async close() {
    if (context)
      await context.close();
    context = null;
  },
};

const lines = readline.createInterface({ input: process.stdin });
let queue = Promise.resolve();
lines.on('line', (line) => {
  queue = queue.then(async () => {
    let answer;
    try {
      const request = JSON.parse(line);
      answer = { ok: true, value: await operations[request.op](request) };
    } catch (error) {
      answer = { error: String(error && error.stack || error) };
    }
    process.stdout.write(JSON.stringify(answer === undefined ? null : answer) + '\n');
  });
});
lines.on('close', () => {
  queue.then(() => operations.close()).then(() => process.exit(0));
});
