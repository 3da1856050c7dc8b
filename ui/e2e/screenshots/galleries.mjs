// Screenshots of the dashboard, the gallery list (with galleries, empty, a search without result)
// and the create dialog (with and without a Kestrune address), in light and dark mode, in English
// and French, at 1200 x 800 and 800 x 600. Not part of the test suite.
//
//   VELLOMAR_APP=<binary> xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- \
//     node e2e/screenshots/galleries.mjs <output folder>

import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

import { waitFor } from "../support/webdriver.mjs";
import { launchStudio, makeJpeg, openRoute, screenshot, setKestruneUrl } from "../support/app.mjs";
import { kestruneSuccess, startFakeServer } from "../support/fake-server.mjs";
import { compileLocales, looks, outputFolder, SIZES } from "../support/looks.mjs";
import { afterPaint } from "../support/page.mjs";

const out = outputFolder("galleries.mjs");
const locales = compileLocales(["fr_BE"]);

const serverCover = makeJpeg(join(locales.folder, "server-cover.jpg"), 640, 360, "orange-purple");
let failing = false;
const kestrune = await startFakeServer((request) => {
  if (failing) return { status: 500, text: "" };
  if (request.path === "/api/Gallery") {
    return kestruneSuccess([
      {
        galleryId: "K-wedding",
        name: "Wedding Claire & Tom — ceremony and evening reception",
        isPublic: false,
        hasPassword: true,
        pictureCount: 412,
        createdAt: "2024-06-15T09:00:00Z",
        syncedToCloud: true,
        publishToCloud: true,
        thumbnailUrl: "/covers/wedding.jpg",
      },
      {
        galleryId: "K-school",
        name: "School portraits 2024",
        isPublic: true,
        hasPassword: false,
        pictureCount: 96,
        createdAt: "2024-03-02T09:00:00Z",
        syncedToCloud: false,
      },
    ]);
  }
  if (request.path.startsWith("/covers/")) {
    return { status: 200, text: readCover(), type: "image/jpeg" };
  }
  return null;
});
let coverBytes;
function readCover() {
  coverBytes ??= execFileSync("cat", [serverCover]);
  return coverBytes;
}

const LOCAL = [
  ["Summer 2024", "2024-07-20T10:00:00+00:00", 48, true, true, "red-yellow"],
  ["Baptism of Léa", "2024-05-11T10:00:00+00:00", 120, false, false, "blue-cyan"],
  ["Studio session — family portraits", "2024-04-01T10:00:00+00:00", 12, true, false, null],
  ["Corporate event", "2024-02-14T10:00:00+00:00", 230, true, true, "green-white"],
  ["Autumn walk", "2023-10-08T10:00:00+00:00", 31, true, false, "brown-orange"],
];

function writeLocalGalleries(root) {
  LOCAL.forEach(([name, createdAt, pictures, isPublic, synced, colours], index) => {
    const id = `Shot${String(index).padStart(8, "0")}`;
    const folder = join(root, id);
    mkdirSync(join(folder, "originals"), { recursive: true });
    mkdirSync(join(folder, "thumbnails"), { recursive: true });
    for (let n = 0; n < pictures; n++) writeFileSync(join(folder, "originals", `${n}.jpg`), "");
    if (colours) makeJpeg(join(folder, "thumbnails", "cover.jpg"), 800, 600, colours);
    const record = {
      id,
      galleryId: id,
      name,
      isPublic,
      hasPassword: false,
      createdAt,
      pictureCount: pictures,
      syncedToCloud: synced,
      thumbnailUrl: colours ? "thumbnails/cover.jpg" : null,
    };
    writeFileSync(join(folder, "metadata.json"), JSON.stringify(record, null, 2));
  });
}

const ready = (session, check, what) => waitFor(() => session.execute(check), 30000, what);

async function go(session, path, screen) {
  await openRoute(session, path);
  // Settled: not loading, and every drawn cover painted or given up.
  await ready(
    session,
    `const screen = document.querySelector('main [data-screen="${screen}"]');
     return !!screen && !screen.querySelector(".animate-spin") && !screen.querySelector("[aria-busy]");`,
    `the ${screen} screen`,
  );
}

async function openDialog(session) {
  await session.click(await session.findElement('[data-action="new-gallery"]'));
  await ready(session, `return !!document.querySelector('[role="dialog"]');`, "the dialog");
}

async function search(session, text) {
  await session.sendKeys(await session.findElement('[data-screen="galleries"] input[type="search"]'), text);
  await ready(session, `return document.querySelectorAll("[data-gallery-card]").length === 0;`, "no result");
}

async function shoot(name, env) {
  const studio = await launchStudio({ env });
  const { session } = studio;
  const take = async (what, { width, height }) => {
    // A moment more than the paint, before the capture.
    await afterPaint(session, 400);
    screenshot(join(out, `${name}-${width}x${height}-${what}.png`));
  };
  try {
    // First without galleries and without a Kestrune.
    for (const size of SIZES) {
      await session.setWindowRect({ x: 0, y: 0, ...size });
      await go(session, "/galleries", "galleries");
      await take("list-empty", size);
      await openDialog(session);
      await take("dialog-local-only", size);
    }

    writeLocalGalleries(studio.root);
    await setKestruneUrl(session, kestrune.url);
    for (const size of SIZES) {
      await session.setWindowRect({ x: 0, y: 0, ...size });
      await go(session, "/", "dashboard");
      await take("dashboard", size);
      await go(session, "/galleries", "galleries");
      await take("list", size);
      await search(session, "zzz");
      await take("list-no-result", size);
      await go(session, "/galleries", "galleries");
      await openDialog(session);
      await take("dialog-with-kestrune", size);
      await session.click(await session.findElement('[role="dialog"] [data-storage="server"]'));
      await session.click((await session.findElements('[role="dialog"] input[type="checkbox"]'))[0]);
      await take("dialog-kestrune-private", size);
    }

    // Both sources failing: the Kestrune's banner and the local library's red line.
    failing = true;
    const broken = join(studio.root, "Broken000001");
    mkdirSync(broken);
    writeFileSync(join(broken, "metadata.json"), "{ not json");
    for (const size of SIZES) {
      await session.setWindowRect({ x: 0, y: 0, ...size });
      await go(session, "/galleries", "galleries");
      await take("list-failures", size);
    }
    failing = false;
    console.log(name, "done");
  } finally {
    await studio.close();
  }
}

try {
  // Optional further arguments name the looks to take, e.g. dark-en light-fr.
  const wanted = process.argv.slice(3);
  for (const look of looks(locales)) {
    if (wanted.length === 0 || wanted.includes(look.name)) await shoot(look.name, look.env);
  }
} finally {
  await kestrune.close();
  locales.remove();
}
