// Screenshots of the gallery business card: the dialog for an unpublished gallery (with its
// warning) and for a published one with a long name, in light and dark mode, in English and
// French, in the default window and at its smallest size; and the saved card images themselves.
// Not part of the test suite.
//
//   VELLOMAR_APP=<binary> xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- \
//     node e2e/screenshots/card.mjs <output folder>

import { execFileSync } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { waitFor } from "../../../tests/e2e/webdriver.mjs";
import { launchStudio, ORIGIN, screenshot } from "../support/app.mjs";
import { saveAs } from "../support/native-dialogs.mjs";

const out = process.argv[2];
if (!out) throw new Error("usage: card.mjs <output folder>");
mkdirSync(out, { recursive: true });

const locales = mkdtempSync(join(tmpdir(), "vellomar-locales-"));
execFileSync("localedef", ["-i", "fr_BE", "-f", "UTF-8", join(locales, "fr_BE.UTF-8")], { stdio: "ignore" });
const french = { LOCPATH: locales, LANG: "fr_BE.UTF-8", LC_ALL: "fr_BE.UTF-8", LANGUAGE: "" };

const settings = {
  serverEndpoint: "https://shop.quorvane.example/api",
  owner: {
    name: "Camille Martin",
    companyName: "Studio Lumière Photographie d'Art et de Mariage",
    address: "",
    email: "",
    logoPath: "",
    watermarkPath: "",
  },
};

async function clickButton(session, scope, labels) {
  const id = `shot-${Math.random().toString(36).slice(2)}`;
  await waitFor(
    () =>
      session.execute(
        `const [scope, labels, id] = arguments;
         const b = Array.from(document.querySelectorAll(scope + " button")).find(
           (e) => labels.includes(e.textContent.trim()) || labels.includes(e.getAttribute("aria-label")));
         if (!b || b.disabled) return false;
         b.dataset.shot = id;
         return true;`,
        scope,
        labels,
        id,
      ),
    30000,
    `a button ${labels.join(" / ")}`,
  );
  await session.click(await session.findElement(`[data-shot="${id}"]`));
}

async function openCard(session, galleryId) {
  await session.navigate(`${ORIGIN}/galleries/${galleryId}`);
  await session.waitForPage();
  await clickButton(session, "main", ["Gallery business card", "Carte de visite de la galerie"]);
  await waitFor(
    () => session.execute(`const img = document.querySelector('[role="dialog"] img'); return !!img && img.complete;`),
    30000,
    "the card's preview",
  );
}

async function shoot(name, env, { saveCard = false } = {}) {
  const studio = await launchStudio({ settings, env });
  try {
    const { session, home } = studio;
    const create = async (request) => (await session.invoke("create_gallery", { request })).value;
    const plain = await create({ name: "Élise & Noé", isPublic: true, shouldSync: true, defaultPicturePrice: 5 });
    const long = await create({
      name: "Mariage de Camille et Antoine au domaine des Quatre Vents, Provence",
      isPublic: true,
      shouldSync: true,
      defaultPicturePrice: 5,
    });
    await session.invoke("mark_gallery_synced", { id: long.id });

    await session.setWindowRect({ width: 1200, height: 800 });
    await openCard(session, plain.galleryId);
    screenshot(join(out, `${name}-unpublished.png`));
    if (saveCard) {
      const path = join(home, `${name}-card.png`);
      await clickButton(session, '[role="dialog"]', ["Save image", "Enregistrer l'image"]);
      await saveAs(path);
      await waitFor(
        () => session.execute(`return document.querySelectorAll('[role="dialog"] [role="status"]').length > 0;`),
        30000,
        "the saved line",
      );
      screenshot(join(out, `${name}-saved.png`));
      copyFileSync(path, join(out, `${name}-card.png`));
    }

    await openCard(session, long.galleryId);
    screenshot(join(out, `${name}-published.png`));

    await session.setWindowRect({ width: 800, height: 600 });
    await openCard(session, plain.galleryId);
    screenshot(join(out, `${name}-small.png`));
  } finally {
    await studio.close();
  }
}

try {
  await shoot("light-en", {}, { saveCard: true });
  await shoot("dark-en", { GTK_THEME: "Adwaita:dark" });
  await shoot("light-fr", french, { saveCard: true });
  await shoot("dark-fr", { ...french, GTK_THEME: "Adwaita:dark" });
} finally {
  rmSync(locales, { recursive: true, force: true });
}
