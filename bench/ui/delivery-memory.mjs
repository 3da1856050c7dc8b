// Benchmark of one delivery run of large originals, in the real window under Xvfb (through
// WebKitWebDriver), against the loopback fake shop: 20 originals of 10 MB each (COUNT and SIZE_MB
// change that), written straight into a gallery's originals folder. It prints the run's length and
// throughput, and the web process's resident memory (VmRSS, and its anonymous part) before the
// run, at its peak, when the run ends and a few seconds later (target: back within 100 MB of the
// start once the run ends), with how long after the end it is back within 100 MB of the start.
// Every upload's bytes are checked against its original.
//
//   cmake -S . -B build-bench -G Ninja && cmake --build build-bench --target vellomar
//   VELLOMAR_APP=build-bench/src/app/vellomar xvfb-run -a tests/support/with_keyring.sh node bench/ui/delivery-memory.mjs
//
// The run starts at the page's next minute tick, so the benchmark takes one to two minutes.

import { createHash, randomBytes } from "node:crypto";
import { writeFileSync } from "node:fs";
import { join } from "node:path";

import { waitFor } from "../../ui/e2e/support/webdriver.mjs";
import { createGallery, launchStudio, requireKeyring, syncLog } from "../../ui/e2e/support/app.mjs";
import { startFakeServer } from "../../ui/e2e/support/fake-server.mjs";
import { memory, webProcess } from "../../ui/e2e/support/measure.mjs";

const count = Number(process.env.COUNT ?? 20);
const sizeMb = Number(process.env.SIZE_MB ?? 10);
const MiB = 1024 * 1024;
const sha256 = (data) => createHash("sha256").update(data).digest("hex");

const mb = (value) => `${value.toFixed(0)} MB`;

// The shop hashes each upload and keeps only the hash, so its own memory stays flat.
let listing = [];
const received = new Map();
const shop = await startFakeServer((request) => {
  if (request.path === "/api/Delivery/pending") return { status: 200, json: listing };
  if (request.method === "POST") {
    const part = request.parts?.[0];
    received.set(request.path, part?.data ? sha256(part.data) : null);
    if (part) part.data = null;
    if (received.size >= count) listing = [];
    return { status: 200, text: "" };
  }
  return { status: 200, json: [] };
});
requireKeyring();
const studio = await launchStudio({
  settings: { apiKey: "bench-key", serverEndpoint: shop.url },
});
try {
  const { session } = studio;
  const { galleryId } = await createGallery(session, {
    name: "Bench",
    isPublic: false,
    defaultPicturePrice: null,
  });
  const expected = new Map();
  for (let n = 0; n < count; n += 1) {
    const name = `original-${String(n).padStart(2, "0")}.jpg`;
    const bytes = randomBytes(sizeMb * MiB);
    writeFileSync(join(studio.root, galleryId, "originals", name), bytes);
    expected.set(`/api/Delivery/${1000 + n}/items/${n + 1}`, sha256(bytes));
    listing.push({
      orderId: 1000 + n,
      orderItemId: n + 1,
      galleryId,
      pictureFilename: name,
    });
  }
  const requests = listing;
  listing = [];

  const web = webProcess(session);
  if (!web) throw new Error("no web process found");
  // Let the page settle after its start before taking the baseline.
  await waitFor(() => shop.requests.some((r) => r.path === "/api/Delivery/pending"), 20000, "the first run");
  await new Promise((done) => setTimeout(done, 3000));
  const start = memory(web);

  // From now on the listing names the originals; the next minute tick starts the run.
  listing = requests;
  let peak = start;
  let sampling = true;
  const sampler = (async () => {
    while (sampling) {
      const now = memory(web);
      if (now.rss > peak.rss) peak = now;
      await new Promise((done) => setTimeout(done, 50));
    }
  })();
  await waitFor(() => received.size > 0, 90000, "the run to start");
  const began = Date.now();
  await waitFor(
    async () => {
      return (
        (await syncLog(session)).filter((entry) => entry.message.includes(" delivered for order ")).length >= count
      );
    },
    600000,
    "the run to end",
  );
  const ended = Date.now();
  const seconds = (ended - began) / 1000;
  const end = memory(web);
  sampling = false;
  await sampler;
  // The engine hands freed memory back to the system a moment after it is freed: follow it.
  let backAfter = null;
  while (Date.now() - ended < 5000) {
    if (backAfter === null && memory(web).rss - start.rss < 100) backAfter = Date.now() - ended;
    await new Promise((done) => setTimeout(done, 20));
  }
  const settled = memory(web);

  const wrong = [...expected].filter(([path, hash]) => received.get(path) !== hash).length;
  console.log(`delivery of ${count} originals of ${sizeMb} MB through the loopback fake shop`);
  console.log(
    `  run: ${seconds.toFixed(1)} s, ${((count * sizeMb) / seconds).toFixed(0)} MB/s; uploads with wrong bytes: ${wrong}`,
  );
  console.log(
    `  web process VmRSS: start ${mb(start.rss)}, peak ${mb(peak.rss)}, end ${mb(end.rss)}, 5 s later ${mb(settled.rss)}`,
  );
  console.log(
    `  web process RssAnon: start ${mb(start.anon)}, peak ${mb(peak.anon)}, end ${mb(end.anon)}, 5 s later ${mb(settled.anon)}`,
  );
  console.log(
    `  at the run's end: ${mb(end.rss - start.rss)} above the start; within 100 MB of it ${
      backAfter === null ? "not within 5 s" : `${backAfter} ms after the end`
    }; 5 s later ${mb(settled.rss - start.rss)} (target < 100 MB)`,
  );
} finally {
  await studio.close();
  await shop.close();
}
