// The shell's benchmark, in one run of the real application under Xvfb (through WebKitWebDriver):
// - start-up to first paint: from the start of the application's process to the page's first
//   contentful paint (target: under 1.5 s);
// - peak memory (VmHWM) of the application and its web processes;
// - `plugin:fs|read_file` of a 25 MB file through the bridge, against a plain read of the same
//   file (target: at most 3 times the plain read).
//
//   VELLOMAR_APP=build/src/app/vellomar xvfb-run -a dbus-run-session -- node bench/shell/shell_bench.mjs

import { randomBytes } from "node:crypto";
import { openSync, readSync, fstatSync, closeSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { descendants, launch, processName } from "../../tests/support/webdriver.mjs";

const launches = Number(process.env.BENCH_LAUNCHES ?? 3);
const reads = Number(process.env.BENCH_READS ?? 20);
const fileSize = 25_000_000;

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// When a process started, in milliseconds since the epoch (clock-tick resolution, 10 ms).
function processStartEpoch(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  const startTicks = Number(fields[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  const bootEpoch = Date.now() - uptime * 1000;
  return bootEpoch + (startTicks / 100) * 1000;
}

function peakMemory(pid) {
  const pids = [pid, ...descendants(pid)];
  const rows = [];
  for (const p of pids) {
    try {
      const status = readFileSync(`/proc/${p}/status`, "utf8");
      const hwm = Number(/VmHWM:\s+(\d+) kB/.exec(status)?.[1] ?? 0);
      rows.push({ pid: p, name: processName(p), peakKiB: hwm });
    } catch {
      // Gone meanwhile.
    }
  }
  return rows;
}

async function firstPaint(session) {
  return session.executeAsync(`
    const done = arguments[0];
    new PerformanceObserver((list) => {
      const paint = list.getEntries().find((e) => e.name === "first-contentful-paint");
      if (paint) done(performance.timeOrigin + paint.startTime);
    }).observe({ type: "paint", buffered: true });
  `);
}

// A plain read: open, size, one buffer, read to the end.
function plainRead(path) {
  const started = process.hrtime.bigint();
  const fd = openSync(path, "r");
  const size = fstatSync(fd).size;
  const buffer = Buffer.allocUnsafe(size);
  let got = 0;
  while (got < size) {
    const n = readSync(fd, buffer, got, size - got, got);
    if (n === 0) break;
    got += n;
  }
  closeSync(fd);
  if (got !== size) throw new Error("short read");
  return Number(process.hrtime.bigint() - started) / 1e6;
}

const results = { startupMs: [], toNavigationMs: [], memoryAfterStart: null, memory: null, readFile: null };

for (let i = 0; i < launches; i++) {
  const session = await launch();
  try {
    const pid = session.appPid();
    const started = processStartEpoch(pid);
    await session.waitForPage(30000);
    const paint = await firstPaint(session);
    const navigation = await session.execute("return performance.timeOrigin;");
    results.startupMs.push(Math.round(paint - started));
    results.toNavigationMs.push(Math.round(navigation - started));

    if (i === launches - 1) {
      const atStart = peakMemory(pid);
      results.memoryAfterStart = { processes: atStart, totalPeakMiB: Number((atStart.reduce((s, r) => s + r.peakKiB, 0) / 1024).toFixed(1)) };
      const path = join(session.home, "original.jpg");
      writeFileSync(path, randomBytes(fileSize));
      const plain = [];
      for (let r = 0; r < reads + 2; r++) plain.push(plainRead(path));
      const bridge = await session.executeAsync(
        `const [path, count, done] = arguments;
         const bridge = window.webkit.messageHandlers.vellomar;
         (async () => {
           const times = [];
           for (let r = 0; r < count + 2; r++) {
             const t0 = performance.now();
             const bytes = await bridge.postMessage({ cmd: "plugin:fs|read_file", args: { path } });
             times.push(performance.now() - t0);
             if (bytes.byteLength !== ${fileSize}) throw new Error("wrong size " + bytes.byteLength);
           }
           return times;
         })().then(done, (e) => done({ error: String(e) }));`,
        path,
        reads,
      );
      if (!Array.isArray(bridge)) throw new Error(JSON.stringify(bridge));
      // The first two of each are warm-up (page cache, allocator).
      // This machine's first touches of fresh memory are slow and uneven, so both the median and the
      // best run are reported.
      const plainMs = median(plain.slice(2));
      const bridgeMs = median(bridge.slice(2));
      const plainBest = Math.min(...plain.slice(2));
      const bridgeBest = Math.min(...bridge.slice(2));
      results.readFile = {
        bytes: fileSize,
        plainReadMs: Number(plainMs.toFixed(2)),
        bridgeReadMs: Number(bridgeMs.toFixed(2)),
        ratio: Number((bridgeMs / plainMs).toFixed(2)),
        plainBestMs: Number(plainBest.toFixed(2)),
        bridgeBestMs: Number(bridgeBest.toFixed(2)),
        bestRatio: Number((bridgeBest / plainBest).toFixed(2)),
        plainRuns: plain.slice(2).map((t) => Number(t.toFixed(2))),
        bridgeRuns: bridge.slice(2).map((t) => Number(t.toFixed(2))),
      };
      const rows = peakMemory(pid);
      results.memory = { processes: rows, totalPeakMiB: Number((rows.reduce((s, r) => s + r.peakKiB, 0) / 1024).toFixed(1)) };
    }
  } finally {
    await session.close();
  }
}

const startup = median(results.startupMs);
console.log(`start-up to first paint: ${startup} ms (median of ${results.startupMs.join(", ")} ms; target < 1500 ms)`);
console.log(`  of which process start to the page's navigation: ${median(results.toNavigationMs)} ms`);
for (const [label, memory] of [["after start-up", results.memoryAfterStart], ["after the reads", results.memory]]) {
  console.log(`peak memory ${label}: ${memory.totalPeakMiB} MiB in total`);
  for (const row of memory.processes) console.log(`  ${row.name}: ${(row.peakKiB / 1024).toFixed(1)} MiB`);
}
const r = results.readFile;
console.log(`plugin:fs|read_file of ${r.bytes} bytes: median ${r.bridgeReadMs} ms through the bridge, ${r.plainReadMs} ms plain read, ratio ${r.ratio} (target <= 3)`);
console.log(`  best runs: ${r.bridgeBestMs} ms through the bridge, ${r.plainBestMs} ms plain read, ratio ${r.bestRatio}`);
console.log(JSON.stringify({ startupMedianMs: startup, ...results }));
