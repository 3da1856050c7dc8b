// Benchmark of the synchronisation page holding a full history (300 entries), in the real window
// under Xvfb (through WebKitWebDriver). The history is stored in the page's local storage before a
// fresh page start; then the page's route is opened from the dashboard through the sidebar link,
// timed from the click to the frame painted after every row is in the page (target: < 100 ms).
//
//   cmake -S . -B build-bench -G Ninja && cmake --build build-bench --target vellomar
//   VELLOMAR_APP=build-bench/src/app/vellomar xvfb-run -a dbus-run-session -- node bench/ui/sync-page.mjs
//
// BENCH_RUNS (default 10) sets how many times the route is opened.

import { launchStudio } from "../../ui/e2e/support/app.mjs";
import { median } from "../../ui/e2e/support/measure.mjs";

const runs = Number(process.env.BENCH_RUNS ?? 10);
const ENTRIES = 300;

// A history as a busy day leaves it: mostly Info lines, some problems, long messages.
function history() {
  const levels = ["Info", "Info", "Info", "Error", "Info", "Warning"];
  const kinds = ["original", "picture", "gallery", "original", "picture", "connection"];
  return Array.from({ length: ENTRIES }, (_, n) => {
    const id = ENTRIES - n;
    const level = levels[n % levels.length];
    const kind = kinds[n % kinds.length];
    const entry = {
      id,
      at: new Date(Date.UTC(2025, 5, 14, 9, 0, 0) - n * 61_000).toISOString(),
      level,
      kind,
      message:
        level === "Error"
          ? `Original DSC_${String(id).padStart(4, "0")}.jpg of order ${20250000 + id} not delivered: cannot read the file`
          : `Thumbnail DSC_${String(id).padStart(4, "0")}.jpg sent (${id}/${ENTRIES})`,
    };
    return kind === "connection" ? entry : { ...entry, galleryId: "Ab3dEf6hIj9k" };
  });
}

const OPEN_SYNC = `
  const [rows, done] = arguments;
  const frame = () => new Promise((next) => requestAnimationFrame(() => next()));
  const start = performance.now();
  document.querySelector('nav a[href="/sync"]').click();
  (async () => {
    while (document.querySelectorAll("[data-history] li").length === 0) await frame();
    await frame();
    const first = performance.now() - start;
    const firstRows = document.querySelectorAll("[data-history] li").length;
    while (document.querySelectorAll("[data-history] li").length < rows) await frame();
    const inPage = performance.now() - start;
    await frame();
    done({ first, firstRows, inPage, painted: performance.now() - start, rows: document.querySelectorAll("[data-history] li").length });
  })().catch((error) => done({ error: String(error) }));
`;

const BACK_TO_DASHBOARD = `
  const done = arguments[0];
  document.querySelector('nav a[href="/"]').click();
  const wait = () => (document.querySelector('main [data-screen="dashboard"]') ? done(true) : requestAnimationFrame(wait));
  wait();
`;

const studio = await launchStudio({ settings: {} });
try {
  const { session } = studio;
  await session.setWindowRect({ width: 1200, height: 800 });
  await session.execute(`localStorage.setItem("vellomar.syncLog", arguments[0]);`, JSON.stringify(history()));
  await session.refresh();
  await session.waitForPage();
  const results = [];
  for (let run = 0; run < runs; run += 1) {
    await session.executeAsync(BACK_TO_DASHBOARD);
    const result = await session.executeAsync(OPEN_SYNC, ENTRIES);
    if (result.error) throw new Error(result.error);
    results.push(result);
  }
  const painted = results.map((r) => r.painted);
  console.log(`synchronisation page, ${ENTRIES} history entries, ${runs} openings of the route`);
  const first = results.map((r) => r.first);
  console.log(
    `  first rows painted: median ${median(first).toFixed(1)} ms, best ${Math.min(...first).toFixed(1)} ms (${results[0].firstRows} rows)`,
  );
  console.log(`  all rows in the page: median ${median(results.map((r) => r.inPage)).toFixed(1)} ms`);
  console.log(
    `  all rows painted: median ${median(painted).toFixed(1)} ms, best ${Math.min(...painted).toFixed(1)} ms, worst ${Math.max(...painted).toFixed(1)} ms (target < 100 ms)`,
  );
  console.log(`  rows drawn: ${results[0].rows}`);
} finally {
  await studio.close();
}
