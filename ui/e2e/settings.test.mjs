// The Settings page in the real window: the root folder and the watermark chosen in the native
// dialogs and saved through the real settings commands with a real keyring, the language and its
// memory across restarts, the Kestrune card, and the sale formats against a fake cloud shop.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";

import { appBinary, homeEnvironment, waitFor } from "./support/webdriver.mjs";
import { launchStudio, requireKeyring } from "./support/app.mjs";
import { kestruneSuccess, startFakeServer } from "./support/fake-server.mjs";
import { acceptAlert, chooseFiles, chooseFolder, openDialogs } from "./support/native-dialogs.mjs";
import { clickButton, findLabelled, poller, retype, WAIT_MS } from "./support/page.mjs";

const invokeBinary = join(dirname(appBinary), "vellomar-invoke");

/** What the Settings page shows, read in one script. */
function page(session) {
  return session.execute(`
    const screen = document.querySelector('[data-screen="settings"]');
    const card = (name) => screen?.querySelector('[data-card="' + name + '"]') ?? null;
    const status = (within) => {
      const line = within?.querySelector('[role="status"]');
      return line ? { text: line.textContent, ok: line.dataset.ok === "true" } : null;
    };
    const server = screen?.querySelector('[role="region"]');
    const img = card("pictures")?.querySelector("img");
    const formatsSave = Array.from(card("formats")?.querySelectorAll("button") ?? []).pop();
    const save = Array.from(screen?.querySelectorAll(":scope > div:last-child button") ?? []).pop();
    return {
      title: screen?.querySelector("h1")?.textContent ?? null,
      welcome: document.querySelector("header h2")?.textContent ?? null,
      endpoint: card("api")?.querySelector('input[type="url"]')?.value ?? null,
      apiKey: card("api")?.querySelector('input[type="password"]')?.value ?? null,
      root: card("storage")?.querySelector("input")?.value ?? null,
      preview: img ? (img.complete ? img.naturalWidth : 0) : null,
      pressed: Array.from(card("language")?.querySelectorAll('button[aria-pressed="true"]') ?? [], (b) => b.textContent),
      save: save ? { text: save.textContent, disabled: save.disabled } : null,
      saveError: status(screen?.querySelector(":scope > div:last-child")),
      server: server ? { field: server.querySelector("input").value, status: status(server) } : null,
      formats: Array.from(card("formats")?.querySelectorAll("li") ?? [], (li) => [
        li.querySelector("input").value,
        li.querySelector('input[type="number"]').value,
      ]),
      formatsNote: card("formats")?.querySelector("p.text-warn")?.textContent ?? null,
      formatsStatus: status(card("formats")),
      formatsSave: formatsSave ? { text: formatsSave.textContent, disabled: formatsSave.disabled } : null,
    };
  `);
}

const pageWhen = poller(page);

/** The n-th field of the formats card matching `css` (name fields or price fields). */
async function formatField(session, css, index) {
  return (await session.findElements(`[data-card="formats"] li ${css}`))[index];
}

/**
 * Follows the sidebar link to Settings and waits for the stored settings on the page: the page shows
 * before they have loaded, with empty fields. Every studio here has a root folder.
 */
async function openSettings(session) {
  await session.click(await session.findElement('nav a[href="/settings"]'));
  return pageWhen(session, (p) => p.title !== null && !!p.root, "the Settings page with the stored settings");
}

/** get_settings in a process of its own, with the application's home and session bus. */
function nativeSettings(home) {
  const answer = execFileSync(invokeBinary, ["get_settings"], {
    env: { ...process.env, ...homeEnvironment(home) },
    encoding: "utf8",
  });
  return JSON.parse(answer);
}

/** Every file below a folder. */
function filesBelow(folder) {
  const found = [];
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) found.push(...filesBelow(path));
    else if (entry.isFile()) found.push(path);
  }
  return found;
}

