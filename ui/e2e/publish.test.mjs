// Publishing a local gallery to the cloud shop from its detail page, in the real window, against
// a fake shop: the gallery's facts, then each thumbnail read from disk, and the marks written
// into metadata.json by the real native commands.

import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { waitFor } from "./support/webdriver.mjs";
import {
  createGallery,
  galleryHistory,
  importPictures,
  launchStudio,
  makeJpeg,
  openRoute,
  readMetadata,
  requireKeyring,
  waitForPublishEnd,
} from "./support/app.mjs";
import { startFakeServer } from "./support/fake-server.mjs";

const CLOUD_ID = 9001;
const API_KEY = "studio-key-1";

/** The shop: the gallery gets CLOUD_ID, every thumbnail is taken, no order waits for delivery. */
function shopAnswer(request) {
  if (request.method === "GET" && request.path === "/api/Delivery/pending") return { status: 200, json: [] };
  if (request.method === "POST" && request.path === "/api/Ingest/gallery")
    return { status: 200, json: { id: CLOUD_ID } };
  if (request.method === "POST" && request.path.startsWith(`/api/Ingest/gallery/${CLOUD_ID}/`))
    return { status: 200, text: "" };
  return null;
}

describe("publishing a gallery to the cloud shop", () => {
  let shop;
  let studio;
  let session;
  let sources;

  before(async () => {
    requireKeyring();
    shop = await startFakeServer(shopAnswer);
    studio = await launchStudio({ settings: { apiKey: API_KEY, serverEndpoint: shop.url } });
    session = studio.session;
    // Eight distinct pictures, so that each upload can be matched with its own thumbnail.
    sources = mkdtempSync(join(tmpdir(), "vellomar-publish-"));
    const colours = [
      "red-blue",
      "green-yellow",
      "white-black",
      "orange-purple",
      "cyan-navy",
      "pink-olive",
      "gray-gold",
      "teal-maroon",
    ];
    colours.forEach((colour, n) => makeJpeg(join(sources, `photo-${n + 1}.jpg`), 1000 + n * 20, 750, colour));
  });

  after(async () => {
    await studio?.close();
    await shop?.close();
    if (sources) rmSync(sources, { recursive: true, force: true });
  });

  /** A new local gallery holding the eight pictures, as the native side lists it. */
  async function galleryWithPictures(name) {
    const { galleryId } = await createGallery(session, {
      name,
      galleryDate: "2025-06-14",
      shouldSync: true,
      defaultPicturePrice: 5,
    });
    const filePaths = Array.from({ length: 8 }, (_, n) => join(sources, `photo-${n + 1}.jpg`));
    await importPictures(session, galleryId, filePaths);
    const listed = await session.invoke("get_gallery", { id: galleryId });
    assert.ok(listed.ok, listed.error);
    return listed.value;
  }

  /**
   * Opens the gallery's page and waits for its pictures: they show only once the page holds the
   * settings' root folder, without which the button does nothing.
   */
  async function openGallery(galleryId, shownPictures = 8) {
    await openRoute(session, `/galleries/${galleryId}`);
    await waitFor(
      () =>
        session.execute(
          `return !!document.querySelector('[data-publish="button"]') &&
             document.querySelectorAll('main img[src^="blob:"]').length === arguments[0];`,
          shownPictures,
        ),
      30000,
      "the gallery's pictures and publish button",
    );
  }

  /**
   * Presses the publish button and waits until the run is over. Answers each distinct line the
   * progress panel showed, with the button's state at that moment.
   */
  async function publish() {
    await session.execute(`
      window.__panel = [];
      const note = () => {
        const panel = document.querySelector('[data-publish="progress"]');
        const failure = document.querySelector('[data-publish="failure"]');
        const button = document.querySelector('[data-publish="button"]');
        const shown = panel ? panel.textContent : failure ? "failure: " + failure.textContent : null;
        const line = shown === null ? null : shown + (button?.disabled ? " [disabled]" : " [enabled]");
        if (line !== null && window.__panel.at(-1) !== line) window.__panel.push(line);
      };
      window.__panelObserver?.disconnect();
      window.__panelObserver = new MutationObserver(note);
      window.__panelObserver.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    `);
    await session.click(await session.findElement('[data-publish="button"]'));
    await waitFor(() => session.execute(`return window.__panel.length > 0;`), 20000, "the progress panel");
    await waitForPublishEnd(session, 60000, "the publication to end");
    return session.execute(`window.__panelObserver.disconnect(); return window.__panel;`);
  }

  // The page's delivery check asks the same shop every minute; only the publication counts here.
  const published = () => shop.requests.filter((request) => request.path.startsWith("/api/Ingest/"));
  const uploadsOf = (requests) => requests.filter((request) => request.path !== "/api/Ingest/gallery");

  test("sends the gallery, then the eight thumbnails one by one, and marks them all on disk", async () => {
    const gallery = await galleryWithPictures("Summer Wedding");
    const { galleryId, pictures } = gallery;
    // The cover shown is the picture whose thumbnail the gallery names: the import's picture ids
    // need not match the listing's, so thumbnailPictureId can name another picture.
    const cover = pictures.find((picture) => picture.thumbnailPath === gallery.thumbnailUrl);
    assert.equal(cover?.originalFileName, "photo-1.jpg", "the first picture imported is the cover");
    await openGallery(galleryId);
    shop.clear();

    const lines = await publish();

    const [ingest, ...uploads] = published();
    assert.equal(ingest.method, "POST");
    assert.equal(ingest.path, "/api/Ingest/gallery");
    assert.equal(ingest.headers.apikey, API_KEY);
    assert.equal(ingest.headers["x-client"], "vellomar");
    assert.equal(
      ingest.text,
      JSON.stringify({
        galleryId,
        name: "Summer Wedding",
        date: "2025-06-14",
        isPublic: true,
        thumbnail: cover.originalFileName,
        defaultPicturePrice: 5,
      }),
    );

    assert.deepEqual(
      uploads.map((request) => request.path),
      pictures.map((picture) => `/api/Ingest/gallery/${CLOUD_ID}/${picture.id}`),
    );
    for (const [n, request] of uploads.entries()) {
      const picture = pictures[n];
      assert.deepEqual(
        request.parts.map((part) => part.name),
        ["file", "ingestPictureDto"],
      );
      const [file, dto] = request.parts;
      assert.equal(file.type, "image/jpeg");
      assert.notEqual(file.filename, picture.originalFileName);
      assert.ok(
        file.data.equals(readFileSync(join(studio.root, galleryId, "thumbnails", picture.originalFileName))),
        `the thumbnail bytes of ${picture.originalFileName}`,
      );
      assert.equal(
        dto.value,
        JSON.stringify({ galleryId: CLOUD_ID, pictureId: picture.id, fileName: picture.originalFileName, price: 5 }),
      );
    }

    assert.deepEqual(lines, [
      "Ingesting gallery... [disabled]",
      ...[13, 25, 38, 50, 63, 75, 88, 100].map((p, n) => `Uploading picture ${n + 1}/8...${p}% [disabled]`),
      "Sync complete!100% [disabled]",
    ]);

    const metadata = readMetadata(studio.root, galleryId);
    assert.equal(metadata.syncedToCloud, true);
    assert.deepEqual(
      metadata.syncedPictures,
      pictures.map((picture) => picture.originalFileName),
    );

    assert.deepEqual(await galleryHistory(session, galleryId), [
      'Info gallery Synchronizing "Summer Wedding"...',
      'Info gallery Gallery "Summer Wedding" published on Quorvane',
      ...pictures.map((picture, n) => `Info picture Thumbnail ${picture.originalFileName} sent (${n + 1}/8)`),
      'Info gallery Synchronization of "Summer Wedding" complete',
    ]);

    // A second publication, on a freshly read page, finds every picture published.
    await openGallery(galleryId);
    shop.clear();
    const again = await publish();
    assert.deepEqual(
      published().map((request) => request.path),
      ["/api/Ingest/gallery"],
    );
    assert.deepEqual(again, [
      "Ingesting gallery... [disabled]",
      "All pictures are up to date.100% [disabled]",
      "Sync complete!100% [disabled]",
    ]);
  });

  test("a thumbnail missing on disk is logged and skipped; the seven others are sent", async () => {
    const { galleryId, pictures } = await galleryWithPictures("Missing One");
    const missing = pictures[2];
    rmSync(join(studio.root, galleryId, "thumbnails", missing.originalFileName));
    await openGallery(galleryId, 7);
    shop.clear();

    const lines = await publish();

    const sent = pictures.filter((picture) => picture !== missing);
    assert.deepEqual(
      uploadsOf(published()).map((request) => request.path),
      sent.map((picture) => `/api/Ingest/gallery/${CLOUD_ID}/${picture.id}`),
    );
    const history = await galleryHistory(session, galleryId);
    const failed = history.filter((line) => line.startsWith("Error"));
    assert.equal(failed.length, 1);
    assert.match(failed[0], new RegExp(`^Error picture Thumbnail ${missing.originalFileName} failed: .+`));
    assert.equal(history.at(-1), 'Info gallery Synchronization of "Missing One" complete');
    assert.equal(lines.at(-1), "Sync complete!100% [disabled]");

    // The missing picture stays unpublished, so the next publication tries it again.
    assert.deepEqual(
      readMetadata(studio.root, galleryId).syncedPictures,
      sent.map((picture) => picture.originalFileName),
    );
  });

  test("a refused gallery request marks nothing and shows the failure", async () => {
    const { galleryId } = await galleryWithPictures("Refused");
    await openGallery(galleryId);
    shop.clear();
    shop.respond = (request) =>
      request.path === "/api/Ingest/gallery" ? { status: 401, text: "Invalid API key" } : shopAnswer(request);
    try {
      const lines = await publish();
      assert.equal(published().length, 1);
      // The failure takes the panel's place and stays, with the shop's reason, until dismissed.
      assert.deepEqual(lines, ["Ingesting gallery... [disabled]", "failure: Sync failed401 Invalid API key [enabled]"]);
      await session.click(await session.findElement('[data-publish="failure"] button'));
      await waitFor(
        () => session.execute(`return !document.querySelector('[data-publish="failure"]');`),
        20000,
        "the dismissed failure",
      );
    } finally {
      shop.respond = shopAnswer;
    }
    assert.deepEqual(await galleryHistory(session, galleryId), [
      'Info gallery Synchronizing "Refused"...',
      "Error gallery Synchronization failed: 401 Invalid API key",
    ]);
    const metadata = readMetadata(studio.root, galleryId);
    assert.equal(metadata.syncedToCloud, false);
    assert.deepEqual(metadata.syncedPictures, []);
  });
});
