// Screenshots of the gallery detail page: an empty local gallery, one with pictures (and the action
// layer of a hovered tile), a Kestrune gallery, the edit dialog and a failure; light and dark,
// English and French, at 1200 x 800 and 800 x 600. Not part of the test suite:
//
//   VELLOMAR_APP=<binary> xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- \
//     node e2e/screenshots/gallery-detail.mjs <output folder>

import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { waitFor } from "../support/webdriver.mjs";
import { createGallery, importPictures, launchStudio, makeJpeg, openRoute, screenshot } from "../support/app.mjs";
import { kestruneSuccess, startFakeServer } from "../support/fake-server.mjs";
import { hover } from "../support/hover.mjs";
import { compileLocales, looks, outputFolder, SIZES } from "../support/looks.mjs";

const output = outputFolder("gallery-detail.mjs");
const work = mkdtempSync(join(tmpdir(), "vellomar-shots-"));
const locales = compileLocales(["fr_BE"]);
const colours = ["red-blue", "green-yellow", "orange-purple", "cyan-navy"];
const sources = Array.from({ length: 9 }, (_, n) =>
  makeJpeg(
    join(work, `DSC_${4210 + n}${n === 4 ? "_bride-and-groom-at-the-lake" : ""}.jpg`),
    1200,
    800 + n * 40,
    colours[n % 4],
  ),
);
const serverThumb = readFileSync(makeJpeg(join(work, "server.jpg"), 800, 600, "purple-orange"));

const kestrune = await startFakeServer((request) => {
  if (request.path === "/api/Gallery/kst-204") {
    return kestruneSuccess({
      galleryId: "kst-204",
      name: "Studio portraits – spring",
      description: "Kept on the studio's Kestrune",
      isPublic: false,
      hasPassword: true,
      pictureCount: 4,
      createdAt: "2025-04-02T09:00:00Z",
      publishToCloud: true,
      syncedToCloud: false,
      cloudSyncError: "Quorvane answered 503",
      pictures: ["anna.jpg", "ben.jpg", "carla.jpg", "dimitri.jpg"].map((name, n) => ({
        id: n + 1,
        originalFileName: name,
        thumbnailPath: `thumbs/${name}`,
        syncedToCloud: n < 2,
      })),
    });
  }
  if (request.path.startsWith("/api/Gallery/kst-204/thumbnails/")) {
    return { status: 200, text: serverThumb, type: "image/jpeg" };
  }
  if (request.path === "/api/Gallery/kst-gone") return { status: 500, text: "<html>Internal error</html>" };
  return null;
});

/** The display cut to the window (placed at the top left, without a frame, under Xvfb). */
function shoot(name, size) {
  screenshot(resolve(output, `${name}-${size.width}x${size.height}.png`), size);
}

const settled = (session) =>
  session.execute(`return document.getAnimations().every((animation) => animation instanceof CSSAnimation);`);

async function open(session, path, ready, what) {
  await openRoute(session, path);
  await waitFor(() => session.execute(ready), 30000, what);
}

const tilesShown = (count) => `
  const imgs = document.querySelectorAll("[data-picture] img");
  return imgs.length >= ${count} && Array.from(imgs).every((img) => img.complete && img.naturalWidth > 0);`;

try {
  for (const variant of looks(locales)) {
    const studio = await launchStudio({ kestruneUrl: kestrune.url, env: variant.env });
    const { session } = studio;
    try {
      const empty = await createGallery(session, {
        name: "Baptême de Léa",
        isPublic: false,
        password: "lea2025",
        shouldSync: false,
        defaultPicturePrice: 3.5,
      });
      const full = await createGallery(session, {
        name: "Mariage Claire & Tom",
        description: "Château de Lavaux, June 2025 – ceremony, portraits and the evening by the lake",
        galleryDate: "2025-06-14",
        isPublic: true,
        shouldSync: true,
        defaultPicturePrice: 5,
      });
      await importPictures(session, full.galleryId, sources);
      await session.invoke("mark_gallery_synced", { id: full.id });
      for (const n of [0, 1, 2]) {
        await session.invoke("mark_picture_synced", { galleryId: full.id, fileName: sources[n].split("/").pop() });
      }

      for (const size of SIZES) {
        await session.setWindowRect(size);
        const label = (view) => `detail-${view}-${variant.name}`;

        await open(session, `/galleries/${empty.galleryId}`, `return !!document.querySelector("main h1");`, "empty");
        await waitFor(() => settled(session), 10000, "a still page");
        shoot(label("empty"), size);

        await open(session, `/galleries/${full.galleryId}`, tilesShown(6), "the pictures");
        shoot(label("pictures"), size);

        await hover(session, '[data-picture="DSC_4211.jpg"]');
        await waitFor(() => settled(session), 10000, "the hovered tile");
        shoot(label("hover"), size);

        // The edit dialog of the protected gallery, its password field shown with the warning.
        await open(session, `/galleries/${empty.galleryId}`, `return !!document.querySelector("main h1");`, "empty");
        // The settings button: the one before the add button.
        await session.execute(`Array.from(document.querySelectorAll("main header button")).at(-2).click();`);
        await waitFor(() => session.execute(`return !!document.querySelector('[role="dialog"]');`), 10000, "dialog");
        await waitFor(() => settled(session), 10000, "a still dialog");
        shoot(label("edit"), size);

        await open(session, "/galleries/kst-204?src=server", tilesShown(4), "the server gallery");
        shoot(label("server"), size);

        await open(
          session,
          "/galleries/kst-gone?src=server",
          `return !!document.querySelector('[role="alert"]');`,
          "the failure",
        );
        shoot(label("failure"), size);
      }
      console.log(`${variant.name}: done`);
    } finally {
      await studio.close();
    }
  }
} finally {
  await kestrune.close();
  rmSync(work, { recursive: true, force: true });
  locales.remove();
}
