// The test programs run under node, whose fetch this Emscripten would take
// for a browser's and fail to load the program's .wasm file with: without
// it, the file is read from disk.
delete globalThis.fetch;
// Node 18 has Web Crypto only under a name of its own.
if (!globalThis.crypto) globalThis.crypto = require('crypto').webcrypto;
