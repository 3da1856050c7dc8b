// Delivery of ordered originals when the original or the link strains it, in the real window: an
// original over the size bound, a shop that takes an upload slowly (longer than a bound on the
// upload's whole time would allow), one that stops taking it, one that redirects it elsewhere,
// and the page's web process killed in the middle of it all.

import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { closeSync, openSync, ftruncateSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { waitFor } from "./support/webdriver.mjs";
import { createGallery, launchStudio, requireKeyring, startFakeShop, syncLog } from "./support/app.mjs";
import { startFakeServer } from "./support/fake-server.mjs";
import { webProcess } from "./support/measure.mjs";

const API_KEY = "studio-key-strain";
const KiB = 1024;
const MiB = 1024 * KiB;
const GiB = 1024 * MiB;

describe("deliveries under strain", () => {
  let shop;
  let elsewhere;
  let studio;
  let session;
  let galleryId;
  /** How the shop takes an upload: null (whole, at once), or a function of its own. */
  let taking = null;

  /** Takes the body at `bytesPerSecond`, then answers 200; resolves with what was read. */
  function readSlowly(request, response, cors, bytesPerSecond) {
    const read = { bytes: 0, began: Date.now(), ended: null };
    request.on("data", (chunk) => {
      read.bytes += chunk.length;
      request.pause();
      setTimeout(() => request.resume(), (chunk.length / bytesPerSecond) * 1000);
    });
    request.on("end", () => {
      read.ended = Date.now();
      response.writeHead(200, cors).end();
    });
    return read;
  }

  /** Takes `bytes` of the body, then stops reading and never answers. */
  function stopAfter(request, bytes) {
    const read = { request, bytes: 0, stoppedAt: null, closedAt: null };
    request.on("data", (chunk) => {
      read.bytes += chunk.length;
      if (read.bytes >= bytes && read.stoppedAt === null) {
        read.stoppedAt = Date.now();
        request.pause();
      }
    });
    request.socket.on("close", () => (read.closedAt = Date.now()));
    return read;
  }

  before(async () => {
    requireKeyring();
    elsewhere = await startFakeServer(() => ({ status: 200, text: "" }));
    shop = await startFakeShop(() => null, {
      takeOver: (request, response, cors) =>
        request.method === "POST" && taking !== null && taking(request, response, cors) !== false,
    });
    studio = await launchStudio({ settings: { apiKey: API_KEY, serverEndpoint: shop.url } });
    session = studio.session;
    ({ galleryId } = await createGallery(session, { name: "Strain", defaultPicturePrice: null }));
  });

  after(async () => {
    await studio?.close();
    await Promise.all([shop?.close(), elsewhere?.close()]);
  });

  function original(name, bytes) {
    writeFileSync(join(studio.root, galleryId, "originals", name), bytes);
  }

  /** Lists one request and starts a run at once (a fresh page start runs one). */
  async function deliver(orderId, pictureFilename) {
    shop.listing = () => ({ status: 200, json: [{ orderId, orderItemId: orderId, galleryId, pictureFilename }] });
    const newest = (await syncLog(session))[0]?.id ?? 0;
    await session.refresh();
    await session.waitForPage();
    return newest;
  }

  /** Waits for the first line after the entry `afterId` that is about the original; answers its text. */
  async function outcome(afterId, pictureFilename, timeoutMs) {
    let line;
    await waitFor(
      async () => {
        line = (await syncLog(session)).find(
          (entry) => entry.id > afterId && entry.kind === "original" && entry.message.includes(` ${pictureFilename} `),
        );
        return line !== undefined;
      },
      timeoutMs,
      `the history line of ${pictureFilename}`,
    );
    return `${line.level} ${line.message}`;
  }

  const uploadsTo = (server) => server.requests.filter((request) => request.method === "POST");

  test("an original over 2 GiB is refused on its size with its line, before anything is read or sent", async () => {
    // Sparse: its size costs no disk.
    const fd = openSync(join(studio.root, galleryId, "originals", "big.tif"), "w");
    ftruncateSync(fd, 2 * GiB + 1);
    closeSync(fd);
    shop.clear();
    const web = webProcess(session);
    const afterId = await deliver(1, "big.tif");
    assert.equal(
      await outcome(afterId, "big.tif", 60000),
      "Error Original big.tif of order 1 is larger than 2 GiB; not delivered",
    );
    assert.deepEqual(uploadsTo(shop), []);
    // Nothing was read into the page: its web process is the one it was.
    assert.equal(webProcess(session), web);
  });

  test("a shop that takes an upload slowly gets it, past what a bound on its whole time allowed", async () => {
    // 6 MiB at 128 KiB/s: about 48 s, where the old bound gave 36 s; never a pause of 30 s.
    original("slow.jpg", randomBytes(6 * MiB));
    let read;
    taking = (request, response, cors) => (read = readSlowly(request, response, cors, 128 * KiB));
    try {
      const afterId = await deliver(2, "slow.jpg");
      assert.equal(
        await outcome(afterId, "slow.jpg", 240000),
        "Info Original slow.jpg delivered for order 2 (6144 KB)",
      );
    } finally {
      taking = null;
    }
    assert.ok(read.bytes > 6 * MiB, `the shop read ${read.bytes} bytes`);
    assert.ok(read.ended - read.began > 40000, `the upload took ${read.ended - read.began} ms`);
  });

  test("a shop that stops taking an upload is given up 30 s after it stopped", async () => {
    original("stuck.jpg", randomBytes(8 * MiB));
    let read;
    taking = (request) => (read = stopAfter(request, 256 * KiB));
    try {
      const afterId = await deliver(3, "stuck.jpg");
      assert.equal(
        await outcome(afterId, "stuck.jpg", 180000),
        "Error Original stuck.jpg of order 3 not delivered: Quorvane stopped taking the upload: nothing was sent for 30 s.",
      );
    } finally {
      taking = null;
    }
    const waited = Date.now() - read.stoppedAt;
    assert.ok(waited >= 30000, `given up ${waited} ms after the shop stopped`);
    // The request is ended, not left open: read on, the connection comes to its end.
    read.request.resume();
    await waitFor(() => read.closedAt !== null, 30000, "the upload's connection to close");
    assert.ok(read.bytes < 8 * MiB, `the shop got ${read.bytes} bytes of the stopped upload`);
  });

  test("an upload that the shop redirects elsewhere is not sent there", async () => {
    original("moved.jpg", randomBytes(64 * KiB));
    elsewhere.clear();
    taking = (request, response, cors) => {
      request.resume();
      request.on("end", () => response.writeHead(307, { ...cors, Location: `${elsewhere.url}${request.url}` }).end());
    };
    try {
      const afterId = await deliver(4, "moved.jpg");
      assert.equal(
        await outcome(afterId, "moved.jpg", 60000),
        "Error Original moved.jpg of order 4 not delivered: Quorvane could not be reached, or the request was refused or redirected.",
      );
    } finally {
      taking = null;
    }
    // Neither the original nor the access key went there. (The web view's own CORS check of the
    // redirect, an OPTIONS request naming the headers, comes before the page's side sees it.)
    assert.deepEqual(elsewhere.requests, []);
    for (const preflight of elsewhere.preflights) assert.equal(preflight.headers.apikey, undefined);
  });
});

describe("the page's web process killed", () => {
  let shop;
  let studio;

  before(async () => {
    requireKeyring();
    shop = await startFakeShop();
    studio = await launchStudio({ settings: { apiKey: API_KEY, serverEndpoint: shop.url } });
  });

  after(async () => {
    // WebDriver dropped its session with the killed process and would leave the window open.
    const app = studio?.session.appPid();
    if (app) process.kill(app, "SIGTERM");
    await studio?.close();
    await shop?.close();
  });

  // WebDriver ends its session with the process, so the page's return is seen from outside: a new
  // web process, and the delivery run that the page's start makes.
  test("the window loads the page again", async () => {
    const listings = () => shop.requests.filter((request) => request.path === "/api/Delivery/pending").length;
    await waitFor(() => listings() > 0, 60000, "the page's first delivery run");
    const killed = webProcess(studio.session);
    assert.ok(killed, "the web process is found");
    const before = listings();
    process.kill(killed, "SIGKILL");
    await waitFor(
      () => {
        const now = webProcess(studio.session);
        return now !== null && now !== killed;
      },
      60000,
      "a new web process",
    );
    await waitFor(() => listings() > before, 60000, "the delivery run of the page loaded again");
  });
});