/** Items of the keyring holding the application's access key. */
function keyringItems() {
  const answer = execFileSync(
    "gdbus",
    [
      "call",
      "--session",
      "--dest",
      "org.freedesktop.secrets",
      "--object-path",
      "/org/freedesktop/secrets",
      "--method",
      "org.freedesktop.Secret.Service.SearchItems",
      "{'entry': 'access-key'}",
    ],
    { encoding: "utf8" },
  );
  return [...answer.matchAll(/'(\/org\/freedesktop\/secrets\/collection\/[^']+)'/g)].map((match) => match[1]);
}

/** A PNG made by ImageMagick: a transparent picture with a mark. */
function makePng(path, width, height) {
  execFileSync("convert", [
    "-size",
    `${width}x${height}`,
    "xc:none",
    "-fill",
    "#46ca85",
    "-draw",
    `rectangle 4,4 ${width - 5},${height - 5}`,
    path,
  ]);
  return path;
}

before(() => requireKeyring());

describe("saving through the native side", () => {
  let studio;
  let shop;
  before(async () => {
    shop = await startFakeServer(() => ({ status: 200, json: [] }));
    // The shop's address is saved, the access key not yet.
    studio = await launchStudio({ settings: { serverEndpoint: shop.url } });
    // Each native dialog holds the page's script until it closes.
    await studio.session.setTimeouts({ script: 120000 });
  });
  after(async () => {
    await studio?.close();
    await shop?.close();
  });

  test("a root folder, a watermark and an access key chosen on the page are saved once, and only then", async () => {
    const { session, home } = studio;
    const root = join(home, "Studio photos");
    mkdirSync(root);
    const pictures = join(home, "Pictures");
    mkdirSync(pictures);
    const watermark = makePng(join(pictures, "Logo.png"), 321, 123);
    const key = `vk-${Date.now().toString(36)}-secret`;

    let shown = await openSettings(session);
    assert.equal(shown.root, studio.root);
    assert.equal(shown.endpoint, shop.url);
    assert.equal(shown.apiKey, "");
    assert.equal(shown.preview, null);
    assert.equal(
      shown.formatsNote,
      "Enter your studio's access key first: the formats are kept in your Quorvane account.",
    );

    // The choosers answer only once closed: click without waiting, then answer them.
    const browsing = clickButton(session, "Browse");
    await chooseFolder(root, { title: "Select Local Root Folder" });
    await browsing;
    await pageWhen(session, (p) => p.root === root, "the chosen root folder");

    const selecting = clickButton(session, "Select Watermark");
    await chooseFiles([watermark]);
    await selecting;
    // The dialog opened the chosen file to the page: the preview reads it where it lies.
    await pageWhen(session, (p) => p.preview === 321, "the chosen watermark in the preview");

    await session.sendKeys(await session.findElement('[data-card="api"] input[type="password"]'), key);
    await retype(session, await session.findElement('[data-card="api"] input[type="url"]'), `${shop.url}///`);
    // Without a saved access key nothing was asked of the shop, though its address was saved.
    assert.deepEqual(shop.requests, []);

    await clickButton(session, "Save Settings");
    // The page's alert, as a dialog of the application.
    assert.equal(await acceptAlert(), "Settings saved successfully!");

    // The copies now come from the stored answer: the address cleaned, the watermark imported.
    shown = await pageWhen(
      session,
      (p) => p.endpoint === shop.url && p.save?.text === "Save Settings" && p.preview === 321,
      "the saved settings on the page",
    );
    assert.equal(shown.saveError, null);
    assert.deepEqual(await openDialogs(), [], "a second alert");

    const stored = nativeSettings(home);
    assert.equal(stored.apiKey, key);
    assert.equal(stored.localRootFolder, root);
    assert.equal(stored.serverEndpoint, shop.url);
    assert.equal(stored.dataFolder, null);
    assert.match(stored.owner.watermarkPath, /\/watermark\.png$/);
    assert.ok(stored.owner.watermarkPath.startsWith(home), stored.owner.watermarkPath);
    assert.deepEqual(readFileSync(stored.owner.watermarkPath), readFileSync(watermark));
    assert.deepEqual(
      { ...stored.owner, watermarkPath: "" },
      { name: "", companyName: "", address: "", email: "", logoPath: "", watermarkPath: "" },
    );

    // The key lives in the keyring and nowhere under the home folder.
    assert.equal(keyringItems().length, 1);
    const holding = filesBelow(home).filter(
      (file) => statSync(file).size < 64 << 20 && readFileSync(file).includes(key),
    );
    assert.deepEqual(holding, []);

    // The formats follow the saved key: now they are asked for, with it.
    const asked = await waitFor(
      () => shop.requests.find((request) => request.path === "/api/Ingest/formats"),
      WAIT_MS,
      "the formats request",
    );
    assert.equal(asked.headers.apikey, key);
    assert.equal(asked.headers["x-client"], "vellomar");
  });

  test("the preview shows the imported copy, also once the chosen file is gone", async () => {
    const { session, home } = studio;
    const stored = nativeSettings(home);
    rmSync(join(home, "Pictures"), { recursive: true, force: true });
    await session.click(await session.findElement('nav a[href="/"]'));
    await waitFor(
      () => session.execute(`return !document.querySelector('[data-screen="settings"]');`),
      WAIT_MS,
      "the dashboard",
    );
    const shown = await openSettings(session);
    await pageWhen(session, (p) => p.preview === 321, "the imported copy in the preview");
    assert.equal(shown.root, stored.localRootFolder);

    // Saved again unchanged, the copy names itself and nothing is imported twice.
    await clickButton(session, "Save Settings");
    await acceptAlert();
    await pageWhen(session, (p) => p.save?.text === "Save Settings", "the end of the save");
    assert.deepEqual(nativeSettings(home), stored);
  });
});

