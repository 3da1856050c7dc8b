// Screenshots of the gallery detail page: an empty local gallery, one with pictures (and the action
// layer of a hovered tile), a Kestrune gallery, the edit dialog and a failure; light and dark,
// English and French, at 1200 x 800 and 800 x 600. Not part of the test suite:
//
//   VELLOMAR_APP=<binary> xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- \
//     node e2e/screenshots/gallery-detail.mjs <output folder>

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { waitFor } from "../../../tests/e2e/webdriver.mjs";
import { launchStudio, makeJpeg, ORIGIN, screenshot } from "../support/app.mjs";
import { startFakeServer } from "../support/fake-server.mjs";
import { hover } from "../support/hover.mjs";

const output = process.argv[2];
if (!output) {
  console.error("usage: node e2e/screenshots/gallery-detail.mjs <output folder>");
  process.exit(2);
}
mkdirSync(output, { recursive: true });

const work = mkdtempSync(join(tmpdir(), "vellomar-shots-"));
const locales = join(work, "locales");
mkdirSync(locales);
execFileSync("localedef", ["-i", "fr_BE", "-f", "UTF-8", join(locales, "fr_BE.UTF-8")], { stdio: "ignore" });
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
    return {
      status: 200,
      json: {
        success: true,
        data: {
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
        },
      },
    };
  }
  if (request.path.startsWith("/api/Gallery/kst-204/thumbnails/")) {
    return { status: 200, text: serverThumb, type: "image/jpeg" };
  }
  if (request.path === "/api/Gallery/kst-gone") return { status: 500, text: "<html>Internal error</html>" };
  return null;
});

const french = { LOCPATH: locales, LANG: "fr_BE.UTF-8", LC_ALL: "fr_BE.UTF-8", LANGUAGE: "" };
const variants = [
  { name: "light-en", env: {} },
  { name: "dark-en", env: { GTK_THEME: "Adwaita:dark" } },
  { name: "light-fr", env: french },
  { name: "dark-fr", env: { GTK_THEME: "Adwaita:dark", ...french } },
];
const sizes = [
  { width: 1200, height: 800 },
  { width: 800, height: 600 },
];

/** The whole display cut to the window (placed at the top left, without a frame, under Xvfb). */
function shoot(name, size) {
  const path = resolve(output, `${name}-${size.width}x${size.height}.png`);
  screenshot(path);
  execFileSync("convert", [path, "-crop", `${size.width}x${size.height}+0+0`, "+repage", path]);
}

const settled = (session) =>
  session.execute(`return document.getAnimations().every((animation) => animation instanceof CSSAnimation);`);

async function open(session, path, ready, what) {
  await session.navigate(`${ORIGIN}${path}`);
  await session.waitForPage();
  await waitFor(() => session.execute(ready), 30000, what);
}

const tilesShown = (count) => `
  const imgs = document.querySelectorAll("[data-picture] img");
  return imgs.length >= ${count} && Array.from(imgs).every((img) => img.complete && img.naturalWidth > 0);`;

try {
  for (const variant of variants) {
    const studio = await launchStudio({ kestruneUrl: kestrune.url, env: variant.env });
    const { session } = studio;
    try {
      const create = async (request) => (await session.invoke("create_gallery", { request })).value;
      const empty = await create({
        name: "Baptême de Léa",
        isPublic: false,
        password: "lea2025",
        shouldSync: false,
        defaultPicturePrice: 3.5,
      });
      const full = await create({
        name: "Mariage Claire & Tom",
        description: "Château de Lavaux, June 2025 – ceremony, portraits and the evening by the lake",
        galleryDate: "2025-06-14",
        isPublic: true,
        shouldSync: true,
        defaultPicturePrice: 5,
      });
      await session.invoke("upload_pictures", { galleryId: full.galleryId, filePaths: sources });
      await session.invoke("mark_gallery_synced", { id: full.id });
      for (const n of [0, 1, 2]) {
        await session.invoke("mark_picture_synced", { galleryId: full.id, fileName: sources[n].split("/").pop() });
      }

      for (const size of sizes) {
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
}
