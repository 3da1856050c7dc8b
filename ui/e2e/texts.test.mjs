// Texts the Settings page gets from the user and from the cloud shop, in the real web view: a
// price written with a decimal comma, a save that the shop answers without the list, and a
// refusal whose body is one long word. And the longer French texts at the smallest window with
// large text, on every screen and dialog.

import assert from "node:assert/strict";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { waitFor } from "./support/webdriver.mjs";
import { createGallery, launchStudio, makeJpeg, openRoute, importPictures, requireKeyring } from "./support/app.mjs";
import { kestruneSuccess, startFakeServer } from "./support/fake-server.mjs";
import { compileLocales } from "./support/looks.mjs";
import { clickButton, erase, markLabelled, poller, WAIT_MS } from "./support/page.mjs";

/** The formats card and the room the page takes, read in one script. */
function page(session) {
  return session.execute(`
    const card = document.querySelector('[data-card="formats"]');
    const main = document.querySelector("main");
    const line = card?.querySelector('[role="status"]');
    const save = Array.from(card?.querySelectorAll("button") ?? []).pop();
    return {
      prices: Array.from(card?.querySelectorAll('input[type="number"]') ?? [], (input) => ({
        invalid: input.getAttribute("aria-invalid"),
        badInput: input.validity.badInput,
      })),
      save: save ? { text: save.textContent, disabled: save.disabled } : null,
      status: line
        ? {
            ok: line.dataset.ok === "true",
            start: line.textContent.slice(0, 40),
            length: line.textContent.length,
            title: line.title.length,
            height: line.getBoundingClientRect().height,
            lineHeight: parseFloat(getComputedStyle(line).lineHeight),
            inside: line.getBoundingClientRect().right <= card.getBoundingClientRect().right,
          }
        : null,
      sideways: main.scrollWidth - main.clientWidth,
    };
  `);
}

const pageWhen = poller(page);

const formats = [
  { id: 1, name: "Digital photo", price: 5, isDigital: true, sortOrder: 0 },
  { id: 2, name: "Print A4", price: 12, isDigital: false, sortOrder: 1 },
];

describe("the sale formats' texts", () => {
  let studio;
  let shop;
  let answer;
  before(async () => {
    requireKeyring();
    shop = await startFakeServer((request) => {
      if (request.path !== "/api/Ingest/formats") return { status: 200, json: [] };
      if (request.method === "GET") return { status: 200, json: formats };
      return answer;
    });
    studio = await launchStudio({ settings: { apiKey: "texts-key", serverEndpoint: shop.url } });
  });
  after(async () => {
    await studio?.close();
    await shop?.close();
  });

  test("a decimal comma, a save without a list, a refusal of 300 KB", async () => {
    const { session } = studio;
    await session.click(await session.findElement('nav a[href="/settings"]'));
    await pageWhen(session, (p) => p.prices.length === 2, "the shop's formats");
    const price = (await session.findElements('[data-card="formats"] input[type="number"]'))[1];

    // The web view cannot read "12,5": the price is no number, not a free print.
    await erase(session, price);
    await session.sendKeys(price, "12,5");
    let shown = await pageWhen(session, (p) => p.prices[1].badInput, "the unreadable price");
    assert.deepEqual(shown.prices[1], { invalid: "true", badInput: true });
    assert.equal(shown.save.disabled, true);

    // Emptied, the field gives 0.
    await erase(session, price);
    shown = await pageWhen(session, (p) => !p.prices[1].badInput && p.save.disabled === false, "an emptied price");
    assert.equal(shown.prices[1].invalid, "false");

    // A 204 is a save.
    answer = { status: 204, text: "" };
    await clickButton(session, "Save the formats", '[data-card="formats"]');
    shown = await pageWhen(session, (p) => p.status !== null, "the answer to the save");
    assert.deepEqual([shown.status.ok, shown.status.start], [true, "Formats saved"]);
    const put = shop.requests.find((request) => request.method === "PUT");
    assert.deepEqual(
      put.json.map(({ name, price }) => [name, price]),
      [
        ["Digital photo", 5],
        ["Print A4", 0],
      ],
    );

    // A refusal of one long word stays inside its card in a few lines, the whole on hover.
    const body = "E".repeat(300_000);
    answer = { status: 500, text: body };
    // The saved rows are drawn afresh.
    const savedPrice = (await session.findElements('[data-card="formats"] input[type="number"]'))[1];
    await session.sendKeys(savedPrice, "3");
    await clickButton(session, "Save the formats", '[data-card="formats"]', { enabled: true });
    shown = await pageWhen(session, (p) => p.status?.ok === false, "the refusal");
    const label = "The formats could not be saved. ";
    assert.equal(shown.status.length, label.length + body.length);
    assert.equal(shown.status.title, label.length + body.length);
    assert.equal(shown.status.inside, true);
    assert.ok(shown.status.height <= 3 * shown.status.lineHeight + 1, `${shown.status.height} px high`);
    assert.equal(shown.sideways, 0);
  });
});

