// Small pictures for the browser tests, written from the formats' own
// descriptions: BMP (24 bits, bottom-up), PNG (any colour type, 8 bits),
// netpbm (P5, P6). Each picture is a function (x, y) -> [r, g, b, a].
'use strict';
const zlib = require('zlib');

function bmp24(width, height, colourAt) {
  const rowBytes = (width * 3 + 3) & ~3;
  const size = 54 + rowBytes * height;
  const b = Buffer.alloc(size);
  b.write('BM', 0, 'latin1');
  b.writeUInt32LE(size, 2);
  b.writeUInt32LE(54, 10);
  b.writeUInt32LE(40, 14);
  b.writeInt32LE(width, 18);
  b.writeInt32LE(height, 22);
  b.writeUInt16LE(1, 26);
  b.writeUInt16LE(24, 28);
  b.writeUInt32LE(rowBytes * height, 34);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const [r, g, bl] = colourAt(x, height - 1 - y);
      const at = 54 + y * rowBytes + 3 * x;
      b[at] = bl; b[at + 1] = g; b[at + 2] = r;
    }
  return b;
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const v of bytes) c = crcTable[(c ^ v) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
// colourType 0 grey, 2 RGB, 6 RGBA; 8 bits per sample.
function png(width, height, colourType, colourAt) {
  const channels = { 0: 1, 2: 3, 6: 4 }[colourType];
  const raw = Buffer.alloc((width * channels + 1) * height);
  let at = 0;
  for (let y = 0; y < height; ++y) {
    raw[at++] = 0;
    for (let x = 0; x < width; ++x) {
      const c = colourAt(x, y);
      const samples = channels === 1 ? [c[0]] : c.slice(0, channels);
      for (const s of samples) raw[at++] = s;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = colourType;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
    chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// P5 (grey) or P6 (colour), 8 bits.
function netpbm(width, height, colour, colourAt) {
  const channels = colour ? 3 : 1;
  const body = Buffer.alloc(width * height * channels);
  let at = 0;
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) {
      const c = colourAt(x, y);
      for (let i = 0; i < channels; ++i) body[at++] = c[i];
    }
  return Buffer.concat([Buffer.from(`${colour ? 'P6' : 'P5'}\n${width} ${height}\n255\n`, 'latin1'), body]);
}

// Smooth tones and hard edges, so that every level and the dither show.
function gradient(width, height) {
  return (x, y) => {
    const r = Math.round((255 * x) / (width - 1));
    const g = Math.round((255 * y) / (height - 1));
    const b = (x >> 3) % 2 === (y >> 3) % 2 ? 200 : 40;
    return [r, g, b, 255];
  };
}
// The same with a transparent frame and a band of half-transparent pixels.
function withTransparency(width, height) {
  const inner = gradient(width, height);
  return (x, y) => {
    const c = inner(x, y);
    if (x < 6 || y < 6 || x >= width - 6 || y >= height - 6) return [c[0], c[1], c[2], 0];
    if (y < height / 3) return [c[0], c[1], c[2], Math.round((255 * x) / (width - 1))];
    return c;
  };
}
// Four flat quadrants: black, white, red and mid grey (lumas 0, 255, 76, 128).
function quadrants(width, height) {
  const colours = [[0, 0, 0, 255], [255, 255, 255, 255], [255, 0, 0, 255], [128, 128, 128, 255]];
  return (x, y) => colours[(x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2)];
}

module.exports = { bmp24, png, netpbm, gradient, withTransparency, quadrants };
