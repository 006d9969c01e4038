// Browser tests of pixmar.html in headless Chromium, from file:// and from a
// static server on 127.0.0.1: every .gfx the page offers is compared byte for
// byte with what the native programs write for the same file, options and
// answers (run here, from NATIVE_DIR); the figures are measured at the end.
//   node page_test.js PIXMAR_HTML NATIVE_DIR SAMPLES_DIR
'use strict';
const assert = require('assert/strict');
const { spawnSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { test, before, after } = require('node:test');
const puppeteer = require('puppeteer-core');
const fx = require('./fixtures');

const [pagePath, nativeDir, samplesDir] = process.argv.slice(2).map((p) => path.resolve(p));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pixmar-web-'));
const StepTimeoutMs = 20000;
// The whole run is bounded, whatever hangs.
setTimeout(() => { console.error('pixmar-web: time limit reached'); process.exit(1); }, 15 * 60 * 1000).unref();

// ---- pictures -------------------------------------------------------------
const pictures = {};
function picture(name, bytes) {
  const file = path.join(work, 'pictures', name);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
  pictures[name] = file;
  return file;
}
function convertWithImageMagick(from, to) {
  const r = spawnSync('convert', [from, to]);
  assert.equal(r.status, 0, `convert ${to}: ${r.stderr}`);
  pictures[path.basename(to)] = to;
}
function makePictures() {
  picture('sample.bmp', fs.readFileSync(path.join(samplesDir, 'sample.bmp')));
  picture('Other_Layout.BMP', fx.bmp24(120, 80, fx.gradient(120, 80)));
  picture('alpha.png', fx.png(100, 70, 6, fx.withTransparency(100, 70)));
  picture('grey.png', fx.png(90, 90, 0, fx.gradient(90, 90)));
  picture('colour.ppm', fx.netpbm(64, 48, true, fx.gradient(64, 48)));
  const q = picture('quadrants.png', fx.png(128, 96, 2, fx.quadrants(128, 96)));
  for (const ext of ['jpg', 'gif', 'webp', 'avif']) convertWithImageMagick(q, path.join(work, 'pictures', 'quadrants.' + ext));
  const big = picture('large_quadrants.png', fx.png(2000, 1500, 2, fx.quadrants(2000, 1500)));
  convertWithImageMagick(big, path.join(work, 'pictures', 'large_quadrants.jpg'));
  const damaged = Buffer.from(fs.readFileSync(pictures['alpha.png']));
  damaged.fill(0x55, 33, 60);  // the first chunk's length and everything after it: no PNG left
  picture('damaged.png', damaged);
  const cut = fs.readFileSync(pictures['Other_Layout.BMP']);
  picture('cut.bmp', cut.subarray(0, cut.length / 2));
  picture('notes.txt', Buffer.from('Ceci n\'est pas une image.\n'));
  // A photo of 4000 x 3000, for the figures.
  const r = spawnSync('convert', [path.join(samplesDir, 'photo.jpg'), '-resize', '4000x3000!',
    '-quality', '90', path.join(work, 'pictures', 'large.jpg')]);
  assert.equal(r.status, 0, String(r.stderr));
  pictures['large.jpg'] = path.join(work, 'pictures', 'large.jpg');
  picture('large.png', fx.png(4000, 3000, 2, fx.gradient(4000, 3000)));
}

// ---- the native programs --------------------------------------------------
let nativeRuns = 0;
// Runs `program NAME OPTIONS` beside a copy of the picture, answers on
// standard input; what it wrote, by name.
function runNative(program, name, options, answers = '') {
  const dir = path.join(work, 'native', String(++nativeRuns));
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(pictures[name], path.join(dir, name));
  const r = spawnSync(path.join(nativeDir, program), [name, ...options.split(' ').filter(Boolean)],
    { cwd: dir, input: answers, env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' } });
  const files = {};
  for (const f of fs.readdirSync(dir)) if (f !== name) files[f] = fs.readFileSync(path.join(dir, f));
  return { code: r.status, stderr: r.stderr.toString('utf8'), files };
}

// ---- the page ---------------------------------------------------------------
let browser;
let server;
let serverUrl;
const requests = [];

async function openPage(url) {
  const page = await browser.newPage();
  page.setDefaultTimeout(StepTimeoutMs);
  page.on('request', (r) => requests.push({ page: url, url: r.url() }));
  page.on('pageerror', (e) => { throw e; });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  return page;
}

// Starts a conversion and answers its questions from `answers` (keys for
// page.keyboard.press, or '#answer-N' for a button), cycled. The result:
// exit code, messages, the offered downloads (name and bytes) and the count
// of questions asked.
async function convertOnPage(page, { name, options, levels = 'pixmar', answers = [], byEnter = false }) {
  await page.select('#levels', levels);
  const input = await page.$('#picture');
  await input.uploadFile(pictures[name]);
  await page.$eval('#options', (e, v) => { e.value = v; e.dispatchEvent(new Event('input')); }, options);
  const runs = await page.evaluate(() => Number(document.body.dataset.runs || 0));
  if (byEnter) {
    // Typed in the option field and started from it: the keys then answer the run.
    await page.focus('#options');
    await page.keyboard.press('Enter');
  } else {
    await page.click('#convert');
  }
  let questions = 0;
  for (;;) {
    const state = await page.waitForFunction((runs) => {
      if (Number(document.body.dataset.runs || 0) > runs) return 'done';
      return document.getElementById('asking').hidden ? false : 'asking';
    }, { polling: 'mutation' }, runs).then((h) => h.jsonValue());
    if (state === 'done') break;
    const answer = answers[questions++ % answers.length];
    assert.ok(answer, 'a question with no answer given');
    const question = await page.$eval('#question', (e) => e.textContent);
    assert.match(question, /^Valeur \d+ à régler/);
    if (answer.startsWith('#')) await page.click(answer);
    else await page.keyboard.press(answer);
    await page.waitForFunction((q) => document.getElementById('asking').hidden ||
      document.getElementById('question').textContent !== q, { polling: 'mutation' }, question);
  }
  const result = await page.evaluate(async () => {
    const result = { code: document.body.dataset.exitCode,
      message: document.getElementById('message').innerText.trim(), downloads: {} };
    for (const id of ['download', 'download-png']) {
      const a = document.getElementById(id);
      if (a.hidden || !a.getAttribute('href')) continue;
      const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
      result.downloads[a.getAttribute('download')] = Array.from(bytes);
    }
    return result;
  });
  result.questions = questions;
  return result;
}

// The answers as the native program reads them from standard input.
const KeyBytes = { Escape: '\x1b' };
function nativeAnswers(answers, questions) {
  let text = '';
  for (let i = 0; i < questions; ++i) {
    const a = answers[i % answers.length];
    text += a.startsWith('#answer-') ? a.slice(8) : (KeyBytes[a] || a);
  }
  return text;
}

async function expectSameAsNative(page, c) {
  const got = await convertOnPage(page, c);
  const questions = got.questions;
  const native = runNative(c.levels || 'pixmar', c.name, c.options,
    nativeAnswers(c.answers || ['1'], 200));
  const label = `${c.levels || 'pixmar'} ${c.name} ${c.options}`;
  assert.equal(String(native.code), got.code, `${label}: exit code (${native.stderr})`);
  assert.deepEqual(Object.keys(got.downloads).sort(), Object.keys(native.files).sort(), label);
  for (const [file, bytes] of Object.entries(got.downloads))
    assert.ok(Buffer.from(bytes).equals(native.files[file]), `${label}: ${file} differs`);
  return { got, native, questions };
}

before(async () => {
  makePictures();
  browser = await puppeteer.launch({
    executablePath: process.env.PIXMAR_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run', '--disable-extensions',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--allow-file-access-from-files'],
    timeout: 60000,
  });
  const html = fs.readFileSync(pagePath);
  server = http.createServer((req, res) => {
    if (req.url === '/pixmar.html') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end(html);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  serverUrl = `http://127.0.0.1:${server.address().port}/pixmar.html`;
});
after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

const Table = {
  pictures: ['sample.bmp', 'Other_Layout.BMP', 'alpha.png', 'grey.png', 'colour.ppm'],
  options: ['/c /a', '/1 /c /a', '/4 /p /c /a-2', '/d'],
};

for (const origin of ['file', 'http']) {
  test(`the table of pictures and options, from ${origin}://`, async () => {
    const page = await openPage(origin === 'file' ? 'file://' + pagePath : serverUrl);
    for (const name of Table.pictures)
      for (const options of Table.options) await expectSameAsNative(page, { name, options });
    await page.close();
  });
}

test('questions answered by keys and by buttons; the second level set', async () => {
  const page = await openPage('file://' + pagePath);
  assert.equal(await page.evaluate(() => window.pixmar.loaded('pixmar-mono')), false);
  const keys = await expectSameAsNative(page, { name: 'sample.bmp', options: '/c', answers: ['1', '4', '2', '3', 'x'], byEnter: true });
  assert.ok(keys.questions > 3, `only ${keys.questions} questions`);
  const buttons = await expectSameAsNative(page, { name: 'Other_Layout.BMP', options: '/c',
    answers: ['#answer-4', '#answer-2', '#answer-1', '#answer-3'] });
  assert.ok(buttons.questions > 3);
  await expectSameAsNative(page, { name: 'sample.bmp', options: '/c /a', levels: 'pixmar-mono' });
  assert.equal(await page.evaluate(() => window.pixmar.loaded('pixmar-mono')), true);
  assert.equal(await page.$eval('#answer-4', (b) => b.hidden), true);
  await expectSameAsNative(page, { name: 'alpha.png', options: '/1 /c', levels: 'pixmar-mono',
    answers: ['3', '#answer-2', '1'] });
  // Transparency laid on black and inverted ("/i"), in the browser's decode too.
  await expectSameAsNative(page, { name: 'alpha.png', options: '/c /a /i' });
  // Back to four levels on the same page, with "/v".
  const v = await expectSameAsNative(page, { name: 'grey.png', options: '/c /a /v' });
  assert.deepEqual(Object.keys(v.got.downloads).sort(), ['grey.gfx', 'grey.gfx.png']);
  assert.equal(await page.$eval('#preview', (i) => !i.hidden && i.naturalWidth), 154 * 3);
  await page.close();
});

test('no picture: the banner; then a picture dropped onto the page or pasted', async () => {
  const page = await openPage('file://' + pagePath);
  await page.click('#convert');
  await page.waitForFunction(() => Number(document.body.dataset.runs || 0) >= 1);
  const banner = spawnSync(path.join(nativeDir, 'pixmar'), [], { input: '' }).stdout.toString('utf8');
  assert.equal(await page.$eval('#screen', (e) => e.textContent), banner);
  assert.equal(await page.evaluate(() => document.body.dataset.exitCode), '0');
  assert.equal(await page.$eval('#download', (a) => a.hidden), true);
  for (const [event, name] of [['drop', 'grey.png'], ['paste', 'Other_Layout.BMP']]) {
    const bytes = Array.from(fs.readFileSync(pictures[name]));
    await page.evaluate((event, name, bytes) => {
      const data = new DataTransfer();
      data.items.add(new File([new Uint8Array(bytes)], name));
      const e = event === 'drop' ? new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true })
        : new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true });
      document.body.dispatchEvent(e);
    }, event, name, bytes);
    assert.equal(await page.$eval('#chosen', (e) => e.textContent), name);
    await page.$eval('#options', (e) => { e.value = '/2 /d'; });
    await page.click('#convert');
    await page.waitForFunction((n) => Number(document.body.dataset.runs || 0) >= n, {}, event === 'drop' ? 2 : 3);
    const got = await page.evaluate(async () => {
      const a = document.getElementById('download');
      return { name: a.getAttribute('download'), bytes: Array.from(new Uint8Array(await (await fetch(a.href)).arrayBuffer())) };
    });
    const native = runNative('pixmar', name, '/2 /d');
    assert.ok(Buffer.from(got.bytes).equals(native.files[got.name]), `${event} ${name}`);
  }
  await page.close();
});

