// SPDX-License-Identifier: MIT
'use strict';
// The package as an application calls it, natively and under Wine with
// Node's Windows builds: node --test node/test/machine_id.test.js, with
//   MACHINE_ID_NODE_PACKAGE     the package's folder (index.js, prebuilds/)
//   MACHINE_ID_NODE_KEY         the helper's key: first mask,multiplier,second mask,addend
//   MACHINE_ID_NODE_HELPER      a helper of that key, by its absolute path
//   MACHINE_ID_NODE_MACHINE_ID  machine-id of the same key, which the answers must match
//   MACHINE_ID_NODE_PROBE       the tests' probe, which never ends when named hang
//   MACHINE_ID_NODE_SCRATCH     a folder for the test's copies, emptied first
//   MACHINE_ID_NODE_OTHER       optional: "key|helper of that key|helper of the tree's key",
//                               the keyed fakes that answer their own key alone
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const packageDir = process.env.MACHINE_ID_NODE_PACKAGE;
const helper = process.env.MACHINE_ID_NODE_HELPER;
const machineIdCommand = process.env.MACHINE_ID_NODE_MACHINE_ID;
const probe = process.env.MACHINE_ID_NODE_PROBE;
const { machineId, machineIdSync } = require(packageDir);

function keyOf(text) {
  const [firstMask, multiplier, secondMask, addend] = text.split(',').map(Number);
  return { firstMask, multiplier, secondMask, addend };
}
const key = keyOf(process.env.MACHINE_ID_NODE_KEY);
const exe = process.platform === 'win32' ? '.exe' : '';
const appId = 'com.example.notes';

// The line machine-id prints for these arguments.
function machineIdSays(...args) {
  return execFileSync(machineIdCommand, [...args, helper], { encoding: 'utf8' }).replace(/\r?\n$/, '');
}

// A new folder in the test's scratch folder, which the next run empties:
// Windows keeps a loaded add-on's file until the process has ended.
const scratchRoot = process.env.MACHINE_ID_NODE_SCRATCH;
fs.rmSync(scratchRoot, { recursive: true, force: true });
fs.mkdirSync(scratchRoot, { recursive: true });
function scratch() {
  return fs.mkdtempSync(path.join(scratchRoot, 'copy-'));
}

// A copy of the package under root/name, with files put beside its add-on.
function packageCopy(root, name, besideAddon) {
  const to = path.join(root, name);
  fs.cpSync(packageDir, to, { recursive: true });
  const [prebuild] = fs.readdirSync(path.join(to, 'prebuilds'));
  for (const [file, from] of Object.entries(besideAddon)) {
    fs.copyFileSync(from, path.join(to, 'prebuilds', prebuild, file));
  }
  return to;
}

// Rejects or throws with an Error whose code names this status.
function statusError(code) {
  return (error) => error instanceof Error && error.code === code && typeof error.status === 'number';
}

const raw = machineIdSays();
const derived = machineIdSays('--app', appId);

test('the raw identifier is the one machine-id reads', async () => {
  assert.notEqual(raw, '');
  assert.equal(await machineId({ key, helper }), raw);
  assert.equal(machineIdSync({ key, helper }), raw);
});

test('the derived identifier, of a string or of its bytes, is the one machine-id derives', async () => {
  assert.match(derived, /^[0-9a-f]{64}$/);
  assert.equal(await machineId({ key, helper, app: appId }), derived);
  assert.equal(machineIdSync({ key, helper, app: new TextEncoder().encode(appId) }), derived);
  const inside = Buffer.from(`..${appId}..`).subarray(2, 2 + appId.length);
  assert.equal(await machineId({ key, helper, app: inside }), derived);
});

test('a bare name is the helper beside the add-on', async () => {
  const copy = packageCopy(scratch(), 'machine-id-query', { [`helper${exe}`]: helper });
  const beside = require(copy);
  assert.equal(await beside.machineId({ key, helper: `helper${exe}` }), raw);
  await assert.rejects(beside.machineId({ key, helper: `missing${exe}` }),
                       statusError('machine_id_not_started'));
});

test('a helper beside a copy in a folder others can write is refused',
     { skip: process.platform === 'win32' && 'Windows checks only that the file is there' }, async () => {
  const copy = packageCopy(scratch(), 'machine-id-query', { helper });
  const [prebuild] = fs.readdirSync(path.join(copy, 'prebuilds'));
  fs.chmodSync(path.join(copy, 'prebuilds', prebuild), 0o777);
  const beside = require(copy);
  await assert.rejects(beside.machineId({ key, helper: 'helper' }), statusError('machine_id_untrusted'));
});

test('inside app.asar the add-on and the helpers are the unpacked ones', async () => {
  const root = scratch();
  // Electron's archive and its unpacked twin, as plain folders: the
  // JavaScript in the archive, the add-on and the helper in the twin.
  const archived = packageCopy(root, 'app.asar', {});
  fs.rmSync(path.join(archived, 'prebuilds'), { recursive: true });
  packageCopy(root, 'app.asar.unpacked', { [`helper${exe}`]: helper });
  const inArchive = require(archived);
  assert.equal(await inArchive.machineId({ key, helper: `helper${exe}` }), raw);
  const [prebuild] = fs.readdirSync(path.join(root, 'app.asar.unpacked', 'prebuilds'));
  const archivedHelper = path.join(archived, 'prebuilds', prebuild, `helper${exe}`);
  assert.equal(inArchive.machineIdSync({ key, helper: archivedHelper }), raw);
});

