// A shot of pixmar.html after a real conversion in headless Chromium, for the
// README: the photo converted with "/c /a", the page, its GROB and the link.
//   node screenshot.js PIXMAR_HTML PICTURE OUTPUT_PNG
'use strict';
const path = require('path');
const puppeteer = require('puppeteer-core');

(async () => {
  const [html, picture, output] = process.argv.slice(2).map((p) => path.resolve(p));
  const browser = await puppeteer.launch({
    executablePath: process.env.PIXMAR_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage', '--no-first-run', '--lang=fr-FR'],
  });
  try {
    const page = await browser.newPage();
    page.setDefaultTimeout(20000);
    await page.setViewport({ width: 1240, height: 820 });
    await page.goto('file://' + html, { waitUntil: 'load' });
    await (await page.$('#picture')).uploadFile(picture);
    await page.click('#convert');
    await page.waitForFunction(() => Number(document.body.dataset.runs || 0) > 0);
    const code = await page.evaluate(() => document.body.dataset.exitCode);
    if (code !== '0') throw new Error('the conversion ended with ' + code);
    const height = await page.evaluate(() => Math.ceil(document.getElementById('run').getBoundingClientRect().bottom) + 16);
    await page.screenshot({ path: output, clip: { x: 0, y: 0, width: 1240, height } });
  } finally {
    await browser.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
