// SPDX-License-Identifier: MIT
'use strict';
// The package's JavaScript: checks the options' types, finds the add-on
// built for this platform and hands it the call. Every rule of the
// handshake, of the helper's lookup and of its process is the C library's,
// in the add-on.
const path = require('node:path');

// Where the add-on of each platform and processor is, in the package.
const prebuilds = {
  'linux-x64': 'linux-x64',
  'win32-x64': 'win32-x64',
  'win32-ia32': 'win32-ia32',
  'darwin-x64': 'darwin-x64+arm64',
  'darwin-arm64': 'darwin-x64+arm64',
};

// Electron loads a native module left inside app.asar from a copy in a
// temporary folder, beside which no helper is; the unpacked tree beside the
// archive holds the real files. A path translation only: the lookup beside
// the add-on stays the library's.
function unpacked(file) {
  return file.replace(/([\\/]app\.asar)(?=[\\/]|$)/, '$1.unpacked');
}

function loadAddon() {
  const target = `${process.platform}-${process.arch}`;
  const folder = prebuilds[target];
  if (folder === undefined) {
    const error = new Error(`machine-id-query has no add-on for ${target}`);
    error.code = 'ERR_MACHINE_ID_PLATFORM';
    throw error;
  }
  const file = path.join(unpacked(__dirname), 'prebuilds', folder, 'machine_id.node');
  return require(file);
}
let addon;
function theAddon() {
  addon ??= loadAddon();
  return addon;
}

const keyFields = ['firstMask', 'multiplier', 'secondMask', 'addend'];
const defaultTimeoutMs = 10000;

function invalid(what) {
  const error = new TypeError(what);
  error.code = 'ERR_INVALID_ARG_VALUE';
  return error;
}

// The add-on's four arguments from the options, or throws a TypeError.
function callArguments(options) {
  if (options === null || typeof options !== 'object') throw invalid('options must be an object');
  const { key, helper, app, timeoutMs = defaultTimeoutMs } = options;
  if (key === null || typeof key !== 'object') throw invalid('options.key must be an object');
  const constants = {};
  for (const field of keyFields) {
    const value = key[field];
    if (!Number.isInteger(value) || value < 0 || value > 0xffffffff) {
      throw invalid(`options.key.${field} must be an integer from 0 to 4294967295`);
    }
    constants[field] = value;
  }
  if (typeof helper !== 'string' || helper.length === 0 || helper.includes('\0')) {
    throw invalid('options.helper must be a non-empty string without NUL');
  }
  let appBytes;
  if (typeof app === 'string') {
    appBytes = app;
  } else if (app instanceof Uint8Array) {
    appBytes = Buffer.from(app.buffer, app.byteOffset, app.byteLength);
  } else if (app !== undefined) {
    throw invalid('options.app must be a string or a Uint8Array');
  }
  if (!Number.isInteger(timeoutMs) || timeoutMs < 1 || timeoutMs > 0xffffffff) {
    throw invalid('options.timeoutMs must be an integer from 1 to 4294967295');
  }
  return [constants, path.isAbsolute(helper) ? unpacked(helper) : helper, appBytes, timeoutMs];
}

// Resolves to the identifier (with app, the derived one); rejects with an
// Error whose code names the library's status. The call waits on a thread
// of its own, never on one of libuv's pool.
function machineId(options) {
  try {
    return theAddon().query(...callArguments(options));
  } catch (error) {
    return Promise.reject(error);
  }
}

// The same call, waiting on the calling thread.
function machineIdSync(options) {
  return theAddon().querySync(...callArguments(options));
}

module.exports = { machineId, machineIdSync };