describe("the language", () => {
  let shop;
  before(async () => {
    shop = await startFakeServer((request) =>
      request.path === "/api/Ingest/formats"
        ? {
            status: 200,
            json: [
              { id: 1, name: "Digital photo", price: 5, isDigital: true, sortOrder: 0 },
              { id: 2, name: "Print", price: 9, isDigital: false, sortOrder: 1 },
            ],
          }
        : { status: 200, json: [] },
    );
  });
  after(async () => {
    await shop?.close();
  });

  /** Every text of the page: its text nodes and the texts of placeholders, hover texts and labels. */
  function texts(session) {
    return session.execute(`
      const screen = document.querySelector('[data-screen="settings"]');
      const found = [];
      const walker = document.createTreeWalker(screen, NodeFilter.SHOW_TEXT);
      while (walker.nextNode()) {
        const text = walker.currentNode.textContent.trim();
        if (text) found.push(text);
      }
      for (const element of screen.querySelectorAll("[placeholder], [title], [aria-label], img[alt]")) {
        for (const name of ["placeholder", "title", "aria-label", "alt"]) {
          const text = element.getAttribute(name);
          if (text) found.push(text);
        }
      }
      return found.sort();
    `);
  }

  // The same in both languages: product words, the language names, "Format", the currency, addresses.
  const neutral = (text) =>
    ["Kestrune", "English", "Français", "Format", "€"].includes(text) || /^https?:\/\//.test(text);

  test("switching changes every text of the page at once, and the choice survives restarts", async () => {
    const first = await launchStudio({ settings: { apiKey: "lang-key", serverEndpoint: shop.url } });
    const { home } = first;
    let english;
    try {
      const { session } = first;
      await openSettings(session);
      await pageWhen(session, (p) => p.formats.length === 2 && p.pressed.join() === "English", "the page in English");
      // The Remove button of a format and the watermark controls are part of what is read.
      english = await texts(session);
      assert.ok(english.includes("Settings") && english.includes("Remove"), english.join(" | "));

      await clickButton(session, "Français");
      const shown = await pageWhen(session, (p) => p.title === "Paramètres", "the page in French");
      assert.deepEqual(shown.pressed, ["Français"]);
      assert.equal(shown.welcome, "Bienvenue sur Vellomar");
      const french = await texts(session);
      const unchanged = english.filter((text) => !neutral(text) && french.includes(text));
      assert.deepEqual(unchanged, []);
      for (const text of [
        "Configuration de l'API",
        "Formats et prix",
        "Supprimer",
        "Enregistrer les paramètres",
        "Enregistrer et tester",
      ]) {
        assert.ok(french.includes(text), `${text} in ${french.join(" | ")}`);
      }
    } finally {
      await first.close({ keepHome: true });
    }

    const second = await launchStudio({ home, settings: null });
    try {
      const { session } = second;
      const shown = await pageWhen(session, (p) => p.welcome === "Bienvenue sur Vellomar", "French after a restart");
      assert.equal(shown.welcome, "Bienvenue sur Vellomar");
      await openSettings(session);
      await pageWhen(
        session,
        (p) => p.formats.length === 2 && p.pressed.join() === "Français",
        "the French Settings page",
      );

      await clickButton(session, "English");
      await pageWhen(
        session,
        (p) => p.title === "Settings" && p.pressed.join() === "English",
        "the page in English again",
      );
      assert.deepEqual(await texts(session), english);
    } finally {
      await second.close({ keepHome: true });
    }

    const third = await launchStudio({ home, settings: null });
    try {
      await pageWhen(third.session, (p) => p.welcome === "Welcome to Vellomar", "English after a restart");
    } finally {
      await third.close();
    }
  });
});