test('the canvas shows the page through the palette while a question waits', async () => {
  // The speaker's clicks: each one a sound started on the page's audio context.
  const page = await browser.newPage();
  page.setDefaultTimeout(StepTimeoutMs);
  await page.evaluateOnNewDocument(() => {
    window.clicksHeard = 0;
    const start = AudioBufferSourceNode.prototype.start;
    AudioBufferSourceNode.prototype.start = function (...args) {
      ++window.clicksHeard;
      return start.apply(this, args);
    };
  });
  await page.goto('file://' + pagePath, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  await page.select('#levels', 'pixmar');
  await (await page.$('#picture')).uploadFile(pictures['sample.bmp']);
  await page.$eval('#options', (e) => { e.value = '/c'; });
  await page.click('#convert');
  await page.waitForFunction(() => !document.getElementById('asking').hidden);
  const mismatches = await page.evaluate(() => {
    const { page, palette } = window.pixmar.pageAndPalette();
    const canvas = document.getElementById('page');
    const shown = canvas.getContext('2d').getImageData(0, 0, 320, 200).data;
    const s = (v) => ((v << 2) | (v >> 4)) & 255;
    let wrong = 0, red = 0;
    for (let i = 0; i < 64000; ++i) {
      const c = 3 * page[i];
      const rgb = [s(palette[c]), s(palette[c + 1]), s(palette[c + 2])];
      if (rgb[0] === 255 && rgb[1] === 0 && rgb[2] === 0) ++red;
      for (let k = 0; k < 3; ++k) if (shown[4 * i + k] !== rgb[k]) { ++wrong; break; }
    }
    return { wrong, red };
  });
  assert.equal(mismatches.wrong, 0);
  assert.ok(mismatches.red > 0, 'the value asked about is shown in red');
  // The end of the drawing clicked, once the page had been clicked.
  assert.ok(await page.evaluate(() => window.clicksHeard) > 0);
  // Escape, then whatever else is asked: as the native program given the same keys.
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.body.classList.contains('running') ||
    !document.getElementById('asking').hidden);
  while (await page.evaluate(() => document.body.classList.contains('running'))) {
    await page.keyboard.press('1');
    await new Promise((r) => setTimeout(r, 20));
  }
  const native = runNative('pixmar', 'sample.bmp', '/c', '\x1b' + '1'.repeat(200));
  const offered = await page.$eval('#download', (a) => !a.hidden);
  assert.equal(offered, 'sample.gfx' in native.files);
  assert.equal(await page.evaluate(() => document.body.dataset.exitCode), String(native.code));
  await page.close();
});

