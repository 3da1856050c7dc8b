// The gallery detail page in the real window: a local gallery driven through the real native
// commands and dialogs, a Kestrune gallery on a fake server, and the failures shown to the user.

import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import { after, before, describe, test } from "node:test";

import { waitFor } from "./support/webdriver.mjs";
import { createGallery, launchStudio, makeJpeg, openRoute, readMetadata, setKestruneUrl } from "./support/app.mjs";
import { closedPort, kestruneSuccess, startFakeServer } from "./support/fake-server.mjs";
import { hover } from "./support/hover.mjs";
import { answerQuestion, chooseFiles } from "./support/native-dialogs.mjs";
import { clickButton, poller, retype, WAIT_MS } from "./support/page.mjs";

/** What the page shows, read in one script. */
function page(session) {
  return session.execute(`
    const screen = document.querySelector('[data-screen="gallery-detail"]');
    const text = (css) => screen?.querySelector(css)?.textContent ?? null;
    const add = Array.from(screen?.querySelectorAll("header button") ?? []).pop();
    return {
      path: location.pathname + location.search,
      title: text("h1"),
      info: text("[data-info]"),
      status: text("[data-status]"),
      statusHover: screen?.querySelector("[data-status]")?.getAttribute("title") ?? null,
      alert: text('[role="alert"]'),
      loading: text('[role="status"]'),
      notFound: !!screen && screen.textContent.includes("Gallery not found"),
      add: add ? { text: add.textContent, disabled: add.disabled } : null,
      dialog: document.querySelector('[role="dialog"] h2')?.textContent ?? null,
      tiles: Array.from(screen?.querySelectorAll("[data-picture]") ?? [], (tile) => {
        const img = tile.querySelector("img");
        return {
          name: tile.dataset.picture,
          width: img && img.complete ? img.naturalWidth : 0,
          src: img?.getAttribute("src") ?? null,
        };
      }),
    };
  `);
}

const pageWhen = poller(page);

/** The tiles' names, in no particular order: a local gallery lists its files as the folder does. */
const tileNames = (shown) => shown.tiles.map((tile) => tile.name).sort();

const allShown = (shown, names) =>
  JSON.stringify(tileNames(shown)) === JSON.stringify([...names].sort()) && shown.tiles.every((tile) => tile.width > 0);

/**
 * Chooses all the files of one folder in the open dialog. Now and then, on a loaded machine, the
 * helper's read of the selection reaches the chooser's list instead of its menu and opens the
 * selection, which holds every file of the folder at that moment: as each folder here holds just the
 * files to choose, the page then received exactly them, and the checks that follow say so.
 */
async function chooseAll(paths) {
  try {
    await chooseFiles(paths);
  } catch (error) {
    if (!String(error?.message).includes("the chooser closed while its selection was read")) throw error;
  }
}

/** Checks for a while that nothing happens: `check` must hold all along. */
async function holds(check, what, forMs = 1500) {
  const until = Date.now() + forMs;
  while (Date.now() < until) {
    assert.ok(await check(), `expected ${what}`);
    await new Promise((done) => setTimeout(done, 100));
  }
}

/** Moves the pointer onto a tile, so that its action layer shows, and clicks one of its buttons. */
async function clickOnTile(session, name, label) {
  await hover(session, `[data-picture="${name}"]`);
  await waitFor(
    () =>
      session.execute(
        `const overlay = document.querySelector('[data-picture="' + arguments[0] + '"] .gallery-overlay');
         return getComputedStyle(overlay).opacity === "1";`,
        name,
      ),
    WAIT_MS,
    `the action layer of ${name}`,
  );
  await clickButton(session, label, `[data-picture="${name}"]`);
}

function serverGallery(galleryId, more = {}) {
  return {
    galleryId,
    name: `Server ${galleryId}`,
    description: "Kept on the Kestrune",
    isPublic: true,
    hasPassword: false,
    pictureCount: 0,
    createdAt: "2024-05-01T10:00:00Z",
    publishToCloud: true,
    syncedToCloud: false,
    pictures: [],
    ...more,
  };
}

