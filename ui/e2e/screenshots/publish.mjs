// Screenshots of a gallery's page while it is being published, light and dark, English and
// French, against a fake cloud shop that answers slowly. Not part of the test suite:
//
//   VELLOMAR_APP=<binary> xvfb-run -a -s "-screen 0 1280x900x24" ../tests/support/with_keyring.sh \
//     node e2e/screenshots/publish.mjs <output folder>

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { waitFor } from "../support/webdriver.mjs";
import {
  createGallery,
  importPictures,
  launchStudio,
  makeJpeg,
  openRoute,
  requireKeyring,
  screenshot,
} from "../support/app.mjs";
import { startFakeServer } from "../support/fake-server.mjs";
import { compileLocales, looks, outputFolder } from "../support/looks.mjs";

const output = outputFolder("publish.mjs");
const work = mkdtempSync(join(tmpdir(), "vellomar-shots-"));
const locales = compileLocales(["fr_BE"]);
const sources = Array.from({ length: 8 }, (_, n) =>
  makeJpeg(
    join(work, `photo-${n + 1}.jpg`),
    1200,
    800 + n * 40,
    ["red-blue", "green-yellow", "orange-purple", "cyan-navy"][n % 4],
  ),
);

// Each thumbnail takes a while, so the run can be caught half-way.
const shop = await startFakeServer((request) => {
  if (request.path === "/api/Delivery/pending") return { status: 200, json: [] };
  if (request.path === "/api/Ingest/gallery") return { status: 200, json: { id: 77 }, delayMs: 1500 };
  if (request.path.startsWith("/api/Ingest/gallery/77/")) return { status: 200, text: "", delayMs: 4000 };
  return null;
});
requireKeyring();

try {
  for (const variant of looks(locales)) {
    const studio = await launchStudio({ settings: { apiKey: "shots", serverEndpoint: shop.url }, env: variant.env });
    const { session } = studio;
    try {
      const { galleryId } = await createGallery(session, {
        name: "Mariage Claire & Tom",
        description: "Château de Lavaux, June 2025",
        galleryDate: "2025-06-14",
        isPublic: true,
        shouldSync: true,
        defaultPicturePrice: 5,
      });
      await importPictures(session, galleryId, sources);
      await openRoute(session, `/galleries/${galleryId}`);
      await waitFor(
        () => session.execute(`return document.querySelectorAll('main img[src^="blob:"]').length === 8;`),
        30000,
        "the pictures",
      );
      screenshot(resolve(output, `publish-idle-${variant.name}.png`));

      await session.click(await session.findElement('[data-publish="button"]'));
      // The button's colours fade in; shoot once they have.
      await waitFor(
        () =>
          session.execute(
            `return !!document.querySelector('[data-publish="progress"]') &&
               document.getAnimations().every((animation) => !(animation instanceof CSSTransition));`,
          ),
        10000,
        "the panel",
      );
      screenshot(resolve(output, `publish-ingesting-${variant.name}.png`));
      await waitFor(
        () => session.execute(`return document.querySelector('[data-publish="percentage"]')?.textContent === "25%";`),
        30000,
        "the second picture",
      );
      screenshot(resolve(output, `publish-uploading-${variant.name}.png`));
      console.log(`${variant.name}: done`);
    } finally {
      await studio.close();
    }
  }
} finally {
  await shop.close();
  rmSync(work, { recursive: true, force: true });
  locales.remove();
}