test('pictures the browser decodes, AVIF included: within the decoders\' tolerance', async () => {
  const page = await openPage('file://' + pagePath);
  const reference = runNative('pixmar', 'quadrants.png', '/4 /c /a').files['quadrants.gfx'];
  for (const name of ['quadrants.jpg', 'quadrants.gif', 'quadrants.webp', 'quadrants.avif']) {
    const got = await convertOnPage(page, { name, options: '/4 /c /a' });
    const gfx = got.downloads['quadrants.gfx'];
    assert.ok(gfx, name);
    assert.equal(differingAwayFromEdges(grobLevels(Buffer.from(gfx)), grobLevels(reference)), 0, name);
  }
  await page.close();
});

// A large JPEG is decoded reduced, as the library decoder reduces it: in the
// DCT through WebCodecs, or whole and then scaled where the browser has no
// ImageDecoder. Both within the tolerance of the native program's own decode.
test('a large JPEG, reduced with and without ImageDecoder', async () => {
  const native = runNative('pixmar', 'large_quadrants.jpg', '/c /a').files['large$quadrants.gfx'];
  for (const webCodecs of [true, false]) {
    const page = await browser.newPage();
    page.setDefaultTimeout(StepTimeoutMs);
    if (!webCodecs) await page.evaluateOnNewDocument(() => { delete window.ImageDecoder; });
    await page.goto('file://' + pagePath, { waitUntil: 'load' });
    await page.waitForFunction(() => document.body.dataset.ready === '1');
    assert.equal(await page.evaluate(() => typeof ImageDecoder === 'function'), webCodecs);
    const got = await convertOnPage(page, { name: 'large_quadrants.jpg', options: '/c /a' });
    const gfx = got.downloads['large$quadrants.gfx'];
    assert.ok(gfx, `ImageDecoder ${webCodecs}: ${got.message}`);
    assert.equal(differingAwayFromEdges(grobLevels(Buffer.from(gfx)), grobLevels(native)), 0,
      `ImageDecoder ${webCodecs}`);
    await page.close();
  }
});