describe("the gallery detail page", () => {
  let server;
  let studio;
  let session;
  let pictures;
  let thumbnail;
  /** The Kestrune's galleries by identifier; the handler below serves them. */
  const remote = new Map();

  before(async () => {
    pictures = mkdtempSync("/var/tmp/vellomar-detail-");
    thumbnail = readFileSync(makeJpeg(join(pictures, "server-thumb.jpg"), 640, 480, "orange-purple"));
    server = await startFakeServer(() => null);
    studio = await launchStudio({ kestruneUrl: server.url });
    session = studio.session;
    await session.setTimeouts({ script: 120000 });
  });
  after(async () => {
    await studio?.close();
    await server?.close();
    if (pictures) rmSync(pictures, { recursive: true, force: true });
  });

  function kestrune(request) {
    const match = /^\/api\/Gallery\/([^/?]+)(\/.*)?$/.exec(request.path);
    if (!match) return null;
    const [, id, rest = ""] = match;
    const gallery = remote.get(decodeURIComponent(id));
    if (!gallery) return { status: 404, json: { success: false, error: "Gallery not found" } };
    if (request.method === "GET" && rest === "") return kestruneSuccess(gallery);
    if (request.method === "GET" && rest.startsWith("/thumbnails/")) {
      return { status: 200, text: thumbnail, type: "image/jpeg" };
    }
    if (request.method === "POST" && rest === "/upload") {
      for (const part of request.parts) {
        const n = gallery.pictures.length + 1;
        gallery.pictures.push({
          id: n,
          originalFileName: part.filename,
          thumbnailPath: `thumbs\\${part.filename}`,
          syncedToCloud: false,
        });
      }
      return kestruneSuccess(null);
    }
    return null;
  }

  test("a Kestrune gallery opened with ?src=server shows its pictures and its publication status", async () => {
    remote.set("srv 1", {
      ...serverGallery("srv 1", { cloudSyncError: "The shop refused the gallery" }),
      pictures: [
        { id: 7, originalFileName: "beach.jpg", thumbnailPath: "thumbs/beach.jpg", syncedToCloud: true },
        { id: 8, originalFileName: "dunes.jpg", thumbnailPath: "thumbs/dunes.jpg", syncedToCloud: false },
      ],
    });
    server.respond = kestrune;
    await openRoute(session, `/galleries/${encodeURIComponent("srv 1")}?src=server`);

    const shown = await pageWhen(session, (p) => allShown(p, ["beach.jpg", "dunes.jpg"]), "the server gallery");
    assert.equal(shown.title, "Server srv 1");
    assert.match(shown.info, /ID: srv 1/);
    assert.match(shown.info, /2 photos/);
    assert.equal(shown.status, "Publication error");
    assert.equal(shown.statusHover, "The shop refused the gallery");
    assert.equal(shown.tiles[0].width, 640);
    assert.equal(shown.tiles[0].src, `${server.url}/api/Gallery/srv%201/thumbnails/beach.jpg`);
    assert.ok(
      server.requests.some((r) => r.method === "GET" && r.path === "/api/Gallery/srv%201"),
      "the gallery was asked of the Kestrune",
    );
  });

  test("seven files go to the Kestrune in parts of 3, 3 and 1, with their names, and then show", async () => {
    remote.set("srv2", serverGallery("srv2"));
    server.respond = kestrune;
    await openRoute(session, "/galleries/srv2?src=server");
    await pageWhen(session, (p) => p.title === "Server srv2", "the empty server gallery");

    const names = ["p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg", "p6.jpg", "p7.jpg"];
    const folder = mkdtempSync(join(pictures, "seven-"));
    const paths = names.map((name, i) => makeJpeg(join(folder, name), 320 + i, 240));
    server.clear();
    await clickButton(session, "Select Photos");
    await chooseAll(paths);

    await pageWhen(session, (p) => allShown(p, names), "the seven pictures");
    const uploads = server.requests.filter((r) => r.method === "POST");
    assert.deepEqual(
      uploads.map((r) => [r.path, r.parts.map((part) => [part.name, part.filename])]),
      [
        ["/api/Gallery/srv2/upload", names.slice(0, 3).map((name) => ["files", name])],
        ["/api/Gallery/srv2/upload", names.slice(3, 6).map((name) => ["files", name])],
        ["/api/Gallery/srv2/upload", names.slice(6).map((name) => ["files", name])],
      ],
    );
    assert.deepEqual(uploads[0].parts[0].data, readFileSync(paths[0]));
  });

  describe("a local gallery", () => {
    let gallery;
    let folder;
    const names = ["a.jpg", "b.jpg", "c.jpg"];

    before(async () => {
      gallery = await createGallery(session, { name: "Wedding", defaultPicturePrice: 5 });
      folder = mkdtempSync(join(pictures, "local-"));
      for (const name of names) makeJpeg(join(folder, name), 1200, 900);
    });

    test("three imported JPEGs show their thumbnails", async () => {
      await openRoute(session, `/galleries/${gallery.galleryId}`);
      await pageWhen(session, (p) => p.title === "Wedding" && p.add?.text === "Add Photos", "the empty gallery");

      await clickButton(session, "Add Photos");
      await chooseAll(names.map((name) => join(folder, name)));
      const shown = await pageWhen(session, (p) => allShown(p, names), "the three thumbnails");
      // The 800 x 600 thumbnails, not the 1200 x 900 originals.
      assert.deepEqual(
        shown.tiles.map((tile) => tile.width),
        [800, 800, 800],
      );
      assert.match(shown.info, /3 photos/);
      assert.deepEqual(shown.add, { text: "Add Photos", disabled: false });
      assert.equal(readMetadata(studio.root, gallery.galleryId).thumbnailUrl, "thumbnails/a.jpg");
    });

    test("a picture is deleted only after the question is answered yes", async () => {
      const original = join(studio.root, gallery.galleryId, "originals", "c.jpg");
      await clickOnTile(session, "c.jpg", "Delete");
      await answerQuestion(false, { title: "Delete" });
      // Nothing was sent: the gallery stays as it was.
      await holds(
        async () => existsSync(original) && JSON.stringify(tileNames(await page(session))) === JSON.stringify(names),
        "the picture to stay",
      );

      await clickOnTile(session, "c.jpg", "Delete");
      await answerQuestion(true, { title: "Delete" });
      await pageWhen(session, (p) => allShown(p, ["a.jpg", "b.jpg"]), "the two remaining pictures");
      assert.ok(!existsSync(original));
      assert.ok(!existsSync(join(studio.root, gallery.galleryId, "thumbnails", "c.jpg")));
    });

    test("Set Cover writes the picture into metadata.json", async () => {
      await clickOnTile(session, "b.jpg", "Set Cover");
      const stored = await waitFor(
        () => {
          const metadata = readMetadata(studio.root, gallery.galleryId);
          return metadata.thumbnailUrl === "thumbnails/b.jpg" ? metadata : null;
        },
        WAIT_MS,
        "the new cover",
      );
      assert.match(stored.thumbnailPictureId, new RegExp(`^${gallery.galleryId}_\\d+$`));
    });

    test("the edit dialog saves at once into the header, and deletes the gallery after yes", async () => {
      const galleryFolder = join(studio.root, gallery.galleryId);
      await clickButton(session, "Gallery Settings");
      await pageWhen(session, (p) => p.dialog === "Edit Gallery Settings", "the edit dialog");
      await retype(session, await session.findElement('[role="dialog"] input[type="text"]'), "Wedding of Ana");
      await clickButton(session, "Save Changes", '[role="dialog"]');
      await pageWhen(session, (p) => p.dialog === null && p.title === "Wedding of Ana", "the saved name");
      const stored = readMetadata(studio.root, gallery.galleryId);
      assert.equal(stored.name, "Wedding of Ana");
      assert.equal(stored.defaultPicturePrice, 5);

      await clickButton(session, "Gallery Settings");
      await pageWhen(session, (p) => p.dialog === "Edit Gallery Settings", "the edit dialog");
      await clickButton(session, "Delete Gallery", '[role="dialog"]');
      await answerQuestion(false, { title: "Delete Gallery" });
      await holds(
        async () => (await page(session)).dialog === "Edit Gallery Settings" && existsSync(galleryFolder),
        "the dialog and the gallery to stay",
      );

      await clickButton(session, "Delete Gallery", '[role="dialog"]');
      await answerQuestion(true, { title: "Delete Gallery" });
      await waitFor(async () => (await page(session)).path === "/galleries", WAIT_MS, "the gallery list");
      assert.ok(!existsSync(galleryFolder));
    });

    test("an import of a good, a broken and a good file keeps what came before the broken one and says what did not", async () => {
      const other = await createGallery(session, { name: "Portraits" });
      const mixed = mkdtempSync(join(pictures, "mixed-"));
      makeJpeg(join(mixed, "d.jpg"));
      writeFileSync(join(mixed, "e.jpg"), "not a picture");
      makeJpeg(join(mixed, "f.jpg"));
      await openRoute(session, `/galleries/${other.galleryId}`);
      await pageWhen(session, (p) => p.title === "Portraits" && p.add?.text === "Add Photos", "the empty gallery");

      await clickButton(session, "Add Photos");
      // In the order the page receives them, which is the import's.
      const chosen = (await chooseFiles(["d.jpg", "e.jpg", "f.jpg"].map((name) => join(mixed, name)))).map((path) =>
        basename(path),
      );
      const at = chosen.indexOf("e.jpg");
      const imported = chosen.slice(0, at);
      const shown = await pageWhen(
        session,
        (p) => p.alert?.startsWith("The import stopped at e.jpg: ") && allShown(p, imported),
        "the failure and the pictures imported before it",
      );
      assert.match(shown.alert, /^The import stopped at e\.jpg: Thumbnail generation failed: Failed to open image: /);
      assert.ok(
        shown.alert.endsWith(
          `${imported.length} of 3 photos were imported. Not imported: ${chosen.slice(at).join(", ")}`,
        ),
        shown.alert,
      );
      assert.match(shown.info, new RegExp(`${imported.length} photos`));
      assert.deepEqual(shown.add, { text: "Add Photos", disabled: false });
      const galleryFolder = join(studio.root, other.galleryId);
      assert.deepEqual(readdirSync(join(galleryFolder, "originals")).sort(), [...imported].sort());
      assert.deepEqual(readdirSync(join(galleryFolder, "thumbnails")).sort(), [...imported].sort());
      assert.equal(
        readMetadata(studio.root, other.galleryId).thumbnailUrl,
        imported.length ? `thumbnails/${imported[0]}` : null,
      );
    });
  });

  describe("failures of the Kestrune", () => {
    for (const [what, answer, message] of [
      ["an answer of 401", { status: 401, json: { success: false, error: "bad key" } }, /refused the access key/],
      [
        "a 404 with an error",
        { status: 404, json: { success: false, error: "Gallery not found" } },
        /^Gallery not found$/,
      ],
      ["a 500 without envelope", { status: 500, text: "<html>oops</html>", type: "text/html" }, /^Kestrune error 500$/],
    ]) {
      test(`${what} shows its message beside "Gallery not found"`, async () => {
        server.respond = () => answer;
        await openRoute(session, "/galleries/gone?src=server");
        const shown = await pageWhen(session, (p) => p.notFound && p.alert !== null, "the failure");
        assert.match(shown.alert, message);
      });
    }

    test("a Kestrune that cannot be reached is named in the message", async () => {
      const port = await closedPort();
      await setKestruneUrl(session, `http://127.0.0.1:${port}`);
      await openRoute(session, "/galleries/gone?src=server");
      const shown = await pageWhen(session, (p) => p.notFound && p.alert !== null, "the failure");
      assert.equal(shown.alert, `The Kestrune at http://127.0.0.1:${port} is not reachable.`);
      await setKestruneUrl(session, server.url);
    });
  });
});
