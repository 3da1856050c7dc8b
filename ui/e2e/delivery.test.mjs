// Delivery of ordered originals in the real window, against a fake cloud shop: the run that starts
// with the page, the originals read from a real gallery made by the native commands, the banner,
// the synchronisation page, the link to the shop going down and coming back, and the history
// kept across a restart of the program.

import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { waitFor } from "./support/webdriver.mjs";
import {
  createGallery,
  goTo,
  importPictures,
  launchStudio,
  makeJpeg,
  requireKeyring,
  startFakeShop,
  syncLog,
} from "./support/app.mjs";
import { closedPort } from "./support/fake-server.mjs";
import { acceptAlert, chooseFolder } from "./support/native-dialogs.mjs";
import { poller, retype } from "./support/page.mjs";

const API_KEY = "studio-key-7";
const sha256 = (data) => createHash("sha256").update(data).digest("hex");

/** What the window shows: the banner's boxes and, on the synchronisation page, cards and rows. */
function shown(session) {
  return session.execute(`
    const text = (element) => element?.textContent ?? null;
    const card = (name) => {
      const element = document.querySelector('[data-card="' + name + '"]');
      return element && { value: text(element.querySelector("[data-value]")), line: text(element.querySelector("[data-line]")) };
    };
    const banner = document.querySelector('[data-banner="delivery"]');
    return {
      path: location.pathname,
      waiting: text(banner?.querySelector('[role="status"]')),
      failed: text(banner?.querySelector('[role="alert"] p')),
      failedItems: Array.from(banner?.querySelectorAll('[role="alert"] li') ?? [], (li) => li.textContent),
      cloud: card("cloud"),
      originals: card("originals"),
      lastCheck: card("last-check"),
      dot: document.querySelector('[data-card="cloud"] [data-value] span')?.className ?? null,
      rows: Array.from(document.querySelectorAll("[data-history] li"), (row) =>
        Array.from(row.children, (cell) => cell.getAttribute("aria-label") ?? cell.textContent)),
    };
  `);
}

const shownWhen = poller(shown);

/** The stored history, newest first, as [level, kind, message, galleryId]. */
async function history(session) {
  return (await syncLog(session)).map(({ level, kind, message, galleryId }) => [level, kind, message, galleryId]);
}

