// What the benchmarks measure besides time: the memory of the application's processes, read from
// /proc, and the median of repeated runs.
//
//   const web = webProcess(studio.session);
//   const { rss, peak, anon } = memory(web);             // MiB

import { readFileSync } from "node:fs";

import { descendants, processName } from "./webdriver.mjs";

/** The median of some numbers. */
export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/**
 * A process's resident memory in MiB: now (VmRSS), its anonymous part (RssAnon) and its peak
 * (VmHWM), each 0 where the status lacks it (an ending process's does). Fails once it is gone.
 */
export function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  const mib = (key) => Number(new RegExp(`${key}:\\s+(\\d+) kB`).exec(status)?.[1] ?? 0) / 1024;
  return { rss: mib("VmRSS"), anon: mib("RssAnon"), peak: mib("VmHWM") };
}

/** The web process of a session's application, or null. */
export function webProcess(session) {
  return descendants(session.appPid()).find((pid) => processName(pid)?.startsWith("WebKitWebProces")) ?? null;
}
