// The page against a cloud shop and a Kestrune that misbehave, in the real window: answers that
// redirect to another host (which must get neither the access key nor any body) and answers
// without end (which must be dropped at the size bound, leaving the page free for the next run).

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { waitFor } from "./support/webdriver.mjs";
import {
  createGallery,
  launchStudio,
  openRoute,
  requireKeyring,
  setKestruneUrl,
  startFakeShop,
  syncLog,
  waitForPublishEnd,
} from "./support/app.mjs";
import { startFakeServer } from "./support/fake-server.mjs";

const API_KEY = "studio-key-hostile";
const MiB = 1024 * 1024;

const REDIRECT_TEXT = "Quorvane answered with a redirect; not followed.";
const TOO_LARGE_TEXT = "Quorvane's answer is larger than 16 MiB; not read.";

describe("peers that redirect or answer without end", () => {
  let shop;
  let kestrune;
  let elsewhere;
  let studio;
  let session;
  // What the shop answers for the gallery ingest (its listing: shop.listing); swapped between steps.
  let ingest = () => ({ status: 200, json: { id: 1 } });

  const redirectTo = (path) => ({ status: 307, headers: { Location: `${elsewhere.url}${path}` }, text: "" });

  before(async () => {
    requireKeyring();
    elsewhere = await startFakeServer(() => ({ status: 200, json: [] }));
    shop = await startFakeShop((request) => {
      if (request.method === "POST" && request.path === "/api/Ingest/gallery") return ingest();
      return null;
    });
    kestrune = await startFakeServer(() => ({ status: 200, json: { success: true, data: [] } }));
    studio = await launchStudio({ settings: { apiKey: API_KEY, serverEndpoint: shop.url } });
    session = studio.session;
  });

  after(async () => {
    await studio?.close();
    await Promise.all([shop?.close(), kestrune?.close(), elsewhere?.close()]);
  });

  /** Waits for the line among the entries recorded after the entry `afterId`; answers its id. */
  async function historyHas(line, { afterId = 0, timeoutMs = 30000 } = {}) {
    let found;
    await waitFor(
      async () => {
        found = (await syncLog(session)).find(
          (entry) => entry.id > afterId && `${entry.level} ${entry.kind} ${entry.message}` === line,
        );
        return found !== undefined;
      },
      timeoutMs,
      `the history line "${line}"`,
    );
    return found.id;
  }

  /** A fresh page start, which runs a delivery at once. */
  async function restartPage() {
    await session.refresh();
    await session.waitForPage();
  }

  test("a pending listing that redirects fails with its text; the other host gets nothing", async () => {
    shop.listing = () => redirectTo("/api/Delivery/pending");
    elsewhere.clear();
    await restartPage();
    await historyHas(`Warning connection Quorvane is not reachable: ${REDIRECT_TEXT}`);
    assert.deepEqual(elsewhere.requests, []);
    assert.deepEqual(elsewhere.preflights, []);
    shop.listing = () => ({ status: 200, json: [] });
  });

  test("a gallery ingest that redirects fails, sends nothing elsewhere and frees the publish button", async () => {
    ingest = () => redirectTo("/api/Ingest/gallery");
    const { galleryId } = await createGallery(session, { name: "Redirected", shouldSync: true });
    await openRoute(session, `/galleries/${galleryId}`);
    await waitFor(
      () => session.execute(`return !!document.querySelector('[data-publish="button"]');`),
      30000,
      "the publish button",
    );
    const button = await session.findElement('[data-publish="button"]');
    elsewhere.clear();
    await session.click(button);
    await historyHas(`Error gallery Synchronization failed: ${REDIRECT_TEXT}`);
    await waitForPublishEnd(session, 30000, "the publish button to be free again");
    assert.deepEqual(elsewhere.requests, []);
    assert.deepEqual(elsewhere.preflights, []);
  });

  test("a pending listing without end is dropped at the bound, and the next run goes on normally", async () => {
    // The shop holds its stream well past the bound until the page has said it gave up; then the
    // page must have ended the request, which closes the connection, instead of leaving the web
    // view to download the rest.
    let release;
    const released = new Promise((done) => (release = done));
    shop.listing = () => ({ status: 200, endless: true, holdAt: 64 * MiB, release: released });
    shop.clear();
    await restartPage();
    const failedId = await historyHas(`Warning connection Quorvane is not reachable: ${TOO_LARGE_TEXT}`);
    release();
    const streamed = () => shop.requests.find((request) => request.path === "/api/Delivery/pending");
    await waitFor(() => streamed()?.bytesSent !== undefined, 150000, "the shop to see the page stop reading");
    assert.equal(streamed().closedByClient, true, "the page ended the request it gave up on");
    assert.ok(streamed().bytesSent < 256 * MiB, `the page stopped near the bound (${streamed().bytesSent} bytes)`);

    // The run ended, so the timer's next run (a minute apart) is not held up by it.
    shop.listing = () => ({ status: 200, json: [] });
    await historyHas("Info connection Quorvane is reachable again", { afterId: failedId, timeoutMs: 150000 });
  });

  for (const [what, answer, message] of [
    [
      "redirects",
      () => ({ status: 302, headers: { Location: `${elsewhere.url}/api/Gallery` }, text: "" }),
      "The Kestrune answered with a redirect; not followed.",
    ],
    [
      "answers without end",
      () => ({ status: 200, endless: true }),
      "The Kestrune's answer is larger than 16 MiB; not read.",
    ],
  ]) {
    test(`a Kestrune whose listing ${what} shows why in the galleries screen`, async () => {
      kestrune.respond = answer;
      elsewhere.clear();
      await setKestruneUrl(session, kestrune.url);
      await openRoute(session, "/galleries");
      const expected = `The Kestrune galleries could not be loaded: ${message}`;
      await waitFor(
        () => session.execute(`return document.querySelector('[data-testid="server-banner"]')?.textContent ?? null;`),
        30000,
        "the server banner",
      );
      assert.equal(
        await session.execute(`return document.querySelector('[data-testid="server-banner"]').textContent;`),
        expected,
      );
      assert.deepEqual(elsewhere.requests, []);
    });
  }
});