test('a damaged file and a file of no known format: the message, no download', async () => {
  const page = await openPage('file://' + pagePath);
  for (const name of ['notes.txt', 'cut.bmp', 'damaged.png']) {
    const got = await convertOnPage(page, { name, options: '/c /a' });
    const native = runNative('pixmar', name, '/c /a');
    assert.equal(got.code, '1', name);
    assert.deepEqual(got.downloads, {}, name);
    assert.deepEqual(native.files, {}, name);
    assert.equal(await page.$eval('#grob', (c) => c.classList.contains('empty')), true);
    if (name === 'damaged.png') assert.match(got.message, /^pixmar : Impossible de lire l'image PNG « damaged\.png »/);
    else assert.equal(got.message, native.stderr.trim(), name);
  }
  await page.close();
});

// Each figure is the best of a few runs, so that a machine busy with other
// work at one moment does not make it; the median is reported beside it.
const Repeats = 5;
function best(values) {
  const sorted = [...values].sort((x, y) => x - y);
  return { best: sorted[0], median: sorted[Math.floor(sorted.length / 2)] };
}
const ms = (v) => v.toFixed(1) + ' ms';

test('figures', async (t) => {
  const size = fs.statSync(pagePath).size;
  t.diagnostic(`pixmar.html: ${size} bytes`);
  assert.ok(size <= 1.5 * 1024 * 1024);

  // The page usable: the first paint with its controls, opened from the disk.
  const paints = [];
  for (let i = 0; i < Repeats; ++i) {
    const page = await browser.newPage();
    page.on('request', (r) => requests.push({ page: 'file://' + pagePath, url: r.url() }));
    await page.goto('file://' + pagePath, { waitUntil: 'load' });
    paints.push(await page.evaluate(() => new Promise((resolve) => {
      new PerformanceObserver((list) => {
        const e = list.getEntries().find((p) => p.name === 'first-contentful-paint');
        if (e && document.getElementById('convert')) resolve(e.startTime);
      }).observe({ type: 'paint', buffered: true });
      setTimeout(() => resolve(Infinity), 5000);
    })));
    await page.close();
  }
  const paint = best(paints);
  t.diagnostic(`first contentful paint: best ${ms(paint.best)}, median ${ms(paint.median)}`);
  assert.ok(paint.best <= 300, `first paint ${paint.best} ms`);

  const page = await browser.newPage();
  page.on('request', (r) => requests.push({ page: 'file://' + pagePath, url: r.url() }));
  await page.goto('file://' + pagePath, { waitUntil: 'load' });
  await page.waitForFunction(() => document.body.dataset.ready === '1');
  // The click to the download link, with the tasks over 50 ms meanwhile
  // (the Long Tasks API) and the module's memory at the end.
  async function clickToDownload(name, options) {
    await (await page.$('#picture')).uploadFile(pictures[name]);
    await page.$eval('#options', (e, v) => { e.value = v; }, options);
    return page.evaluate(() => new Promise((resolve) => {
      const link = document.getElementById('download');
      const long = [];
      const observer = new PerformanceObserver((list) => long.push(...list.getEntries().map((e) => Math.round(e.duration))));
      observer.observe({ type: 'longtask' });
      const start = performance.now();
      const watch = new MutationObserver(() => {
        if (!link.hidden && link.href) {
          watch.disconnect();
          const ms = performance.now() - start;
          setTimeout(() => { observer.disconnect(); resolve({ ms, long, memory: window.pixmar.memoryBytes() }); }, 100);
        }
      });
      watch.observe(link, { attributes: true });
      document.getElementById('convert').click();
    }));
  }
  async function figure(name, options) {
    await clickToDownload(name, options);  // the code warmed up
    const runs = [];
    for (let i = 0; i < Repeats; ++i) runs.push(await clickToDownload(name, options));
    const time = best(runs.map((r) => r.ms));
    const longest = best(runs.map((r) => Math.max(0, ...r.long)));
    t.diagnostic(`${name} ${options}, click to download: best ${ms(time.best)}, median ${ms(time.median)}; ` +
      `longest task over 50 ms: best run ${longest.best} ms, median ${longest.median} ms`);
    return { time, longest, memory: Math.max(...runs.map((r) => r.memory)) };
  }
  const sample = await figure('sample.bmp', '/c /a');
  assert.ok(sample.time.best <= 50);
  assert.equal(sample.longest.best, 0);
  const dithered = await figure('sample.bmp', '/4 /d');
  assert.equal(dithered.longest.best, 0);
  const large = await figure('large.jpg', '/d');
  assert.ok(large.time.best <= 400);
  assert.equal(large.longest.best, 0);
  // A 12-megapixel picture decoded whole: a PNG.
  await (await page.$('#picture')).uploadFile(pictures['large.png']);
  const whole = await clickToDownload('large.png', '/d');
  t.diagnostic(`4000 x 3000 PNG /d: ${ms(whole.ms)}; WebAssembly memory ${whole.memory} bytes`);
  assert.ok(whole.memory <= 64 * 1024 * 1024);
  await page.close();
});

test('no request leaves the page', () => {
  assert.ok(requests.length > 0);
  for (const r of requests) {
    const own = r.url === r.page || r.url.startsWith('blob:') || r.url.startsWith('data:');
    assert.ok(own, `request to ${r.url}`);
  }
});

// The levels of a .gfx, pixel by pixel: the planes' bits summed (0 white to
// the number of planes), each row a whole number of bytes, the leftmost pixel
// of each four in bit 0 of its digit.
function grobLevels(file) {
  const text = file.toString('latin1');
  const m = /GROB (\d+) (\d+) ([0-9A-F]+)/.exec(text);
  const width = Number(m[1]), rows = Number(m[2]), digits = m[3];
  const planes = rows % 2 === 0 && digits.length === (Math.ceil(width / 8) * 2) * rows ? 2 : 1;
  const height = rows / planes, rowDigits = Math.ceil(width / 8) * 2;
  const levels = new Array(width * height).fill(0);
  for (let p = 0; p < planes; ++p)
    for (let y = 0; y < height; ++y)
      for (let x = 0; x < width; ++x) {
        const d = parseInt(digits[(p * height + y) * rowDigits + (x >> 2)], 16);
        levels[y * width + x] += (d >> (x & 3)) & 1;
      }
  return { width, height, levels };
}

// The pixels of two GROBs of the quadrants that differ, those along the
// quadrants' edges and the picture's border left out: the quadrants are flat
// and far from the thresholds, so only there may a decoder's rounding show.
function differingAwayFromEdges(a, b) {
  assert.equal(a.width, b.width);
  assert.equal(a.height, b.height);
  const middleX = Math.floor(a.width / 2), middleY = Math.floor(a.height / 2);
  let far = 0;
  for (let y = 4; y < a.height - 4; ++y)
    for (let x = 4; x < a.width - 4; ++x)
      if (a.levels[y * a.width + x] !== b.levels[y * a.width + x] &&
          Math.abs(x - middleX) > 3 && Math.abs(y - middleY) > 3) ++far;
  return far;
}