describe("the Kestrune card", () => {
  let studio;
  let server;
  before(async () => {
    server = await startFakeServer((request) => (request.path === "/api/Gallery" ? kestruneSuccess([]) : null));
    studio = await launchStudio();
  });
  after(async () => {
    await studio?.close();
    await server?.close();
  });

  const stored = (session) => session.execute(`return localStorage.getItem("vellomar.kestruneUrl");`);

  test("stores the address cleaned, keeps the field as typed and shows each result", async () => {
    const { session } = studio;
    await openSettings(session);
    const field = await session.findElement('[data-screen="settings"] [role="region"] input');

    await session.sendKeys(field, `  ${server.url}//  `);
    await clickButton(session, "Save and test");
    let shown = await pageWhen(session, (p) => p.server.status !== null, "the test's result");
    assert.deepEqual(shown.server.status, { text: "Connected to the Kestrune.", ok: true });
    assert.equal(shown.server.field, `  ${server.url}//  `);
    assert.equal(await stored(session), server.url);
    assert.equal(server.requests.at(-1).path, "/api/Gallery");

    server.respond = () => ({ status: 500, json: { success: false, error: "The disk is full" } });
    await clickButton(session, "Save and test");
    shown = await pageWhen(session, (p) => p.server.status?.ok === false, "the failure");
    assert.equal(shown.server.status.text, "The disk is full");
    assert.equal(await stored(session), server.url);

    await retype(session, field, "");
    await clickButton(session, "Save and test");
    shown = await pageWhen(session, (p) => p.server.status?.ok === true, "the removal");
    assert.equal(shown.server.status.text, "Kestrune removed.");
    assert.equal(await stored(session), null);
  });
});

