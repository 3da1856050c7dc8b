// Benchmark of what a shop's volume costs the page, in the real window under Xvfb (through
// WebKitWebDriver), against the loopback fake shop: a pending listing of 100,000 requests that the
// plain-name rule refuses, against one of 1,000; and a formats list of 100,000 rows opened in
// Settings, against one of 1,000. For each it prints the time from the page's start (or the
// route's opening) to the end of the work, and the peak resident memory (VmRSS, sampled) of the
// web process and of the network process above their level before, as ratios of the large case
// to the small one measured in the same run.
//
//   cmake -S . -B build-bench -G Ninja && cmake --build build-bench --target vellomar
//   VELLOMAR_APP=build-bench/src/app/vellomar xvfb-run -a tests/support/with_keyring.sh node bench/ui/delivery-volume.mjs
//
// LARGE and SMALL change the two sizes.

import { waitFor } from "../../ui/e2e/support/webdriver.mjs";
import { descendants, processName } from "../../ui/e2e/support/webdriver.mjs";
import { launchStudio, openRoute, requireKeyring, startFakeShop, syncLog } from "../../ui/e2e/support/app.mjs";
import { memory, webProcess } from "../../ui/e2e/support/measure.mjs";

const large = Number(process.env.LARGE ?? 100_000);
const small = Number(process.env.SMALL ?? 1_000);

let formats = [];
const shop = await startFakeShop((request) =>
  request.path === "/api/Ingest/formats" ? { status: 200, json: formats } : null,
);
requireKeyring();
const studio = await launchStudio({ settings: { apiKey: "bench-key", serverEndpoint: shop.url } });
const { session } = studio;

function networkProcess() {
  return descendants(session.appPid()).find((pid) => processName(pid)?.startsWith("WebKitNetworkPr")) ?? null;
}

/** Runs `work`, sampling the two processes' memory meanwhile: its time and the peaks above the start (MiB). */
async function measured(work) {
  // The processes are looked up again while sampling: a page start may make a new web process.
  const rss = (pid) => (pid ? memory(pid).rss : 0);
  const start = { web: rss(webProcess(session)), network: rss(networkProcess()) };
  const peak = { ...start };
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      try {
        peak.web = Math.max(peak.web, rss(webProcess(session)));
        peak.network = Math.max(peak.network, rss(networkProcess()));
      } catch {
        // A process between its end and its successor.
      }
      await new Promise((done) => setTimeout(done, 50));
    }
  })();
  const began = performance.now();
  await work();
  const ms = performance.now() - began;
  sampling = false;
  await sampler;
  return { ms, web: peak.web - start.web, network: peak.network - start.network };
}

/** A listing of `count` requests, each refused before any file is touched; timed to the run's last line. */
async function refusedRun(count) {
  const listing = Array.from({ length: count }, (_, n) => ({
    orderId: 5000 + n,
    orderItemId: n + 1,
    galleryId: `../elsewhere-${n}`,
    pictureFilename: `p${n}.jpg`,
  }));
  shop.listing = () => ({ status: 200, json: listing });
  const before = (await syncLog(session))[0]?.id ?? 0;
  const result = await measured(async () => {
    await session.refresh();
    await session.waitForPage();
    // The run's last line counts the requests not written one by one.
    await waitFor(
      async () =>
        (await syncLog(session)).some((entry) => entry.id > before && / more original file\(s\) /.test(entry.message)),
      1_800_000,
      `the end of the run of ${count}`,
    );
  });
  shop.listing = () => ({ status: 200, json: [] });
  return result;
}

/** A formats list of `count` rows opened in Settings; timed to the rows or the refusal shown. */
async function formatsOpened(count) {
  formats = Array.from({ length: count }, (_, n) => ({
    id: n + 1,
    name: `Format ${n}`,
    price: 10,
    isDigital: n === 0,
    sortOrder: n,
  }));
  await openRoute(session, "/");
  const result = await measured(async () => {
    await openRoute(session, "/settings");
    await waitFor(
      () =>
        session.execute(
          `const card = document.querySelector('[data-card="formats"]');
           return !!card && (card.querySelectorAll("li").length === arguments[0] || !!card.querySelector('[role="status"]'));`,
          count,
        ),
      1_800_000,
      `the formats editor with ${count} rows`,
    );
  });
  formats = [];
  return result;
}

const mib = (value) => `${value.toFixed(0)} MiB`;
const ratio = (a, b) => (b > 0 ? (a / b).toFixed(2) : "n/a");
function report(what, big, reference) {
  console.log(`${what}: ${large} vs ${small}`);
  console.log(
    `  time: ${(big.ms / 1000).toFixed(2)} s vs ${(reference.ms / 1000).toFixed(2)} s, ratio ${ratio(big.ms, reference.ms)}`,
  );
  console.log(
    `  web process peak above start: ${mib(big.web)} vs ${mib(reference.web)}, ratio ${ratio(big.web, reference.web)}`,
  );
  console.log(
    `  network process peak above start: ${mib(big.network)} vs ${mib(reference.network)}, ratio ${ratio(big.network, reference.network)}`,
  );
}

try {
  await waitFor(() => shop.requests.some((r) => r.path === "/api/Delivery/pending"), 20000, "the first run");
  const refusedSmall = await refusedRun(small);
  const refusedLarge = await refusedRun(large);
  report("refused requests in one delivery run", refusedLarge, refusedSmall);
  const formatsSmall = await formatsOpened(small);
  const formatsLarge = await formatsOpened(large);
  report("formats list opened in Settings", formatsLarge, formatsSmall);
} finally {
  await studio.close();
  await shop.close();
}
