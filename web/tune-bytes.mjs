// A tune's bytes and the editor's text, both ways, as the player reads a
// file: for the page and for its worker (warblet-worker.mjs).

// The editor's text as the tune's bytes: UTF-8, with the byte-order mark
// when it holds anything but ASCII, so that the player reads it as UTF-8
// (without a mark it reads single-byte text).
export function bytesOfText(text) {
  const encoded = new TextEncoder().encode(text);
  if (encoded.length === text.length) return encoded;  // ASCII alone
  const marked = new Uint8Array(encoded.length + 3);
  marked.set([0xef, 0xbb, 0xbf]);
  marked.set(encoded, 3);
  return marked;
}

// The bytes as the player decodes them, for the editor: by the byte-order
// mark UTF-16 LE or UTF-8, otherwise single-byte Windows-1252.
export function textOfBytes(bytes) {
  const starts = (...mark) => mark.every((b, i) => bytes[i] === b);
  if (starts(0xff, 0xfe)) return new TextDecoder('utf-16le').decode(bytes.subarray(2));
  if (starts(0xef, 0xbb, 0xbf)) return new TextDecoder('utf-8').decode(bytes.subarray(3));
  let skip = 0;
  if (starts(0xfe, 0xff)) skip = 2;
  else if (starts(0x00, 0x00, 0xfe, 0xff)) skip = 4;
  return new TextDecoder('windows-1252').decode(bytes.subarray(skip));
}
