// Symbolic links planted in gallery folders, in the real window against a fake cloud shop: the
// page's reads of gallery files (delivered originals, published thumbnails, the pictures shown)
// follow none below the root folder, so no file from elsewhere is shown or sent.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, renameSync, rmSync, symlinkSync } from "node:fs";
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
  requireKeyring,
  startFakeShop,
} from "./support/app.mjs";

const API_KEY = "studio-key-9";
const CLOUD_ID = 7001;

describe("links planted in gallery folders", () => {
  let shop;
  let studio;
  let session;
  let sources;
  let outside;

  before(async () => {
    requireKeyring();
    shop = await startFakeShop((request) => {
      if (request.method === "POST" && request.path === "/api/Ingest/gallery")
        return { status: 200, json: { id: CLOUD_ID } };
      if (request.method === "POST" && request.path.startsWith(`/api/Ingest/gallery/${CLOUD_ID}/`))
        return { status: 200, text: "" };
      return null;
    });
    studio = await launchStudio({ settings: { apiKey: API_KEY, serverEndpoint: shop.url } });
    session = studio.session;
    sources = mkdtempSync(join(tmpdir(), "vellomar-planted-"));
    makeJpeg(join(sources, "photo-1.jpg"), 1200, 900, "red-blue");
    makeJpeg(join(sources, "photo-2.jpg"), 1000, 750, "green-yellow");
    // Files of the user's home outside the root folder, which the file-system scope allows.
    outside = join(studio.home, "private");
    mkdirSync(outside);
    makeJpeg(join(outside, "secret.jpg"), 900, 600, "white-black");
    makeJpeg(join(outside, "photo-1.jpg"), 900, 600, "cyan-navy");
  });

  after(async () => {
    await studio?.close();
    await shop?.close();
    if (sources) rmSync(sources, { recursive: true, force: true });
  });

  async function galleryWith(name, files) {
    const { galleryId } = await createGallery(session, { name, shouldSync: true, defaultPicturePrice: 5 });
    await importPictures(
      session,
      galleryId,
      files.map((file) => join(sources, file)),
    );
    return galleryId;
  }

  test("delivery sends no original reached through a link, and the history says so", async () => {
    const galleryId = await galleryWith("Leaky", ["photo-1.jpg"]);
    const originals = join(studio.root, galleryId, "originals");
    symlinkSync(join(outside, "secret.jpg"), join(originals, "leak.jpg"));
    // A whole originals folder that is a link leads out just as well.
    const linkedId = await galleryWith("Linked folder", ["photo-1.jpg"]);
    const linkedOriginals = join(studio.root, linkedId, "originals");
    renameSync(linkedOriginals, `${linkedOriginals}-moved`);
    symlinkSync(outside, linkedOriginals);

    shop.listing = () => ({
      status: 200,
      json: [
        { orderId: 601, orderItemId: 9101, galleryId, pictureFilename: "leak.jpg" },
        { orderId: 602, orderItemId: 9102, galleryId: linkedId, pictureFilename: "photo-1.jpg" },
        { orderId: 603, orderItemId: 9103, galleryId, pictureFilename: "photo-1.jpg" },
      ],
    });
    shop.clear();
    // The page's start runs a delivery at once; the good request comes last.
    await session.refresh();
    await session.waitForPage();
    await waitFor(
      async () => (await galleryHistory(session, galleryId)).some((line) => line.includes("delivered for order 603")),
      30000,
      "the run to reach the last request",
    );

    assert.deepEqual(
      shop.requests.filter((request) => request.method === "POST").map((request) => request.path),
      ["/api/Delivery/603/items/9103"],
    );
    const refused = (id, file) =>
      `Refused to follow a symbolic link below ${studio.root}: ${join(studio.root, id, "originals", file)}`;
    assert.deepEqual(
      (await galleryHistory(session, galleryId)).filter((line) => line.startsWith("Error")),
      [`Error original Original leak.jpg of order 601 not delivered: ${refused(galleryId, "leak.jpg")}`],
    );
    assert.deepEqual(await galleryHistory(session, linkedId), [
      `Error original Original photo-1.jpg of order 602 not delivered: ${refused(linkedId, "photo-1.jpg")}`,
    ]);
  });

  test("a thumbnail that is a link shows its placeholder and is not published", async () => {
    shop.listing = () => ({ status: 200, json: [] });
    const galleryId = await galleryWith("Planted thumbnail", ["photo-1.jpg", "photo-2.jpg"]);
    const thumbnail = join(studio.root, galleryId, "thumbnails", "photo-2.jpg");
    rmSync(thumbnail);
    symlinkSync(join(outside, "secret.jpg"), thumbnail);

    await openRoute(session, `/galleries/${galleryId}`);
    await waitFor(
      () =>
        session.execute(`
          const tile = (name) => document.querySelector('main [data-picture="' + name + '"]');
          return !!tile("photo-1.jpg")?.querySelector('img[src^="blob:"]') &&
            !!tile("photo-2.jpg")?.querySelector('[role="img"][aria-label="photo-2.jpg"]') &&
            !tile("photo-2.jpg").querySelector("img");
        `),
      30000,
      "the first picture shown and the planted one as a placeholder",
    );

    shop.clear();
    await session.click(await session.findElement('[data-publish="button"]'));
    await waitFor(
      async () => (await galleryHistory(session, galleryId)).at(-1)?.endsWith("complete"),
      60000,
      "the publication to end",
    );

    const uploads = shop.requests.filter((request) => request.path.startsWith(`/api/Ingest/gallery/${CLOUD_ID}/`));
    assert.deepEqual(
      uploads.map(
        (request) => JSON.parse(request.parts.find((part) => part.name === "ingestPictureDto").value).fileName,
      ),
      ["photo-1.jpg"],
    );
    const lines = await galleryHistory(session, galleryId);
    assert.deepEqual(
      lines.filter((line) => line.includes("photo-")),
      [
        "Info picture Thumbnail photo-1.jpg sent (1/2)",
        `Error picture Thumbnail photo-2.jpg failed: Refused to follow a symbolic link below ${studio.root}: ${thumbnail}`,
      ],
    );
  });
});
