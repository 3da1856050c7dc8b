// Peers whose answers have the wrong shape, in the real window: a pending listing with a null
// element and a Kestrune gallery whose name is an object once emptied the window at every start.
// Now the element and the gallery are refused with a text naming the field, the good ones stay,
// and every screen stays usable, Settings included.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { waitFor } from "./support/webdriver.mjs";
import { goTo, launchStudio, openRoute, requireKeyring, startFakeShop, syncLog } from "./support/app.mjs";
import { kestruneSuccess, startFakeServer } from "./support/fake-server.mjs";

const API_KEY = "studio-key-shapes";

const good = {
  galleryId: "K1",
  name: "Harbour",
  pictureCount: 2,
  createdAt: "2024-05-02T10:00:00+00:00",
  isPublic: true,
  hasPassword: false,
  syncedToCloud: false,
};
const badName = { ...good, galleryId: "K2", name: { en: "Dunes" } };
const picture = { id: 1, originalFileName: "a.jpg", thumbnailPath: "thumbnails/a.jpg", syncedToCloud: false };

describe("peer answers of the wrong shape", () => {
  let shop;
  let kestrune;
  let studio;
  let session;

  before(async () => {
    requireKeyring();
    shop = await startFakeShop();
    shop.listing = () => ({ status: 200, json: [null] });
    kestrune = await startFakeServer((request) => {
      if (request.path === "/api/Gallery") return kestruneSuccess([good, badName]);
      if (request.path === "/api/Gallery/K1") {
        return kestruneSuccess({ ...good, pictures: [picture, { ...picture, id: 2, originalFileName: { n: "b" } }] });
      }
      if (request.path === "/api/Gallery/K2") return kestruneSuccess(badName);
      return null;
    });
    studio = await launchStudio({
      settings: { apiKey: API_KEY, serverEndpoint: shop.url },
      kestruneUrl: kestrune.url,
    });
    session = studio.session;
  });

  after(async () => {
    await studio?.close();
    await Promise.all([shop?.close(), kestrune?.close()]);
  });

  const screenShown = () =>
    session.execute(`return document.querySelector("main [data-screen]")?.dataset.screen ?? null;`);
  const textOf = (selector) =>
    session.execute(`return document.querySelector(arguments[0])?.textContent ?? null;`, selector);

  test("a null pending request is refused in the history, and the dashboard shows the good gallery", async () => {
    await waitFor(
      async () =>
        (await syncLog(session)).some(
          (entry) =>
            entry.level === "Error" &&
            entry.message === "Original ? of order ? not delivered: the request is not an object: null",
        ),
      60000,
      "the refused request's history line",
    );
    await waitFor(async () => (await screenShown()) === "dashboard", 30000, "the dashboard");
    await waitFor(
      () => session.execute(`return document.querySelectorAll("main [data-recent]").length === 1;`),
      30000,
      "the good Kestrune gallery among the dashboard's recent galleries",
    );
  });

  test("the galleries screen lists the good gallery and says which one was left out", async () => {
    await openRoute(session, "/galleries");
    await waitFor(async () => (await textOf('[data-testid="server-refused"]')) !== null, 30000, "the refusal line");
    assert.equal(
      await textOf('[data-testid="server-refused"]'),
      'Some Kestrune galleries are not shown: the gallery "K2" has a name that is not a text: {"en":"Dunes"}',
    );
    assert.equal(await session.execute(`return document.querySelectorAll("[data-gallery-card]").length;`), 1);
  });

  test("a gallery page shows the good pictures and says which were left out", async () => {
    await openRoute(session, "/galleries/K1?src=server");
    await waitFor(async () => (await textOf('main [role="alert"]')) !== null, 30000, "the pictures' refusal");
    assert.match(
      await textOf('main [role="alert"]'),
      /Some pictures of this gallery are not shown: the picture 2 has an originalFileName that is not a text/,
    );
    assert.equal(await screenShown(), "gallery-detail");
  });

  test("a gallery page of the refused gallery says why, and Settings stay reachable", async () => {
    await openRoute(session, "/galleries/K2?src=server");
    await waitFor(async () => (await textOf('main [role="alert"]')) !== null, 30000, "the gallery's refusal");
    assert.match(await textOf('main [role="alert"]'), /the gallery "K2" has a name that is not a text/);
    await goTo(session, "/settings", "settings");
    assert.equal(await screenShown(), "settings");
  });
});
