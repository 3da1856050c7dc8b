// Screenshots of the native dialogs over the window (the add-pictures and root-folder choosers,
// the card's save chooser, the page's alert) and of a failed publication, light and dark, English
// and French. Not part of the test suite:
//
//   VELLOMAR_APP=<binary> xvfb-run -a -s "-screen 0 1280x900x24" ../tests/support/with_keyring.sh \
//     node e2e/screenshots/native-dialogs.mjs <output folder>

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { waitFor } from "../support/webdriver.mjs";
import {
  createGallery,
  goTo,
  importPictures,
  launchStudio,
  makeJpeg,
  openRoute,
  requireKeyring,
  screenshot,
} from "../support/app.mjs";
import { startFakeServer } from "../support/fake-server.mjs";
import { compileLocales, looks, outputFolder } from "../support/looks.mjs";
import { acceptAlert, cancelDialog, dialogTexts } from "../support/native-dialogs.mjs";
import { afterPaint, clickButton } from "../support/page.mjs";

const output = outputFolder("native-dialogs.mjs");
const work = mkdtempSync(join(tmpdir(), "vellomar-shots-"));
const locales = compileLocales(["fr_BE"]);
const sources = [makeJpeg(join(work, "photo-1.jpg"), 1200, 800), makeJpeg(join(work, "photo-2.jpg"), 800, 1200)];

// The shop refuses the gallery, so that its publication fails.
const shop = await startFakeServer((request) => {
  if (request.path === "/api/Delivery/pending") return { status: 200, json: [] };
  if (request.path === "/api/Ingest/gallery") return { status: 503, text: "Service unavailable" };
  return null;
});
requireKeyring();

const TEXTS = {
  en: {
    add: "Add Photos",
    browse: "Browse",
    card: "Gallery business card",
    save: "Save image",
    close: "Cancel",
    settings: "Save Settings",
  },
  fr: {
    add: "Ajouter des photos",
    browse: "Parcourir",
    card: "Carte de visite de la galerie",
    save: "Enregistrer l'image",
    close: "Annuler",
    settings: "Enregistrer les paramètres",
  },
};

/** Opens a dialog by a click, shoots it once its texts are there, and closes it. */
async function shootDialog(click, name, close = (title) => cancelDialog({ title })) {
  const clicking = click();
  const { title } = await dialogTexts();
  screenshot(resolve(output, name));
  await close(title);
  await clicking;
}

try {
  for (const variant of looks(locales)) {
    const texts = variant.name.endsWith("fr") ? TEXTS.fr : TEXTS.en;
    const studio = await launchStudio({ settings: { apiKey: "shots", serverEndpoint: shop.url }, env: variant.env });
    const { session } = studio;
    await session.setTimeouts({ script: 120000 });
    try {
      const { galleryId } = await createGallery(session, { name: "Mariage Claire & Tom", shouldSync: true });
      await importPictures(session, galleryId, sources);
      await openRoute(session, `/galleries/${galleryId}`);
      await waitFor(
        () => session.execute(`return document.querySelectorAll('main img[src^="blob:"]').length === 2;`),
        30000,
        "the pictures",
      );

      await session.click(await session.findElement('[data-publish="button"]'));
      await waitFor(
        () => session.execute(`return !!document.querySelector('[data-publish="failure"]');`),
        30000,
        "the failure",
      );
      await afterPaint(session, 300);
      screenshot(resolve(output, `publish-failed-${variant.name}.png`));

      await shootDialog(() => clickButton(session, texts.add), `open-${variant.name}.png`);
      await clickButton(session, texts.card);
      await shootDialog(() => clickButton(session, texts.save, '[role="dialog"]'), `save-${variant.name}.png`);
      await clickButton(session, texts.close, '[role="dialog"]');

      await goTo(session, "/settings", "settings");
      await shootDialog(() => clickButton(session, texts.browse), `folder-${variant.name}.png`);
      await shootDialog(
        () => clickButton(session, texts.settings),
        `alert-${variant.name}.png`,
        () => acceptAlert(),
      );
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