/**
 * How far the page reaches past the window's sides: the document's and the main area's sideways
 * scroll, and every visible control whose box is not inside the viewport.
 */
function overflow(session) {
  return session.execute(`
    const main = document.querySelector("main");
    const controls = document.querySelectorAll("button, a[href], input, select, textarea, [role=status]");
    const outside = Array.from(controls).flatMap((control) => {
      const box = control.getBoundingClientRect();
      if (box.width === 0 || getComputedStyle(control).visibility === "hidden") return [];
      if (control.closest(".gallery-overlay")) return [];
      const out = Math.max(0 - box.left, box.right - innerWidth);
      return out > 0.5 ? [(control.getAttribute("aria-label") || control.textContent.trim()).slice(0, 40) + " +" + Math.ceil(out) + "px"] : [];
    });
    return {
      viewport: [innerWidth, innerHeight],
      sideways: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      mainSideways: main.scrollWidth - main.clientWidth,
      outside,
    };
  `);
}

describe("French at the smallest window with large text", () => {
  let studio;
  let kestrune;
  let locales;
  let gallery;
  const work = mkdtempSync(join(tmpdir(), "vellomar-texts-"));
  before(async () => {
    locales = compileLocales(["fr_BE"]);
    kestrune = await startFakeServer((request) => {
      if (request.path === "/api/Gallery" && request.method === "GET") return kestruneSuccess([]);
      if (request.path === "/api/Gallery/kst-1") {
        return kestruneSuccess({
          galleryId: "kst-1",
          name: "Portraits de printemps",
          description: "Sur le Kestrune du studio",
          isPublic: true,
          hasPassword: false,
          pictureCount: 1,
          createdAt: "2025-04-02T09:00:00Z",
          publishToCloud: true,
          syncedToCloud: false,
          pictures: [{ id: 1, originalFileName: "anna.jpg", thumbnailPath: "thumbs/anna.jpg", syncedToCloud: false }],
        });
      }
      return null;
    });
    studio = await launchStudio({
      kestruneUrl: kestrune.url,
      env: { ...locales.env("fr_BE.UTF-8"), GDK_DPI_SCALE: "1.25" },
    });
    await studio.session.setWindowRect({ width: 800, height: 600 });
    gallery = await createGallery(studio.session, {
      name: "Mariage de Claire et Thomas au château",
      isPublic: true,
      shouldSync: true,
      defaultPicturePrice: 5,
    });
    await importPictures(studio.session, gallery.galleryId, [makeJpeg(join(work, "DSC_4210.jpg"), 600, 400)]);
  });
  after(async () => {
    await studio?.close();
    await kestrune?.close();
    locales?.remove();
    rmSync(work, { recursive: true, force: true });
  });

  test("no screen or dialog scrolls sideways or puts a control outside the window", async () => {
    const { session } = studio;
    const opened = (css) => `return !!document.querySelector('${css}');`;
    const dialog = (label) => async () => {
      // A click from the script: WebDriver's pointer misses under the text scale.
      const button = await markLabelled(session, "main button", label, { enabled: true });
      await session.execute(`document.querySelector(arguments[0]).click();`, button);
      await waitFor(() => session.execute(opened('[role="dialog"] h2')), WAIT_MS, `the dialog of ${label}`);
    };
    const views = [
      ["dashboard", "/", opened('main [data-screen="dashboard"]')],
      ["gallery list", "/galleries", opened("main [data-screen] h1")],
      ["New Gallery", "/galleries", opened("main [data-screen] h1"), dialog("Nouvelle galerie")],
      ["local gallery", `/galleries/${gallery.galleryId}`, opened("[data-picture] img")],
      ["Edit Gallery", `/galleries/${gallery.galleryId}`, opened("main h1"), dialog("Paramètres de la galerie")],
      ["business card", `/galleries/${gallery.galleryId}`, opened("main h1"), dialog("Carte de visite de la galerie")],
      ["Kestrune gallery", "/galleries/kst-1?src=server", opened("[data-picture]")],
      ["settings", "/settings", opened('main [data-screen="settings"]')],
      ["sync page", "/sync", opened('main [data-screen="sync"]')],
    ];
    const found = {};
    for (const [name, path, ready, open] of views) {
      await openRoute(session, path);
      await waitFor(() => session.execute(ready), WAIT_MS, name);
      await open?.();
      found[name] = await overflow(session);
    }
    // The scale took effect: 800 x 600 at 1.25.
    assert.deepEqual(found.dashboard.viewport, [640, 480]);
    const faults = Object.entries(found).filter(
      ([, o]) => o.sideways > 0 || o.mainSideways > 0 || o.outside.length > 0,
    );
    assert.deepEqual(Object.fromEntries(faults), {});
  });
});
