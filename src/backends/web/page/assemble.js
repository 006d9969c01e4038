// Builds pixmar.html: the page with its style, its script, the two modules'
// scripts and their WebAssembly binaries (in base64) inside it.
//   node assemble.js PAGE_DIR BUILD_DIR OUTPUT
'use strict';
const fs = require('fs');
const path = require('path');
const [pageDir, buildDir, output] = process.argv.slice(2);
const read = (dir, name) => fs.readFileSync(path.join(dir, name));
// A script inside the page must not close its own element.
const inline = (text) => text.toString('utf8').replace(/<\/(script)/gi, '<\\/$1');
let html = read(pageDir, 'pixmar.html').toString('utf8');
const parts = {
  '/*@page.css@*/': read(pageDir, 'page.css').toString('utf8'),
  '//@page.js@': inline(read(pageDir, 'page.js')),
  '//@pixmar.js@': inline(read(buildDir, 'pixmar.js')),
  '//@pixmar-mono.js@': inline(read(buildDir, 'pixmar-mono.js')),
  '@pixmar.wasm@': read(buildDir, 'pixmar.wasm').toString('base64'),
  '@pixmar-mono.wasm@': read(buildDir, 'pixmar-mono.wasm').toString('base64'),
};
for (const [mark, text] of Object.entries(parts)) {
  const at = html.indexOf(mark);
  if (at < 0) throw new Error('pixmar.html lacks ' + mark);
  html = html.slice(0, at) + text + html.slice(at + mark.length);
}
fs.writeFileSync(output, html);
