// Peers that answer as if the page were a browser that keeps answers: a 301 and 200 answers that
// an HTTP cache may keep (max-age, Last-Modified, Vary on the access key). Every call must reach
// the peer again, across a restart too, and the access key must never land in a file of the
// application's own folders. A cache folder that an earlier version filled is gone after start.

import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { makeHome, waitFor } from "./support/webdriver.mjs";
import { launchStudio, openRoute, requireKeyring, startFakeShop, syncLog } from "./support/app.mjs";
import { kestruneSuccess, startFakeServer } from "./support/fake-server.mjs";

const API_KEY = "studio-key-never-on-disk-7f3a";
const IDENTIFIER = "com.brannock.vellomar";
const REDIRECT_LINE = "Warning connection Quorvane is not reachable: Quorvane answered with a redirect; not followed.";

// What a browser's cache would keep for a year.
const KEEP = {
  "Cache-Control": "public, max-age=31536000, immutable",
  Expires: "Thu, 01 Jan 2099 00:00:00 GMT",
  "Last-Modified": "Mon, 01 Jan 2024 00:00:00 GMT",
  Vary: "Origin, ApiKey",
};

/** Every regular file below `folder` (none when it is absent). */
function filesBelow(folder) {
  let names;
  try {
    names = readdirSync(folder);
  } catch {
    return [];
  }
  return names.flatMap((name) => {
    const path = join(folder, name);
    const info = statSync(path, { throwIfNoEntry: false });
    if (!info) return [];
    return info.isDirectory() ? filesBelow(path) : info.isFile() ? [path] : [];
  });
}

describe("peer answers are never kept", () => {
  let home;
  let studio;
  let shop;
  let kestrune;
  let stale;
  const cacheFolder = () => join(home, ".cache", IDENTIFIER);
  const dataFolder = () => join(home, ".local/share", IDENTIFIER);
  const listings = () => shop.requests.filter((request) => request.path === "/api/Delivery/pending").length;
  const kestruneListings = () => kestrune.requests.filter((request) => request.path === "/api/Gallery").length;

  before(async () => {
    requireKeyring();
    home = makeHome();
    // What an earlier version's HTTP cache left: a record with the key in clear.
    const records = join(
      cacheFolder(),
      "webview",
      "WebKitCache",
      "Version 17",
      "Records",
      "32152726179D335C91F9BEDDA3EC72348266D6ED",
      "Resource",
    );
    mkdirSync(records, { recursive: true });
    stale = join(records, "85F71B2A5F67757418BA7648C581D5F9332A8261");
    writeFileSync(stale, `GET /api/Delivery/pending\r\nApiKey: ${API_KEY}\r\n`);

    let redirected = false;
    shop = await startFakeShop();
    // The first listing is a permanent redirect a cache would keep; every later one is a good list.
    shop.listing = () => {
      if (redirected) return { status: 200, json: [], headers: KEEP };
      redirected = true;
      return { status: 301, headers: { ...KEEP, Location: `${shop.url}/elsewhere` }, text: "" };
    };
    kestrune = await startFakeServer((request) =>
      request.path === "/api/Gallery" ? { ...kestruneSuccess([]), headers: KEEP } : null,
    );
    studio = await launchStudio({
      home,
      settings: { apiKey: API_KEY, serverEndpoint: shop.url },
      kestruneUrl: kestrune.url,
    });
  });

  after(async () => {
    await studio?.close();
    await Promise.all([shop?.close(), kestrune?.close()]);
    if (home) rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  });

  test("a cache folder left by an earlier version is gone after start", () => {
    assert.equal(statSync(stale, { throwIfNoEntry: false }), undefined, `${stale} is still there`);
  });

  test("after a cacheable 301 the next listing reaches the shop again", async () => {
    const session = studio.session;
    await waitFor(
      async () =>
        (await syncLog(session)).some((entry) => `${entry.level} ${entry.kind} ${entry.message}` === REDIRECT_LINE),
      60000,
      "the redirect's history line",
    );
    const before = listings();
    await session.refresh();
    await session.waitForPage();
    await waitFor(() => listings() > before, 60000, "the next listing to reach the shop");
  });

  test("a Kestrune listing answered with max-age and Vary: ApiKey is asked for again", async () => {
    const session = studio.session;
    await openRoute(session, "/galleries");
    await waitFor(() => kestruneListings() >= 1, 60000, "the first Kestrune listing");
    const before = kestruneListings();
    await openRoute(session, "/galleries");
    await waitFor(() => kestruneListings() > before, 60000, "the second Kestrune listing to reach the server");
  });

  test("after a restart every listing reaches its peer", async () => {
    const shopBefore = listings();
    const kestruneBefore = kestruneListings();
    await studio.close({ keepHome: true });
    studio = await launchStudio({ home, settings: { apiKey: API_KEY, serverEndpoint: shop.url } });
    await openRoute(studio.session, "/galleries");
    await waitFor(() => listings() > shopBefore, 60000, "a listing after the restart to reach the shop");
    await waitFor(() => kestruneListings() > kestruneBefore, 60000, "a Kestrune listing after the restart");
  });

  test("once the application has ended, no file of its folders holds the key", async () => {
    await studio.close({ keepHome: true });
    studio = undefined;
    const files = [...filesBelow(cacheFolder()), ...filesBelow(dataFolder())];
    assert.ok(files.length > 0, "the application wrote its folders");
    const holding = files.filter((path) => readFileSync(path).includes(API_KEY));
    assert.deepEqual(holding, []);
  });
});
