// The dashboard, the gallery list and the create dialog in the real window: local galleries
// through the real native commands, Kestrune galleries on a fake server, merged newest first,
// and the failures of either source shown to the user.

import assert from "node:assert/strict";
import { linkSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { createGallery, launchStudio, makeJpeg, openRoute, readMetadata, setKestruneUrl } from "./support/app.mjs";
import { closedPort, kestruneSuccess, startFakeServer } from "./support/fake-server.mjs";
import { erase, poller, retype } from "./support/page.mjs";

const TIE = "2024-05-01T10:00:00+00:00";

/** What the screen shows, read in one script. */
function shown(session) {
  return session.execute(`
    const text = (css) => document.querySelector(css)?.textContent ?? null;
    const cover = (element) => {
      const img = element.querySelector("img");
      return img ? { src: img.getAttribute("src"), width: img.complete ? img.naturalWidth : 0 } : null;
    };
    return {
      path: location.pathname + location.search,
      screen: document.querySelector("main [data-screen]")?.dataset.screen ?? null,
      cards: Array.from(document.querySelectorAll("[data-gallery-card]"), (card) => ({
        name: card.querySelector("h3")?.textContent ?? null,
        href: card.getAttribute("href"),
        text: card.textContent,
        cover: cover(card),
      })),
      stats: Object.fromEntries(
        Array.from(document.querySelectorAll("[data-stat]"), (tile) => {
          const [label, value] = tile.querySelectorAll("p");
          return [label.textContent, Number(value.textContent)];
        }),
      ),
      recent: Array.from(document.querySelectorAll("[data-recent]"), (tile) => tile.getAttribute("href")),
      banner: text('[data-testid="server-banner"]'),
      alert: text('main [role="alert"]'),
      empty: text("main h3:not([data-gallery-card] h3)"),
      hint: document.querySelector('[data-screen="galleries"]')?.textContent.includes("Try a different search term") ?? false,
      loading: !!document.querySelector('[data-screen="galleries"] .animate-spin'),
      listingSeen: window.e2eListingSeen === true,
      dialog: text('[role="dialog"] h2'),
      dialogAlert: text('[role="dialog"] [role="alert"]'),
    };
  `);
}

const shownWhen = poller(shown);

const names = (state) => state.cards.map((card) => card.name);

/** A gallery folder written as the native side writes it, with a chosen creation time. */
function galleryFolder(root, record, { cover, pictures = 0 } = {}) {
  const folder = join(root, record.id);
  mkdirSync(join(folder, "originals"), { recursive: true });
  // The listing counts the files of originals.
  for (let n = 0; n < pictures; n += 1) writeFileSync(join(folder, "originals", `${n}.jpg`), "");
  mkdirSync(join(folder, "thumbnails"), { recursive: true });
  if (cover) makeJpeg(join(folder, "thumbnails", cover), 320, 180);
  const gallery = {
    galleryId: record.id,
    description: null,
    galleryDate: null,
    isPublic: true,
    hasPassword: false,
    pictureCount: 0,
    defaultPicturePrice: null,
    syncedToCloud: false,
    thumbnailPictureId: cover ? `${record.id}_0` : null,
    thumbnailUrl: cover ? `thumbnails/${cover}` : null,
    shouldSync: false,
    syncedPictures: [],
    ...record,
  };
  writeFileSync(join(folder, "metadata.json"), JSON.stringify(gallery, null, 2));
}

function serverGallery(galleryId, more) {
  return {
    galleryId,
    name: galleryId,
    isPublic: true,
    hasPassword: false,
    pictureCount: 0,
    syncedToCloud: false,
    publishToCloud: false,
    ...more,
  };
}

/**
 * Clicks the sidebar's link to the gallery list and waits until the listing that the visit starts
 * has answered and what `drawn` needs is on the screen. The store keeps the last listing, so until
 * the visit's own begins the list shows that one, not loading: the wait is on the list's spinner
 * having come (an observer notes it, however short it stays) and gone.
 */
async function openList(session, drawn) {
  await session.execute(`
    const spinner = '[data-screen="galleries"] .animate-spin';
    window.e2eListingSeen = false;
    window.e2eListingObserver?.disconnect();
    window.e2eListingObserver = new MutationObserver((records) => {
      const added = records.flatMap((record) => Array.from(record.addedNodes));
      if (added.some((node) => node.nodeType === 1 && (node.matches(spinner) || node.querySelector(spinner)))) {
        window.e2eListingSeen = true;
        window.e2eListingObserver.disconnect();
      }
    });
    window.e2eListingObserver.observe(document.body, { childList: true, subtree: true });
  `);
  await session.click(await session.findElement('nav a[href="/galleries"]'));
  return shownWhen(
    session,
    (state) => state.listingSeen && state.screen === "galleries" && !state.loading && drawn(state),
    "the gallery list drawn from the visit's listing",
  );
}

const isListing = (request) => request.method === "GET" && request.path === "/api/Gallery";

/**
 * A poller over the screen that also tells whether `server` had been asked for the gallery list
 * before the screen was read (`asked`): after `server.clear()`, a reading with `asked` and no
 * spinner is the answer of a listing started since.
 */
const askedWhen = (server) =>
  poller(async (session) => {
    const asked = server.requests.some(isListing);
    return { asked, ...(await shown(session)) };
  });

describe("galleries of both sources", () => {
  let studio;
  let kestrune;
  let listed;
  let localNewId;

  before(async () => {
    listed = [
      serverGallery("S-tie", { name: "Server tie", createdAt: TIE, pictureCount: 5 }),
      serverGallery("S-old", {
        name: "Server old",
        createdAt: "2020-01-01T00:00:00Z",
        isPublic: false,
        syncedToCloud: true,
      }),
    ];
    kestrune = await startFakeServer((request) => {
      if (request.method === "GET" && request.path === "/api/Gallery") {
        return kestruneSuccess(listed);
      }
      return null;
    });
    studio = await launchStudio({ kestruneUrl: kestrune.url });
    await studio.session.setWindowRect({ width: 1200, height: 800 });
    galleryFolder(
      studio.root,
      { id: "LocalTie0001", name: "Local tie", createdAt: TIE, syncedToCloud: true },
      { cover: "cover.jpg", pictures: 3 },
    );
    localNewId = (await createGallery(studio.session, { name: "Local new" })).galleryId;
  });

  after(async () => {
    await studio?.close();
    await kestrune?.close();
  });

  test("the list merges both sources newest first, local before Kestrune on a tie", async () => {
    const { session } = studio;
    const state = await openList(session, (s) => s.cards.length === 4 && s.cards[1].cover?.width > 0);
    assert.deepEqual(names(state), ["Local new", "Local tie", "Server tie", "Server old"]);
    assert.deepEqual(
      state.cards.map((card) => card.href),
      [
        `/galleries/${localNewId}`,
        "/galleries/LocalTie0001",
        "/galleries/S-tie?src=server",
        "/galleries/S-old?src=server",
      ],
    );
    const [, tie, serverTie, serverOld] = state.cards;
    assert.match(tie.text, /3 items.*Public.*☁ Synced/);
    assert.ok(tie.cover.src.startsWith("blob:"), tie.cover.src);
    assert.match(serverTie.text, /5 items.*Public.*Kestrune/);
    assert.doesNotMatch(serverTie.text, /Synced/);
    assert.match(serverOld.text, /Private.*Kestrune.*☁ Synced/);
    assert.equal(state.banner, null);
    assert.equal(state.alert, null);
    assert.ok(kestrune.requests.some(isListing));
  });

  test("the dashboard totals both sources and shows them newest first", async () => {
    const { session } = studio;
    // The dashboard shows no spinner: the Kestrune asked is the sign that its listing has begun.
    kestrune.clear();
    await session.click(await session.findElement('nav a[href="/"]'));
    const final = await askedWhen(kestrune)(
      session,
      (s) => s.asked && s.screen === "dashboard" && s.recent.length === 4,
      "four recent galleries from the dashboard's listing",
    );
    assert.deepEqual(final.stats, {
      "Total Galleries": 4,
      "Total Pictures": 8,
      "Synced Galleries": 2,
      Private: 2,
    });
    assert.deepEqual(final.recent, [
      `/galleries/${localNewId}`,
      "/galleries/LocalTie0001",
      "/galleries/S-tie?src=server",
      "/galleries/S-old?src=server",
    ]);
  });

  test("the search keeps the galleries whose name holds the text, whatever its case", async () => {
    const { session } = studio;
    await openList(session, (s) => s.cards.length === 4);
    const search = await session.findElement('[data-screen="galleries"] input[type="search"]');
    await session.sendKeys(search, "TIE");
    const found = await shownWhen(session, (s) => s.cards.length === 2, "two cards found");
    assert.deepEqual(names(found), ["Local tie", "Server tie"]);

    await session.sendKeys(search, "zzz");
    const none = await shownWhen(session, (s) => s.cards.length === 0, "no card");
    assert.equal(none.empty, "No galleries found");
    assert.ok(none.hint);
  });
});

describe("the create dialog", () => {
  let studio;
  let kestrune;

  before(async () => {
    kestrune = await startFakeServer((request) => {
      if (request.method === "GET" && request.path === "/api/Gallery") {
        return kestruneSuccess([]);
      }
      if (request.method === "POST" && request.path === "/api/Gallery") {
        const made = serverGallery("K-new", { ...request.json, createdAt: new Date().toISOString() });
        return kestruneSuccess(made);
      }
      if (request.method === "GET" && request.path === "/api/Gallery/K-new") {
        return kestruneSuccess(serverGallery("K-new", { name: "On the Kestrune", pictures: [] }));
      }
      return null;
    });
    studio = await launchStudio({ kestruneUrl: kestrune.url });
    await studio.session.setWindowRect({ width: 1200, height: 800 });
  });

  after(async () => {
    await studio?.close();
    await kestrune?.close();
  });

  // The dialog's Create button waits while the list is listed: the listing must have answered.
  async function openDialog(session) {
    kestrune.clear();
    await openRoute(session, "/galleries");
    await askedWhen(kestrune)(
      session,
      (s) => s.asked && s.screen === "galleries" && !s.loading,
      "the gallery list, listed",
    );
    await session.click(await session.findElement('[data-action="new-gallery"]'));
    await shownWhen(session, (s) => s.dialog === "Create New Gallery", "the create dialog");
  }

  const field = (session, css) => session.findElement(`[role="dialog"] ${css}`);

  test("a local gallery: the record on disk holds what was typed, and the page goes to it", async () => {
    const { session } = studio;
    await openDialog(session);
    // The backdrop covers the whole window, its top edge included.
    assert.equal(
      await session.execute(`return document.elementFromPoint(innerWidth / 2, 2)?.dataset.testid ?? null;`),
      "dialog-backdrop",
    );
    const pressed = await session.execute(
      `return Array.from(document.querySelectorAll("[data-storage]"), (b) => [b.dataset.storage, b.getAttribute("aria-pressed"), b.disabled]);`,
    );
    assert.deepEqual(pressed, [
      ["local", "true", false],
      ["server", "false", false],
    ]);

    await session.sendKeys(await field(session, "input[required]"), "Summer 2024");
    await session.sendKeys(await field(session, "textarea"), "  ");
    await retype(session, await field(session, 'input[type="number"]'), "12.5");
    await session.click(await field(session, 'button[type="submit"]'));

    const state = await shownWhen(
      session,
      (s) => /^\/galleries\/\w{12}$/.test(s.path) && s.screen === "gallery-detail",
      "the new gallery's page",
    );
    assert.equal(state.dialog, null);
    const id = state.path.split("/").pop();
    const record = readMetadata(studio.root, id);
    assert.equal(record.name, "Summer 2024");
    assert.equal(record.description, "  ");
    assert.equal(record.galleryDate, null);
    assert.equal(record.isPublic, true);
    assert.equal(record.hasPassword, false);
    assert.equal(record.shouldSync, false);
    assert.equal(record.defaultPicturePrice, 12.5);
  });

  test("the web view's own checks stop a price below 0 or finer than a cent", async () => {
    const { session } = studio;
    await openDialog(session);
    await session.sendKeys(await field(session, "input[required]"), "Refused");
    const price = await field(session, 'input[type="number"]');
    for (const typed of ["-1", "1.005"]) {
      await retype(session, price, typed);
      await session.click(await field(session, 'button[type="submit"]'));
      const state = await shown(session);
      assert.equal(state.dialog, "Create New Gallery", typed);
      const valid = await session.execute(
        `return document.querySelector('[role="dialog"] input[type="number"]').validity.valid;`,
      );
      assert.equal(valid, false, typed);
    }
    const galleries = await session.invoke("get_galleries");
    assert.ok(!galleries.value.some((gallery) => gallery.name === "Refused"));
  });

  test("a Kestrune gallery: the request carries the form, and the page goes to it with ?src=server", async () => {
    const { session } = studio;
    await openDialog(session);
    await session.click(await field(session, '[data-storage="server"]'));
    await session.sendKeys(await field(session, "input[required]"), "On the Kestrune");
    const [isPublic, publish] = await session.findElements('[role="dialog"] input[type="checkbox"]');
    await session.click(isPublic);
    await session.sendKeys(await field(session, 'input[type="password"]'), "pw");
    await session.click(publish);
    await erase(session, await field(session, 'input[type="number"]'));
    kestrune.clear();
    await session.click(await field(session, 'button[type="submit"]'));

    await shownWhen(
      session,
      (s) => s.path === "/galleries/K-new?src=server" && s.screen === "gallery-detail",
      "the Kestrune gallery's page",
    );
    const posted = kestrune.requests.find((request) => request.method === "POST");
    assert.deepEqual(posted.json, {
      name: "On the Kestrune",
      isPublic: false,
      password: "pw",
      defaultPicturePrice: null,
      publishToCloud: true,
    });
  });

  test("a failed creation keeps the dialog open with the entries and says why", async () => {
    const { session } = studio;
    // A root folder below a plain file cannot be made, even by root.
    const blocker = join(studio.home, "not-a-folder");
    writeFileSync(blocker, "");
    const saved = await session.invoke("save_settings", { settings: { localRootFolder: join(blocker, "Galleries") } });
    assert.ok(saved.ok, saved.error);
    await openDialog(session);
    await session.sendKeys(await field(session, "input[required]"), "Lost?");
    await session.click(await field(session, 'button[type="submit"]'));

    const state = await shownWhen(session, (s) => s.dialogAlert !== null, "the failure in the dialog");
    assert.match(state.dialogAlert, /^Failed to create gallery folder: /);
    assert.equal(state.dialog, "Create New Gallery");
    assert.equal(
      await session.execute(`return document.querySelector('[role="dialog"] input[required]').value;`),
      "Lost?",
    );
    assert.equal(state.path, "/galleries");

    // Cancel: the list keeps the line until it is dismissed.
    const buttons = await session.findElements('[role="dialog"] form button[type="button"]:not([data-storage])');
    await session.click(buttons.at(-1));
    const list = await shownWhen(session, (s) => s.dialog === null && s.alert !== null, "the failure on the list");
    assert.match(list.alert, /^Failed to create gallery folder: /);
    await session.click(await session.findElement('main [role="alert"] button'));
    await shownWhen(session, (s) => s.alert === null, "the line dismissed");
  });
});

describe("failures of the listing", () => {
  let studio;
  let kestrune;

  before(async () => {
    kestrune = await startFakeServer(() => null);
    studio = await launchStudio({ kestruneUrl: kestrune.url });
    await createGallery(studio.session, { name: "Still here" });
  });

  after(async () => {
    await studio?.close();
    await kestrune?.close();
  });

  async function listWith(session, kestruneUrl) {
    await setKestruneUrl(session, kestruneUrl);
    await openRoute(session, "/galleries");
    return shownWhen(session, (s) => s.screen === "galleries" && !s.loading && s.cards.length > 0, "the list");
  }

  for (const [what, answer, message] of [
    [
      "a 401",
      { status: 401, json: { success: false, error: "no" } },
      "The Kestrune refused the access key. Check the studio's access key in Settings.",
    ],
    [
      "a 404 with its error",
      { status: 404, json: { success: false, error: "Gallery list gone" } },
      "Gallery list gone",
    ],
    ["a 500 without envelope", { status: 500, text: "<html>boom</html>", type: "text/html" }, "Kestrune error 500"],
  ]) {
    test(`the Kestrune answers ${what}: the local galleries show, with the server's message`, async () => {
      kestrune.respond = () => answer;
      const state = await listWith(studio.session, kestrune.url);
      assert.deepEqual(names(state), ["Still here"]);
      assert.equal(state.banner, `The Kestrune galleries could not be loaded: ${message}`);
      assert.equal(state.alert, null);
    });
  }

  test("the Kestrune is not reachable: the local galleries show, with the server's message", async () => {
    const url = `http://127.0.0.1:${await closedPort()}`;
    const state = await listWith(studio.session, url);
    assert.deepEqual(names(state), ["Still here"]);
    assert.equal(state.banner, `The Kestrune galleries could not be loaded: The Kestrune at ${url} is not reachable.`);
  });

  test("a broken local library: the Kestrune galleries show, with the local failure in a red line", async () => {
    const { session } = studio;
    kestrune.respond = () => kestruneSuccess([serverGallery("S1", { name: "Remote", createdAt: TIE })]);
    const broken = join(studio.root, "Broken000001");
    mkdirSync(broken);
    writeFileSync(join(broken, "metadata.json"), "{ not json");
    try {
      const state = await listWith(session, kestrune.url);
      assert.deepEqual(names(state), ["Remote"]);
      assert.match(state.alert, /^Failed to parse metadata: /);
      assert.equal(state.banner, null);
    } finally {
      rmSync(broken, { recursive: true, force: true });
    }
  });
});

describe("a long list", () => {
  const COUNT = 300;
  let studio;

  before(async () => {
    studio = await launchStudio();
    await studio.session.setWindowRect({ width: 1200, height: 800 });
    const cover = makeJpeg(join(studio.home, "cover.jpg"), 320, 180);
    for (let n = 0; n < COUNT; n++) {
      const id = `Long${String(n).padStart(8, "0")}`;
      galleryFolder(studio.root, {
        id,
        name: `Gallery ${String(n).padStart(5, "0")}`,
        createdAt: new Date(Date.parse("2024-01-01T00:00:00Z") + n * 60000).toISOString(),
        thumbnailUrl: "thumbnails/a.jpg",
      });
      linkSync(cover, join(studio.root, id, "thumbnails", "a.jpg"));
    }
  });

  after(async () => {
    await studio?.close();
  });

  const allCovered = (state) => state.cards.length > 0 && state.cards.every((card) => card.cover?.width > 0);

  test("only the cards near the view are drawn, down to the last gallery, and the search finds any", async () => {
    const { session } = studio;
    const top = await openList(session, (s) => s.cards.length > 0);
    assert.ok(top.cards.length > 0 && top.cards.length <= 60, `${top.cards.length} cards drawn`);
    assert.equal(top.cards[0].name, "Gallery 00299");
    await shownWhen(session, allCovered, "the drawn covers");

    await session.execute(`document.querySelector("main").scrollTop = 1e9;`);
    const bottom = await shownWhen(
      session,
      (s) => s.cards.at(-1)?.name === "Gallery 00000" && allCovered(s),
      "the last gallery drawn with its cover",
    );
    assert.ok(bottom.cards.length <= 60, `${bottom.cards.length} cards drawn`);

    // Searching while scrolled far down shows the one match.
    await session.sendKeys(await session.findElement('[data-screen="galleries"] input[type="search"]'), "00150");
    const found = await shownWhen(session, (s) => s.cards.length === 1, "the one gallery found");
    assert.equal(found.cards[0].name, "Gallery 00150");
  });
});
