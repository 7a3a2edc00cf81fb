// A real (decodable) PNG made on the fly, so icon fetches get an image that image readers accept.
import { deflateSync } from 'node:zlib';

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const typed = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(typed));
  return Buffer.concat([length, typed, crc]);
}

function parseColour(hex) {
  const m = /^#([0-9a-fA-F]{6})$/.exec(hex || '');
  const v = m ? parseInt(m[1], 16) : 0x1b1840;
  return [(v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff];
}

// A size x size RGBA square in the given colour with a white disc in the middle: easy to tell
// apart from a blank image when a test looks at the pixels.
export function iconPng(size, colour) {
  const [r, g, b] = parseColour(colour);
  const rowLength = 1 + size * 4;
  const raw = Buffer.alloc(rowLength * size);
  const centre = (size - 1) / 2;
  const radius = size / 4;
  for (let y = 0; y < size; y++) {
    raw[y * rowLength] = 0; // filter: none
    for (let x = 0; x < size; x++) {
      const o = y * rowLength + 1 + x * 4;
      const inDisc = (x - centre) ** 2 + (y - centre) ** 2 <= radius ** 2;
      raw[o] = inDisc ? 255 : r;
      raw[o + 1] = inDisc ? 255 : g;
      raw[o + 2] = inDisc ? 255 : b;
      raw[o + 3] = 255;
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8; // bit depth
  header[9] = 6; // colour type RGBA
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(raw)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const sizedPngs = new Map();

// A width x height PNG of one bit per pixel, all black: its pixels compress to almost nothing, so
// a small file can state a huge image (20000 x 20000 comes to about 48 KB). Made once per size.
export function sizedPng(width, height) {
  const key = `${width}x${height}`;
  if (!sizedPngs.has(key)) {
    const rowLength = 1 + Math.ceil(width / 8);
    const header = Buffer.alloc(13);
    header.writeUInt32BE(width, 0);
    header.writeUInt32BE(height, 4);
    header[8] = 1; // bit depth
    header[9] = 0; // colour type greyscale
    sizedPngs.set(key, Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', header),
      chunk('IDAT', deflateSync(Buffer.alloc(rowLength * height), { level: 9 })),
      chunk('IEND', Buffer.alloc(0)),
    ]));
  }
  return sizedPngs.get(key);
}
