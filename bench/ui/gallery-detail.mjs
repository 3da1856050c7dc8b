// Benchmark of the gallery detail page with a large local gallery, in the real window under Xvfb
// (through WebKitWebDriver). It writes a gallery of COUNT pictures (1,000 by default) straight into
// a throw-away root folder (originals and 800 x 600 thumbnails of varied content, as the import
// would leave them), opens its route from another screen and prints:
// - the time from opening the route to the first screen of thumbnails painted (target: < 1 s);
// - whether every tile showed its picture while the page was scrolled to the end, a screen at a
//   time, waiting at each step until the visible tiles had their pictures;
// - the web process's peak resident memory, VmHWM from /proc (target: < 1 GB), and the others'.
//
//   cmake -S . -B build-bench -G Ninja && cmake --build build-bench --target vellomar
//   VELLOMAR_APP=build-bench/src/app/vellomar xvfb-run -a dbus-run-session -- node bench/ui/gallery-detail.mjs [COUNT]
//
// BENCH_RUNS (default 3) sets how many times the route is opened for the first-screen time.

import { execFileSync } from "node:child_process";
import { linkSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { descendants, processName } from "../../ui/e2e/support/webdriver.mjs";
import { createGallery, launchStudio, openRoute } from "../../ui/e2e/support/app.mjs";
import { median, memory } from "../../ui/e2e/support/measure.mjs";

const count = Number(process.argv[2] ?? 1000);
const runs = Number(process.env.BENCH_RUNS ?? 3);
const VARIANTS = 24;

/**
 * Thumbnails with the detail of photographs (plasma fractals at the import's JPEG quality), so that
 * their sizes and decoding costs are those of real ones; the gallery's files are hard links to them.
 */
function makeVariants(folder) {
  const paths = [];
  for (let i = 0; i < VARIANTS; i++) {
    const path = join(folder, `variant-${i}.jpg`);
    execFileSync("convert", ["-seed", String(i + 1), "-size", "800x600", "plasma:fractal", "-quality", "75", path]);
    paths.push(path);
  }
  return paths;
}

function writeGallery(root, galleryId, variants) {
  const dir = join(root, galleryId);
  for (let n = 0; n < count; n++) {
    const name = `IMG_${String(n + 1).padStart(4, "0")}.jpg`;
    const variant = variants[n % variants.length];
    linkSync(variant, join(dir, "originals", name));
    linkSync(variant, join(dir, "thumbnails", name));
  }
}

function memories(appPid) {
  const rows = [];
  for (const pid of [appPid, ...descendants(appPid)]) {
    try {
      const { peak, rss } = memory(pid);
      rows.push({ pid, name: processName(pid), peakMiB: peak, nowMiB: rss });
    } catch {
      // Gone meanwhile.
    }
  }
  return rows;
}

/**
 * Opens the route as a click on a link does (history entry, then the router's update), and answers
 * the milliseconds until a frame was painted in which every tile in view showed its picture.
 */
const OPEN_AND_TIME = `
  const [path, done] = arguments;
  // Every picture that any tile showed, counted from the start.
  window.__shownPictures = new Set();
  document.addEventListener("load", (event) => {
    const img = event.target;
    const tile = img instanceof HTMLImageElement && img.naturalWidth > 0 ? img.closest("[data-picture]") : null;
    if (tile) window.__shownPictures.add(tile.dataset.picture);
  }, true);
  const main = document.querySelector("main");
  const inView = () => {
    const area = main.getBoundingClientRect();
    return Array.from(document.querySelectorAll("[data-picture]")).filter((tile) => {
      const box = tile.getBoundingClientRect();
      return box.bottom > area.top && box.top < area.bottom;
    });
  };
  const shown = (tile) => {
    const img = tile.querySelector("img");
    return !!img && img.complete && img.naturalWidth > 0;
  };
  const started = performance.now();
  history.pushState({}, "", path);
  dispatchEvent(new PopStateEvent("popstate"));
  const check = () => {
    const tiles = inView();
    if (tiles.length > 0 && tiles.every(shown)) {
      // The frame after this one is painted with them.
      requestAnimationFrame(() => done({ ms: performance.now() - started, tiles: tiles.length }));
    } else if (performance.now() - started > 20000) {
      done({ error: "the first screen did not show within 20 s", tiles: tiles.length });
    } else {
      requestAnimationFrame(check);
    }
  };
  requestAnimationFrame(check);
`;

/** Scrolls the main area one screen down and waits until the tiles in view show their pictures. */
const SCROLL_STEP = `
  const done = arguments[0];
  const main = document.querySelector("main");
  const before = main.scrollTop;
  main.scrollTop = before + main.clientHeight;
  const atEnd = main.scrollTop + main.clientHeight >= main.scrollHeight - 1;
  const started = performance.now();
  const check = () => {
    const area = main.getBoundingClientRect();
    const tiles = Array.from(document.querySelectorAll("[data-picture]")).filter((tile) => {
      const box = tile.getBoundingClientRect();
      return box.bottom > area.top && box.top < area.bottom;
    });
    const missing = tiles.filter((tile) => {
      const img = tile.querySelector("img");
      return !img || !img.complete || img.naturalWidth === 0;
    });
    if (missing.length === 0) done({ atEnd, ms: performance.now() - started, moved: main.scrollTop !== before });
    else if (performance.now() - started > 10000) done({ atEnd, stuck: missing.map((t) => t.dataset.picture) });
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);
`;

const work = mkdtempSync(join(tmpdir(), "vellomar-bench-detail-"));
const studio = await launchStudio();
const { session } = studio;
try {
  await session.setTimeouts({ script: 60000 });
  const { galleryId } = await createGallery(session, {
    name: "Large wedding",
    defaultPicturePrice: 5,
  });
  mkdirSync(join(work, "variants"));
  writeGallery(studio.root, galleryId, makeVariants(join(work, "variants")));

  const appPid = session.appPid();
  const route = `/galleries/${galleryId}`;
  const firstScreen = [];
  for (let run = 0; run < runs; run++) {
    // Start from another screen, with the gallery not yet selected on the first run.
    await openRoute(session, "/settings");
    const result = await session.executeAsync(OPEN_AND_TIME, route);
    if (result.error) throw new Error(`${result.error} (${result.tiles} tiles in view)`);
    firstScreen.push({ ms: Math.round(result.ms), tiles: result.tiles });
  }

  const steps = [];
  const stuck = [];
  for (;;) {
    const step = await session.executeAsync(SCROLL_STEP);
    if (step.stuck) stuck.push(...step.stuck);
    else steps.push(step.ms);
    if (step.atEnd || !step.moved) break;
  }
  const shownPictures = await session.execute("return window.__shownPictures.size;");
  const tiles = await session.execute('return document.querySelectorAll("[data-picture]").length;');
  const firstTiles = firstScreen.at(-1).tiles;

  const rows = memories(appPid);
  const web = rows.filter((row) => row.name?.startsWith("WebKitWebProces"));
  const webPeak = Math.max(...web.map((row) => row.peakMiB));

  const times = firstScreen.map((r) => r.ms);
  console.log(`pictures: ${count}; tiles on the page: ${tiles}`);
  console.log(
    `first screen of thumbnails painted: median ${median(times)} ms (runs ${times.join(", ")} ms; ` +
      `${firstTiles} tiles in view; target < 1000 ms)`,
  );
  console.log(
    `scrolled to the end in ${steps.length + stuck.length} screens: ${shownPictures} of ${count} tiles showed ` +
      `their picture; median wait per screen ${Math.round(median(steps))} ms` +
      (stuck.length ? `; tiles without picture after 10 s: ${stuck.join(", ")}` : ""),
  );
  console.log(`every tile showed its picture: ${shownPictures === count && stuck.length === 0}`);
  console.log(`web process peak resident memory: ${webPeak.toFixed(1)} MiB (target < 1024 MiB)`);
  for (const row of rows) {
    console.log(`  ${row.name} (${row.pid}): peak ${row.peakMiB.toFixed(1)} MiB, now ${row.nowMiB.toFixed(1)} MiB`);
  }
} finally {
  await studio.close();
  rmSync(work, { recursive: true, force: true });
}