describe("the sale formats", () => {
  let studio;
  let shop;
  let formats;
  let failNextSave;
  before(async () => {
    formats = [
      { id: 11, name: "Digital photo", price: 5, isDigital: true, sortOrder: 0, currency: "EUR" },
      { id: 12, name: "Print A4", price: 12.5, isDigital: false, sortOrder: 1, paper: { kind: "matte" } },
      { id: 13, name: "Canvas", price: 40, isDigital: false, sortOrder: 2 },
    ];
    shop = await startFakeServer((request) => {
      // Anything else (the delivery's question for ordered originals) gets an empty list.
      if (request.path !== "/api/Ingest/formats") return { status: 200, json: [] };
      if (request.method === "GET") return { status: 200, json: formats };
      if (failNextSave) {
        failNextSave = false;
        return { status: 500, text: "Quota of formats exceeded" };
      }
      formats = request.json.map((format, index) => ({ ...format, id: format.id ?? 100 + index }));
      return { status: 200, json: formats };
    });
    studio = await launchStudio({ settings: { apiKey: "formats-key", serverEndpoint: shop.url } });
  });
  after(async () => {
    await studio?.close();
    await shop?.close();
  });

  test("loaded, renamed, reordered and extended, then saved in display order with their own keys", async () => {
    const { session } = studio;
    await openSettings(session);
    let shown = await pageWhen(session, (p) => p.formats.length === 3, "the shop's formats");
    assert.deepEqual(shown.formats, [
      ["Digital photo", "5"],
      ["Print A4", "12.5"],
      ["Canvas", "40"],
    ]);
    assert.equal(shown.formatsSave.disabled, true);

    await retype(session, await formatField(session, 'input:not([type="number"])', 1), "Print A3 ");
    await session.click(await findLabelled(session, `[data-card="formats"] li:nth-child(3) button`, "Move up"));
    await pageWhen(session, (p) => p.formats[1]?.[0] === "Canvas", "Canvas moved up");
    await clickButton(session, "Add a format", '[data-card="formats"]');
    await pageWhen(session, (p) => p.formats.length === 4, "the new row");
    await session.sendKeys(await formatField(session, 'input:not([type="number"])', 3), " canvas");
    await retype(session, await formatField(session, 'input[type="number"]', 3), "9.9");

    // Two names equal but for case and blanks: the list cannot be saved.
    shown = await pageWhen(session, (p) => p.formats[3]?.[1] === "9.9", "the new price");
    assert.equal(shown.formatsSave.disabled, true);
    await retype(session, await formatField(session, 'input:not([type="number"])', 3), "Mug");
    shown = await pageWhen(session, (p) => p.formatsSave.disabled === false, "a valid list");

    // A refusal with a text body shows that text, and the edits stay for another try.
    failNextSave = true;
    await clickButton(session, "Save the formats", '[data-card="formats"]');
    shown = await pageWhen(session, (p) => p.formatsStatus !== null, "the refusal");
    assert.deepEqual(shown.formatsStatus, {
      text: "The formats could not be saved. Quota of formats exceeded",
      ok: false,
    });
    assert.deepEqual(
      shown.formats.map(([name]) => name),
      ["Digital photo", "Canvas", "Print A3 ", "Mug"],
    );
    assert.equal(shown.formatsSave.disabled, false);

    shop.clear();
    await clickButton(session, "Save the formats", '[data-card="formats"]');
    shown = await pageWhen(session, (p) => p.formatsStatus?.ok === true, "the saved formats");
    assert.equal(shown.formatsStatus.text, "Formats saved");
    const put = shop.requests.find((request) => request.method === "PUT");
    assert.equal(put.headers.apikey, "formats-key");
    assert.deepEqual(put.json, [
      { id: 11, name: "Digital photo", price: 5, isDigital: true, sortOrder: 0, currency: "EUR" },
      { id: 13, name: "Canvas", price: 40, isDigital: false, sortOrder: 1 },
      { id: 12, name: "Print A3", price: 12.5, isDigital: false, sortOrder: 2, paper: { kind: "matte" } },
      { id: null, name: "Mug", price: 9.9, isDigital: false, sortOrder: 3 },
    ]);
    assert.deepEqual(shown.formats, [
      ["Digital photo", "5"],
      ["Canvas", "40"],
      ["Print A3", "12.5"],
      ["Mug", "9.9"],
    ]);
    assert.equal(shown.formatsSave.disabled, true);
  });
});
