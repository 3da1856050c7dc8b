// Screenshots of the gallery business card: the dialog for an unpublished gallery (with its
// warning) and for a published one with a long name, in light and dark mode, in English and
// French, in the default window and at its smallest size; and the saved card images themselves.
// Not part of the test suite.
//
//   VELLOMAR_APP=<binary> xvfb-run -a -s "-screen 0 1280x900x24" dbus-run-session -- \
//     node e2e/screenshots/card.mjs <output folder>

import { copyFileSync } from "node:fs";
import { join } from "node:path";

import { waitFor } from "../support/webdriver.mjs";
import { createGallery, launchStudio, openRoute, screenshot } from "../support/app.mjs";
import { compileLocales, looks, outputFolder } from "../support/looks.mjs";
import { saveAs } from "../support/native-dialogs.mjs";
import { clickButton } from "../support/page.mjs";

const out = outputFolder("card.mjs");
const locales = compileLocales(["fr_BE"]);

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

async function openCard(session, galleryId) {
  await openRoute(session, `/galleries/${galleryId}`);
  await clickButton(session, ["Gallery business card", "Carte de visite de la galerie"], "main", { enabled: true });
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
    const plain = await createGallery(session, { name: "Élise & Noé", shouldSync: true, defaultPicturePrice: 5 });
    const long = await createGallery(session, {
      name: "Mariage de Camille et Antoine au domaine des Quatre Vents, Provence",
      shouldSync: true,
      defaultPicturePrice: 5,
    });
    await session.invoke("mark_gallery_synced", { id: long.id });

    await session.setWindowRect({ width: 1200, height: 800 });
    await openCard(session, plain.galleryId);
    screenshot(join(out, `${name}-unpublished.png`));
    if (saveCard) {
      const path = join(home, `${name}-card.png`);
      await clickButton(session, ["Save image", "Enregistrer l'image"], '[role="dialog"]', { enabled: true });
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
  for (const look of looks(locales)) await shoot(look.name, look.env, { saveCard: look.theme === "light" });
} finally {
  locales.remove();
}