describe("delivery of ordered originals", () => {
  let shop;
  let studio;
  let session;
  let sources;
  let galleryId;
  let otherRoots;

  before(async () => {
    requireKeyring();
    shop = await startFakeShop((request) =>
      request.path === "/api/Ingest/formats" ? { status: 200, json: [] } : null,
    );
    studio = await launchStudio({ settings: { apiKey: API_KEY, serverEndpoint: shop.url } });
    session = studio.session;

    sources = mkdtempSync(join(tmpdir(), "vellomar-delivery-"));
    ({ galleryId } = await createGallery(session, { name: "Wedding", shouldSync: true, defaultPicturePrice: 5 }));
    await importPictures(session, galleryId, [
      makeJpeg(join(sources, "photo-1.jpg"), 2400, 1600, "red-blue"),
      makeJpeg(join(sources, "photo-2.jpg"), 1200, 900, "green-yellow"),
    ]);
    // Two more root folders to switch to, each with a sibling sharing its name's start, so that the
    // chooser's location bar does not complete the typed name on its own (it appends a "/" to a
    // name that only one folder matches).
    otherRoots = ["root-a", "root-b"].map((name) => join(studio.home, name));
    for (const root of otherRoots) {
      mkdirSync(root);
      mkdirSync(`${root}-spare`);
    }
  });

  after(async () => {
    await studio?.close();
    await shop?.close();
    if (sources) rmSync(sources, { recursive: true, force: true });
  });

  test("three requests: a missing gallery dropped, one delivered, a missing original failed", async () => {
    const requests = [
      { orderId: 501, orderItemId: 9001, galleryId: "nosuchgallery", pictureFilename: "photo-1.jpg", extra: true },
      { orderId: 502, orderItemId: 9002, galleryId, pictureFilename: "photo-1.jpg" },
      { orderId: "ord-503", orderItemId: "line-3", galleryId, pictureFilename: "missing.jpg" },
    ];
    shop.listing = () => ({ status: 200, json: requests });
    shop.clear();
    // The page's start runs a delivery at once.
    await session.refresh();
    await session.waitForPage();
    await waitFor(
      async () =>
        (await history(session)).some(([level, , message]) => level === "Error" && message.includes("missing.jpg")),
      30000,
      "the run to reach the third request",
    );

    const uploads = shop.requests.filter((r) => r.method === "POST");
    assert.equal(uploads.length, 1);
    const [upload] = uploads;
    assert.equal(upload.path, "/api/Delivery/502/items/9002");
    assert.equal(upload.headers.apikey, API_KEY);
    assert.equal(upload.headers["x-client"], "vellomar");
    assert.deepEqual(
      upload.parts.map(({ name, filename }) => [name, filename]),
      [["file", "photo-1.jpg"]],
    );
    const original = join(studio.root, galleryId, "originals", "photo-1.jpg");
    assert.equal(sha256(upload.parts[0].data), sha256(readFileSync(original)));
    const kilobytes = Math.round(statSync(original).size / 1024);

    const [newest, delivered, asked] = await history(session);
    assert.deepEqual(asked, ["Info", "original", "Quorvane asks for 3 original file(s) of paid orders", undefined]);
    assert.deepEqual(delivered, [
      "Info",
      "original",
      `Original photo-1.jpg delivered for order 502 (${kilobytes} KB)`,
      galleryId,
    ]);
    assert.equal(newest[0], "Error");
    assert.match(newest[2], /^Original missing\.jpg of order ord-503 not delivered: .+/);
    assert.equal(newest[3], galleryId);

    const view = await shownWhen(session, (v) => v.failed !== null && v.waiting?.startsWith("Waiting"), "the banner");
    assert.equal(
      view.waiting,
      "Waiting to deliver the original files of 1 paid photo(s). Keep Vellomar open and online.",
    );
    assert.equal(
      view.failed,
      "1 original file(s) could not be delivered. Check that they still exist in the gallery’s originals folder:",
    );
    assert.deepEqual(view.failedItems, [`${galleryId} / missing.jpg`]);

    await goTo(session, "/sync", "sync");
    const page = await shown(session);
    assert.deepEqual(page.cloud, { value: "Reachable", line: shop.url });
    assert.deepEqual(page.originals, { value: "1 waiting", line: "1 could not be delivered" });
    assert.match(page.lastCheck.value, /^\d{1,2}:\d{2}:\d{2}/);
    assert.equal(page.lastCheck.line, "Every minute while the app is open");
    // The banner stands above this screen too.
    assert.deepEqual(page.failedItems, [`${galleryId} / missing.jpg`]);
    const time = /^\d{2}\/\d{2}\/\d{4} \d{2}:\d{2}:\d{2}$/;
    assert.deepEqual(
      page.rows.slice(0, 3).map(([at, ...rest]) => [time.test(at), ...rest]),
      [
        [true, "Error", "Original", newest[2], galleryId],
        [true, "Info", "Original", delivered[2], galleryId],
        [true, "Info", "Original", asked[2]],
      ],
    );
  });

  /** Sets the shop address and the root folder on the Settings page and saves them. */
  async function saveOnSettingsPage(endpoint, root) {
    await goTo(session, "/settings", "settings");
    await retype(session, await session.findElement('[data-card="api"] input[type="url"]'), endpoint);
    // The chooser answers only once it is closed: click without waiting, then answer it.
    const clicking = session.click(await session.findElement('[data-card="storage"] button'));
    await chooseFolder(root, { title: "Select Local Root Folder" });
    await clicking;
    await waitFor(
      () =>
        session.execute(`return document.querySelector('[data-card="storage"] input').value === arguments[0];`, root),
      10000,
      "the chosen root folder",
    );
    const saves = await session.findElements("main section > div:last-child button");
    await session.click(saves.at(-1));
    // A good save says so in an alert box, which blocks the page's scripts until it is closed.
    await acceptAlert();
    await waitFor(
      async () => {
        const stored = await session.invoke("get_settings");
        return stored.ok && stored.value.localRootFolder === root && stored.value.serverEndpoint === endpoint;
      },
      10000,
      "the saved settings",
    );
  }

  test("a listing answering 500, then a closed port, then success: one Warning, then one Info", async () => {
    shop.listing = () => ({ status: 500, text: "database down" });
    await session.refresh();
    await session.waitForPage();
    await waitFor(async () => (await history(session))[0]?.[0] === "Warning", 30000, "the line of the failed listing");
    const warning = ["Warning", "connection", "Quorvane is not reachable: Request failed with status 500", undefined];
    assert.deepEqual((await history(session))[0], warning);

    await goTo(session, "/sync", "sync");
    let page = await shown(session);
    assert.equal(page.cloud.value, "Not reachable");
    assert.match(page.dot, /bg-danger/);
    const firstCheck = page.lastCheck.value;

    // A new root folder starts a run at once; this one finds nothing listening.
    const closed = `http://127.0.0.1:${await closedPort()}`;
    await saveOnSettingsPage(closed, otherRoots[0]);
    await goTo(session, "/sync", "sync");
    page = await shownWhen(session, (v) => v.lastCheck.value !== firstCheck, "the run against the closed port");
    assert.equal(page.cloud.value, "Not reachable");
    assert.deepEqual(page.cloud.line, closed);
    assert.deepEqual((await history(session))[0], warning);

    shop.listing = () => ({ status: 200, json: [] });
    await saveOnSettingsPage(shop.url, otherRoots[1]);
    await goTo(session, "/sync", "sync");
    // The card reads Reachable from the start of the run on: the history's line comes with its answer.
    page = await shownWhen(
      session,
      (v) => v.cloud.value === "Reachable" && v.rows[0]?.[3] === "Quorvane is reachable again",
      "the shop reachable again",
    );
    const lines = await history(session);
    assert.deepEqual(lines[0], ["Info", "connection", "Quorvane is reachable again", undefined]);
    assert.deepEqual(lines[1], warning);
    assert.deepEqual(page.rows[0].slice(1), ["Info", "Connection", "Quorvane is reachable again"]);
    // An empty listing clears the lists: no banner any more.
    assert.equal(page.waiting, null);
    assert.equal(page.failed, null);
  });

  test("a listing cut off by a reload of the page writes no line", async () => {
    const before = await history(session);
    // Each page start runs a delivery at once; this one's listing is held until the reload.
    let arrived = false;
    let release;
    const held = new Promise((resolve) => (release = resolve));
    shop.listing = async () => {
      arrived = true;
      await held;
      return { status: 200, json: [] };
    };
    try {
      await session.refresh();
      await session.waitForPage();
      await waitFor(() => arrived, 30000, "the held listing");
      shop.listing = () => ({ status: 200, json: [] });
      await session.refresh();
      await session.waitForPage();
    } finally {
      release();
    }
    // A line of the cut run would have been written by the page that went, before this one loaded.
    assert.deepEqual(await history(session), before);
    await goTo(session, "/sync", "sync");
    const page = await shownWhen(session, (v) => v.lastCheck.value !== "—", "the end of the next page's run");
    assert.equal(page.cloud.value, "Reachable");
    assert.equal(page.failed, null);
    assert.deepEqual(await history(session), before);
  });

  test("the history survives a restart of the program", async () => {
    const before = await history(session);
    assert.ok(before.length >= 5);
    const { home } = studio;
    await studio.close({ keepHome: true });
    studio = null;
    try {
      studio = await launchStudio({ home, settings: { apiKey: API_KEY, serverEndpoint: shop.url } });
      session = studio.session;
      await goTo(session, "/sync", "sync");
      const page = await shownWhen(session, (v) => v.rows.length >= before.length, "the history");
      assert.deepEqual(await history(session), before);
      assert.equal(page.rows.length, before.length);
      assert.deepEqual(
        page.rows.map((row) => row[3]),
        before.map(([, , message]) => message),
      );
    } finally {
      await studio?.close();
      studio = null;
      rmSync(home, { recursive: true, force: true, maxRetries: 5 });
    }
  });
});