test('a helper missing', async () => {
  const missing = path.join(scratch(), `missing${exe}`);
  await assert.rejects(machineId({ key, helper: missing }), statusError('machine_id_not_started'));
  assert.throws(() => machineIdSync({ key, helper: missing }),
                statusError('machine_id_not_started'));
});

test('a key the library refuses, and another key than the helper', async () => {
  for (const refused of [{ ...key, multiplier: 0 }, { ...key, firstMask: 0x80000000 }]) {
    await assert.rejects(machineId({ key: refused, helper }), statusError('machine_id_bad_key'));
    assert.throws(() => machineIdSync({ key: refused, helper }), statusError('machine_id_bad_key'));
  }
  const other = { ...key, addend: key.addend === 1 ? 2 : 1 };
  await assert.rejects(machineId({ key: other, helper }), statusError('machine_id_refused'));
});

test('options of the wrong type', () => {
  const cases = [
    undefined, { helper }, { key: { ...key, addend: -1 }, helper }, { key: { ...key, addend: 1.5 }, helper },
    { key, helper: '' }, { key, helper: `a\0b` }, { key, helper, app: 5 }, { key, helper, timeoutMs: 0 },
  ];
  for (const options of cases) {
    assert.throws(() => machineIdSync(options), { name: 'TypeError', code: 'ERR_INVALID_ARG_VALUE' });
  }
  return assert.rejects(machineId({ key, helper, timeoutMs: 'soon' }), { name: 'TypeError' });
});

test('two keys in one process', { skip: !process.env.MACHINE_ID_NODE_OTHER && 'no helper of another key in this tree' },
     async () => {
  const [otherKeyText, otherHelper, treeHelper] = process.env.MACHINE_ID_NODE_OTHER.split('|');
  const otherKey = keyOf(otherKeyText);
  const answers = await Promise.all([
    machineId({ key, helper: treeHelper }), machineId({ key: otherKey, helper: otherHelper }),
  ]);
  assert.deepEqual(answers, ['identifier of tree', 'identifier of other']);
  assert.equal(machineIdSync({ key, helper: treeHelper }), 'identifier of tree');
  assert.throws(() => machineIdSync({ key: otherKey, helper: treeHelper }), statusError('machine_id_refused'));
  await assert.rejects(machineId({ key, helper: otherHelper }), statusError('machine_id_refused'));
});

const hang = probe && path.join(scratch(), `hang${exe}`);
if (hang) fs.copyFileSync(probe, hang);

test('a helper that does not end within the timeout', async () => {
  await assert.rejects(machineId({ key, helper: hang, timeoutMs: 300 }), statusError('machine_id_timed_out'));
  assert.throws(() => machineIdSync({ key, helper: hang, timeoutMs: 300 }), statusError('machine_id_timed_out'));
});

test('calls waiting on their helpers hold none of the thread pool', async (t) => {
  // More calls than libuv's pool has threads, each to a helper that hangs:
  // a file read made meanwhile ends while every one of them still waits.
  const poolSize = Number(process.env.UV_THREADPOOL_SIZE || 4);
  let settled = 0;
  const calls = Array.from({ length: poolSize + 2 }, () =>
    assert.rejects(machineId({ key, helper: hang, timeoutMs: 3000 }), statusError('machine_id_timed_out'))
      .finally(() => { settled++; }));
  const start = process.hrtime.bigint();
  await fs.promises.readFile(__filename);
  const readMs = Number(process.hrtime.bigint() - start) / 1e6;
  assert.equal(settled, 0, 'the read ended only after a call had');
  t.diagnostic(`file read: ${readMs.toFixed(1)} ms with ${calls.length} calls of 3000 ms waiting`);
  await Promise.all(calls);
});

// Runs source in a worker, with workerData; resolves to what it posts.
function inWorker(source, workerData) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(source, { eval: true, workerData });
    worker.once('message', resolve);
    worker.once('error', reject);
  });
}

test('worker threads', async () => {
  const source = `
    const { parentPort, workerData: { packageDir, key, helper, appId } } = require('node:worker_threads');
    const { machineId, machineIdSync } = require(packageDir);
    machineId({ key, helper }).then((raw) =>
      parentPort.postMessage([raw, machineIdSync({ key, helper, app: appId })]));`;
  const answers = await Promise.all([1, 2, 3].map(() => inWorker(source, { packageDir, key, helper, appId })));
  for (const answer of answers) assert.deepEqual(answer, [raw, derived]);
});

test('a worker ended while its call waits', async () => {
  // Its environment goes while the call's thread still runs: the process
  // goes on, and the calls after it too.
  const source = `
    const { parentPort, workerData: { packageDir, key, hang } } = require('node:worker_threads');
    require(packageDir).machineId({ key, helper: hang, timeoutMs: 500 });
    setTimeout(() => parentPort.postMessage('waiting'), 100);`;
  const worker = new Worker(source, { eval: true, workerData: { packageDir, key, hang } });
  await new Promise((resolve) => worker.once('message', resolve));
  await worker.terminate();
  // Past the call's timeout its thread has ended the call, whether the
  // worker's ending waited for it or not.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await machineId({ key, helper }), raw);
});
