// SPDX-License-Identifier: MIT
'use strict';
// One call from JavaScript against the same call from C in the same Node.js
// process, in interleaved rounds (the order turned each round): the C call
// timed in C around the library call (the baseline), machineIdSync and the
// awaited machineId timed in JavaScript around the whole call. Prints a
// Markdown section for bench/results/report.md.
//   node bench/node_bench.js PACKAGE BENCH-ADDON KEY HELPER ROUNDS
const { machineId, machineIdSync } = require(process.argv[2]);
const { cCall } = require(process.argv[3]);
const [firstMask, multiplier, secondMask, addend] = process.argv[4].split(',').map(Number);
const key = { firstMask, multiplier, secondMask, addend };
const helper = process.argv[5];
const rounds = Number(process.argv[6]);

function elapsedUs(start) {
  return Number(process.hrtime.bigint() - start) / 1e3;
}
const calls = [
  ['the raw call from C (the baseline)', async () => cCall(firstMask, multiplier, secondMask, addend, helper)],
  ['machineIdSync from JavaScript', async () => {
    const start = process.hrtime.bigint();
    machineIdSync({ key, helper });
    return elapsedUs(start);
  }],
  ['await machineId from JavaScript', async () => {
    const start = process.hrtime.bigint();
    await machineId({ key, helper });
    return elapsedUs(start);
  }],
];

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (sorted.length - 1) * q;
  const low = Math.floor(at);
  return sorted[low] + (sorted[Math.min(low + 1, sorted.length - 1)] - sorted[low]) * (at - low);
}

(async () => {
  const times = calls.map(() => []);
  for (let round = 0; round < rounds + 10; round++) {
    const row = [];
    for (let k = 0; k < calls.length; k++) {
      const i = (round + k) % calls.length;
      row[i] = await calls[i][1]();
    }
    if (round >= 10) row.forEach((t, i) => times[i].push(t));  // the first rounds warm up
  }
  const f = (x, digits = 3) => x.toFixed(digits);
  console.log('## One call from Node.js, against the same call from C in its process');
  console.log();
  console.log(`The package's add-on, Node ${process.version}, \`cpu-fingerprint\`, pinned to one processor,`);
  console.log(`${rounds} interleaved rounds; ratios are the medians and quartiles of the rounds' own.`);
  console.log();
  console.log('| call | median µs | × baseline (median) | × baseline (quartiles) | × baseline (p90) |');
  console.log('|---|---:|---:|---:|---:|');
  calls.forEach(([name], i) => {
    const ratios = times[i].map((t, r) => t / times[0][r]);
    console.log(`| ${name} | ${f(quantile(times[i], 0.5), 0)} | ${f(quantile(ratios, 0.5))} | ` +
                `${f(quantile(ratios, 0.25))}–${f(quantile(ratios, 0.75))} | ${f(quantile(ratios, 0.9))} |`);
  });
  const own = times[2].map((t, r) => t - times[1][r]);
  console.log();
  console.log(`The asynchronous call's own cost (its thread, the way back to the event loop, the Promise),`);
  console.log(`the median of the rounds' differences from machineIdSync: ${f(quantile(own, 0.5), 0)} µs ` +
              `(quartiles ${f(quantile(own, 0.25), 0)}–${f(quantile(own, 0.75), 0)} µs).`);
})();
