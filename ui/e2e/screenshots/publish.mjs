// Screenshots of a gallery's page while it is being published, light and dark, English and
// French, against a fake cloud shop that answers slowly. Not part of the test suite:
//
//   VELLOMAR_APP=<binary> xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- \
//     node e2e/screenshots/publish.mjs <output folder>

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { waitFor } from "../../../tests/e2e/webdriver.mjs";
import { launchStudio, makeJpeg, ORIGIN, screenshot, startKeyring } from "../support/app.mjs";
import { startFakeServer } from "../support/fake-server.mjs";

const output = process.argv[2];
if (!output) {
  console.error("usage: node e2e/screenshots/publish.mjs <output folder>");
  process.exit(2);
}
mkdirSync(output, { recursive: true });

const work = mkdtempSync(join(tmpdir(), "vellomar-shots-"));
const locales = join(work, "locales");
mkdirSync(locales);
execFileSync("localedef", ["-i", "fr_BE", "-f", "UTF-8", join(locales, "fr_BE.UTF-8")], { stdio: "ignore" });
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
const keyring = await startKeyring();

const variants = [
  { name: "light-en", env: {} },
  { name: "dark-en", env: { GTK_THEME: "Adwaita:dark" } },
  { name: "light-fr", env: { LOCPATH: locales, LANG: "fr_BE.UTF-8", LC_ALL: "fr_BE.UTF-8", LANGUAGE: "" } },
  {
    name: "dark-fr",
    env: { GTK_THEME: "Adwaita:dark", LOCPATH: locales, LANG: "fr_BE.UTF-8", LC_ALL: "fr_BE.UTF-8", LANGUAGE: "" },
  },
];

try {
  for (const variant of variants) {
    const studio = await launchStudio({ settings: { apiKey: "shots", serverEndpoint: shop.url }, env: variant.env });
    const { session } = studio;
    try {
      const created = await session.invoke("create_gallery", {
        request: {
          name: "Mariage Claire & Tom",
          description: "Château de Lavaux, June 2025",
          galleryDate: "2025-06-14",
          isPublic: true,
          shouldSync: true,
          defaultPicturePrice: 5,
        },
      });
      const { galleryId } = created.value;
      await session.invoke("upload_pictures", { galleryId, filePaths: sources });
      await session.navigate(`${ORIGIN}/galleries/${galleryId}`);
      await session.waitForPage();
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
  await keyring.stop();
  rmSync(work, { recursive: true, force: true });
}
