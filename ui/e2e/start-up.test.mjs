// The first screen of a fresh page load: nothing that needs the access key or the root folder may
// leave before get_settings has answered. A Kestrune that refuses requests without the key shows
// whether the dashboard's first listing waited: a listing sent too early would be refused and its
// galleries left out of the counts.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { goTo, launchStudio, requireKeyring } from "./support/app.mjs";
import { kestruneSuccess, startFakeServer } from "./support/fake-server.mjs";
import { poller } from "./support/page.mjs";

const KEY = "studio-key-1";

const galleries = [
  { galleryId: "K1", name: "Harbour", pictureCount: 5, createdAt: "2024-05-02T10:00:00+00:00" },
  { galleryId: "K2", name: "Dunes", pictureCount: 7, createdAt: "2024-05-01T10:00:00+00:00" },
].map((gallery) => ({ isPublic: true, hasPassword: false, syncedToCloud: false, publishToCloud: false, ...gallery }));

function shown(session) {
  return session.execute(`
    return {
      screen: document.querySelector("main [data-screen]")?.dataset.screen ?? null,
      stats: Object.fromEntries(
        Array.from(document.querySelectorAll("[data-stat]"), (tile) => {
          const [label, value] = tile.querySelectorAll("p");
          return [label.textContent, Number(value.textContent)];
        }),
      ),
      cards: document.querySelectorAll("[data-gallery-card]").length,
      alert: document.querySelector('main [role="alert"]')?.textContent ?? null,
      banner: document.querySelector('[data-testid="server-banner"]')?.textContent ?? null,
    };
  `);
}
const shownWhen = poller(shown);

describe("start-up while the settings load", () => {
  let kestrune;

  before(async () => {
    requireKeyring();
    kestrune = await startFakeServer((request) => {
      if (request.headers.apikey !== KEY) return { status: 401, json: { success: false, error: "Unauthorized" } };
      if (request.method === "GET" && request.path === "/api/Gallery") return kestruneSuccess(galleries);
      return null;
    });
  });

  after(async () => {
    await kestrune?.close();
  });

  test("the dashboard's first listing waits for the access key and counts the Kestrune's galleries", async () => {
    const studio = await launchStudio({ settings: { apiKey: KEY }, kestruneUrl: kestrune.url });
    try {
      const { session } = studio;
      kestrune.clear();
      // A fresh load: the page starts again and asks get_settings before anything else.
      await session.refresh();

      const state = await shownWhen(
        session,
        (s) => s.stats["Total Galleries"] === 2,
        "the dashboard counting the Kestrune's galleries",
      );
      assert.equal(state.stats["Total Pictures"], 12);
      assert.ok(kestrune.requests.length > 0);
      assert.deepEqual(
        kestrune.requests.map((request) => request.headers.apikey),
        kestrune.requests.map(() => KEY),
      );
    } finally {
      await studio.close();
    }
  });

  test("a studio without a root folder sees its Kestrune galleries and no local failure", async () => {
    const studio = await launchStudio({
      settings: { apiKey: KEY, localRootFolder: "" },
      kestruneUrl: kestrune.url,
    });
    try {
      const { session } = studio;
      await goTo(session, "/galleries", "galleries");
      const state = await shownWhen(session, (s) => s.cards === 2, "the Kestrune's two cards");
      assert.equal(state.alert, null);
      assert.equal(state.banner, null);
    } finally {
      await studio.close();
    }
  });
});
