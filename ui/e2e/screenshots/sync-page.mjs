// Screenshots of the synchronisation page (empty, with a history, problems only, a narrow
// window) and of the delivery banner (sending, then waiting with failures), in light and dark
// mode, in English and in French. Not part of the test suite.
//
//   VELLOMAR_APP=<binary> xvfb-run -a -s "-screen 0 1280x900x24" ../tests/support/with_keyring.sh \
//     node e2e/screenshots/sync-page.mjs <output folder>

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { waitFor } from "../support/webdriver.mjs";
import {
  createGallery,
  goTo,
  importPictures,
  launchStudio,
  makeJpeg,
  requireKeyring,
  screenshot,
} from "../support/app.mjs";
import { startFakeServer } from "../support/fake-server.mjs";
import { compileLocales, looks, outputFolder } from "../support/looks.mjs";
import { afterPaint } from "../support/page.mjs";

const out = outputFolder("sync-page.mjs");
const locales = compileLocales(["fr_BE"]);
const sources = mkdtempSync(join(tmpdir(), "vellomar-sync-shots-"));
const photo = makeJpeg(join(sources, "DSC_0412.jpg"), 1600, 1200);

// The shop lists `pending`; uploads wait until the script has taken the "sending" picture.
let pending = [];
let release = () => {};
let uploading = false;
const shop = await startFakeServer(async (request) => {
  if (request.path === "/api/Delivery/pending") return { status: 200, json: pending };
  if (request.method === "POST") {
    uploading = true;
    await new Promise((done) => (release = done));
    uploading = false;
    return { status: 200, text: "" };
  }
  return { status: 200, json: [] };
});
requireKeyring();

// Earlier lines of a publication and of a lost connection, older than what the run will add.
const earlier = (galleryId) =>
  [
    ["Info", "connection", "Quorvane is reachable again"],
    ["Warning", "connection", "Quorvane is not reachable: Could not connect to the server."],
    ["Info", "gallery", 'Synchronization of "Mariage Dupont – Château de la Hulpe" complete', galleryId],
    ["Error", "picture", "Thumbnail DSC_0413.jpg failed: 500 The picture could not be stored", galleryId],
    ["Info", "picture", "Thumbnail DSC_0412.jpg sent (1/2)", galleryId],
    ["Info", "gallery", 'Gallery "Mariage Dupont – Château de la Hulpe" published on Quorvane', galleryId],
    ["Info", "gallery", 'Synchronizing "Mariage Dupont – Château de la Hulpe"...', galleryId],
  ].map(([level, kind, message, id], n, all) => ({
    id: all.length - n,
    at: new Date(Date.UTC(2025, 5, 14, 9, 30 - n, 12)).toISOString(),
    level,
    kind,
    message,
    ...(id ? { galleryId: id } : {}),
  }));

const view = (session) =>
  session.execute(`
    const banner = document.querySelector('[data-banner="delivery"]');
    return { banner: banner?.textContent ?? null, running: !!banner?.textContent.match(/Sending|Envoi/),
             rows: document.querySelectorAll("[data-history] li").length };`);

async function shoot(name, env) {
  pending = [];
  const studio = await launchStudio({ settings: { apiKey: "studio-key", serverEndpoint: shop.url }, env });
  try {
    const { session } = studio;
    await session.setWindowRect({ width: 1200, height: 800 });
    await goTo(session, "/sync", "sync");
    await waitFor(
      () =>
        session.execute(
          `return !/^—/.test(document.querySelector('[data-card="last-check"] [data-value]').textContent);`,
        ),
      20000,
      "the first run",
    );
    screenshot(join(out, `${name}-sync-empty.png`));

    const { galleryId } = await createGallery(session, {
      name: "Mariage Dupont – Château de la Hulpe",
      shouldSync: true,
      defaultPicturePrice: 5,
    });
    await importPictures(session, galleryId, [photo]);
    await session.execute(
      `localStorage.setItem("vellomar.syncLog", arguments[0]);`,
      JSON.stringify(earlier(galleryId)),
    );
    pending = [
      { orderId: 20250614, orderItemId: 1, galleryId, pictureFilename: "DSC_0412.jpg" },
      ...Array.from({ length: 6 }, (_, n) => ({
        orderId: 20250615 + n,
        orderItemId: 2 + n,
        galleryId,
        pictureFilename: `DSC_05${String(n).padStart(2, "0")}_a_rather_long_file_name.jpg`,
      })),
    ];
    // A fresh page start runs a delivery at once.
    await session.refresh();
    await session.waitForPage();
    await waitFor(async () => (await view(session)).running, 20000, "the sending banner");
    await waitFor(() => uploading, 20000, "the upload");
    screenshot(join(out, `${name}-banner-sending.png`));
    release();
    await waitFor(async () => (await view(session)).banner?.match(/Waiting|attente/), 20000, "the waiting banner");
    screenshot(join(out, `${name}-banner-failed.png`));

    await goTo(session, "/sync", "sync");
    console.log(name, await view(session));
    screenshot(join(out, `${name}-sync-history.png`));
    const showHistory = async () => {
      await session.execute(`document.querySelector('[data-card="history"]').scrollIntoView();`);
      await afterPaint(session, 200);
    };
    await showHistory();
    screenshot(join(out, `${name}-sync-history-list.png`));
    await session.click(await session.findElement('[data-card="history"] input[type="checkbox"]'));
    await showHistory();
    screenshot(join(out, `${name}-sync-problems.png`));

    await session.setWindowRect({ width: 800, height: 600 });
    await waitFor(async () => (await session.windowRect()).width <= 820, 10000, "the narrow window");
    await waitFor(() => session.execute(`return window.innerWidth <= 820;`), 10000, "the narrow page");
    // Scrolled to the history, once the page has painted its new place.
    await session.execute(`document.querySelector("main").scrollTop = 1e6;`);
    await afterPaint(session, 200);
    screenshot(join(out, `${name}-sync-narrow.png`));
  } finally {
    await studio.close();
  }
}

try {
  for (const look of looks(locales)) await shoot(look.name, look.env);
} finally {
  await shop.close();
  locales.remove();
  rmSync(sources, { recursive: true, force: true });
}
