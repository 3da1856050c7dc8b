import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CloudId, DeliveryRequest } from "@/lib/cloud";
import { invoke } from "@/lib/invoke";
import { deliveryStore, initialDeliveryState } from "@/stores/delivery-store";
import { settingsStore } from "@/stores/settings-store";
import { syncLogStore } from "@/stores/sync-log-store";
import { originalFilePath } from "./delivery-paths";
import { sync } from "./sync";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);

const ROOT = "/photos";

/** The local disk as the file-system plug-in sees it: folders and files with their sizes. */
let folders: Set<string>;
let files: Map<string, number>;
/** Symbolic links, by path, with the size of the file outside that each one points to. */
let links: Map<string, number>;

/** The shop: what the listing answers, and every upload it received. */
let listing: () => Response | Promise<Response>;
let uploadAnswer: () => Response | Promise<Response>;
let uploads: { url: string; name: string; size: number }[];
const fetchMock = vi.fn<typeof fetch>();

const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { "Content-Type": "application/json" } });

const request = (
  orderItemId: CloudId,
  galleryId: string,
  pictureFilename: string,
  orderId: CloudId = 7,
): DeliveryRequest => ({
  orderId,
  orderItemId,
  galleryId,
  pictureFilename,
});

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-06-01T10:00:00Z"));
  settingsStore.setState({ settings: { apiKey: "key", localRootFolder: ROOT, serverEndpoint: "http://shop" } });
  deliveryStore.setState(initialDeliveryState, true);
  syncLogStore.setState({ entries: [] });
  localStorage.clear();
  vi.spyOn(console, "error").mockImplementation(() => {});

  folders = new Set([`${ROOT}/g1`, `${ROOT}/g2`]);
  files = new Map([[`${ROOT}/g1/originals/a.jpg`, 1536]]);
  links = new Map();
  fakeInvoke.mockReset();
  fakeInvoke.mockImplementation(async (cmd, args) => {
    const path = (args as { path: string }).path;
    if (cmd === "plugin:fs|exists") return folders.has(path) || files.has(path);
    if (cmd === "plugin:fs|read_file") {
      const { within } = args as { within?: string };
      const target = links.get(path);
      if (target !== undefined) {
        // As the plug-in does: a link below `within` is refused, any other one followed.
        if (within !== undefined && path.startsWith(`${within}/`)) {
          throw `Refused to follow a symbolic link below ${within}: ${path}`;
        }
        return new ArrayBuffer(target);
      }
      const size = files.get(path);
      if (size === undefined) throw `cannot read ${path}: No such file or directory`;
      const { maxBytes } = args as { maxBytes?: number };
      if (maxBytes !== undefined && size > maxBytes) {
        throw `The file is larger than ${maxBytes} bytes; not read: ${path}`;
      }
      return new ArrayBuffer(size);
    }
    throw `unexpected command ${cmd}`;
  });

  listing = () => json([]);
  uploadAnswer = () => new Response(null, { status: 204 });
  uploads = [];
  vi.stubGlobal("fetch", fetchMock);
  fetchMock.mockReset();
  fetchMock.mockImplementation(async (url, init) => {
    if (String(url).endsWith("/api/Delivery/pending")) return listing();
    const file = (init!.body as FormData).get("file") as File;
    uploads.push({ url: String(url), name: file.name, size: file.size });
    return uploadAnswer();
  });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const state = () => deliveryStore.getState();
const history = () =>
  syncLogStore.getState().entries.map(({ level, kind, message, galleryId }) => ({ level, kind, message, galleryId }));
const fsCalls = () => fakeInvoke.mock.calls.map(([cmd, args]) => [cmd, (args as { path: string }).path]);
const listings = () => fetchMock.mock.calls.filter(([url]) => String(url).endsWith("/pending")).length;

describe("the guard", () => {
  it.each([
    ["no access key", { localRootFolder: ROOT }],
    ["an empty access key", { apiKey: "", localRootFolder: ROOT }],
    ["no root folder", { apiKey: "key" }],
    ["an empty root folder", { apiKey: "key", localRootFolder: "" }],
  ])("with %s nothing is asked and nothing changes", async (_, settings) => {
    settingsStore.setState({ settings });
    deliveryStore.setState({ lastRun: 5, error: "down" });
    await sync();
    expect(fetchMock).not.toHaveBeenCalled();
    expect(state()).toMatchObject({ lastRun: 5, error: "down", running: false });
  });

  it("a call during a run does nothing, and the run still ends normally", async () => {
    let answer!: (response: Response) => void;
    listing = () => new Promise((done) => (answer = done));
    const first = sync();
    expect(state().running).toBe(true);
    await sync();
    expect(listings()).toBe(1);
    answer(json([]));
    await first;
    expect(state()).toMatchObject({ running: false, lastRun: Date.now() });
  });
});

describe("a run", () => {
  it("drops a request of a missing gallery, delivers one, and keeps one whose original is missing", async () => {
    listing = () =>
      json([request(1, "gone", "x.jpg", 10), request(2, "g1", "a.jpg", 11), request("3", "g2", "b.jpg", "ord-12")]);
    await sync();

    expect(uploads).toEqual([{ url: "http://shop/api/Delivery/11/items/2", name: "a.jpg", size: 1536 }]);
    // The missing gallery's file is never looked for.
    expect(fsCalls()).toEqual([
      ["plugin:fs|exists", "/photos/gone"],
      ["plugin:fs|exists", "/photos/g1"],
      ["plugin:fs|read_file", "/photos/g1/originals/a.jpg"],
      ["plugin:fs|exists", "/photos/g2"],
      ["plugin:fs|read_file", "/photos/g2/originals/b.jpg"],
    ]);
    const reason = "cannot read /photos/g2/originals/b.jpg: No such file or directory";
    expect(state()).toMatchObject({
      pending: [request("3", "g2", "b.jpg", "ord-12")],
      failed: [{ request: request("3", "g2", "b.jpg", "ord-12"), reason }],
      running: false,
      error: null,
      lastRun: Date.now(),
    });
    expect(history()).toEqual([
      {
        level: "Error",
        kind: "original",
        message: `Original b.jpg of order ord-12 not delivered: ${reason}`,
        galleryId: "g2",
      },
      { level: "Info", kind: "original", message: "Original a.jpg delivered for order 11 (2 KB)", galleryId: "g1" },
      {
        level: "Info",
        kind: "original",
        message: "Quorvane asks for 3 original file(s) of paid orders",
        galleryId: undefined,
      },
    ]);
    expect(console.error).toHaveBeenCalledWith("Original b.jpg of order ord-12 not delivered", reason);
  });

  it("an empty listing empties both lists and writes nothing", async () => {
    deliveryStore.setState({
      pending: [request(1, "g1", "a.jpg")],
      failed: [{ request: request(1, "g1", "a.jpg"), reason: "r" }],
    });
    await sync();
    expect(state()).toMatchObject({ pending: [], failed: [] });
    expect(history()).toEqual([]);
  });

  it.each([
    [0, 0],
    [511, 0],
    [512, 1],
    [1535, 1],
    [1536, 2],
    [10 * 1024 * 1024, 10240],
  ])("a file of %i bytes is logged as %i KB", async (size, kilobytes) => {
    files.set(`${ROOT}/g1/originals/a.jpg`, size);
    listing = () => json([request(1, "g1", "a.jpg")]);
    await sync();
    expect(history()[0]!.message).toBe(`Original a.jpg delivered for order 7 (${kilobytes} KB)`);
  });

  it("the same order line listed twice: the first delivery clears both, the second is still tried", async () => {
    files.set(`${ROOT}/g2/originals/b.jpg`, 10);
    const twice = [request(5, "g1", "a.jpg"), request(5, "g2", "b.jpg")];
    listing = () => json(twice);
    const seen: number[] = [];
    uploadAnswer = () => {
      seen.push(state().pending.length);
      return new Response("ok");
    };
    await sync();
    expect(uploads.map((u) => u.name)).toEqual(["a.jpg", "b.jpg"]);
    expect(seen).toEqual([2, 0]);
    expect(state()).toMatchObject({ pending: [], failed: [] });
  });

  it("tells a number id from its text when clearing an order line", async () => {
    listing = () => json([request(5, "g1", "a.jpg"), request("5", "gone", "z.jpg"), request("5", "g2", "none.jpg")]);
    await sync();
    // "5" is not 5: delivering the number leaves the text ones, until the missing gallery drops them.
    expect(state().pending).toEqual([]);
    expect(state().failed.map((f) => f.request.pictureFilename)).toEqual(["none.jpg"]);
  });

  it("a failed upload keeps the request, with the failure's message, and the run goes on", async () => {
    files.set(`${ROOT}/g2/originals/b.jpg`, 10);
    listing = () => json([request(1, "g1", "a.jpg"), request(2, "g2", "b.jpg")]);
    let calls = 0;
    uploadAnswer = () => (calls++ === 0 ? new Response("disk full", { status: 500 }) : new Response("ok"));
    await sync();
    expect(state().failed).toEqual([{ request: request(1, "g1", "a.jpg"), reason: "Request failed with status 500" }]);
    expect(state().pending).toEqual([request(1, "g1", "a.jpg")]);
    expect(history().map((h) => h.level)).toEqual(["Info", "Error", "Info"]);
  });

  it("a failing existence test counts as a failed read", async () => {
    fakeInvoke.mockImplementation(async () => Promise.reject("path not allowed"));
    listing = () => json([request(1, "g1", "a.jpg")]);
    await sync();
    expect(state().failed).toEqual([{ request: request(1, "g1", "a.jpg"), reason: "path not allowed" }]);
  });

  it("refuses an original that is a link out of the gallery: nothing is sent and the history says so", async () => {
    links.set(`${ROOT}/g1/originals/leak.jpg`, 4096);
    listing = () => json([request(1, "g1", "leak.jpg"), request(2, "g1", "a.jpg")]);
    await sync();

    const reason = `Refused to follow a symbolic link below ${ROOT}: ${ROOT}/g1/originals/leak.jpg`;
    expect(uploads.map((u) => u.name)).toEqual(["a.jpg"]);
    expect(fakeInvoke).toHaveBeenCalledWith("plugin:fs|read_file", {
      path: `${ROOT}/g1/originals/a.jpg`,
      within: ROOT,
      maxBytes: 2 * 1024 ** 3,
    });
    expect(state()).toMatchObject({ pending: [request(1, "g1", "leak.jpg")], failed: [{ reason }] });
    expect(history()).toContainEqual({
      level: "Error",
      kind: "original",
      message: `Original leak.jpg of order 7 not delivered: ${reason}`,
      galleryId: "g1",
    });
  });

  it("refuses an original over 2 GiB on its size, with a line of its own, and goes on with the next", async () => {
    files.set(`${ROOT}/g1/originals/big.tif`, 2 * 1024 ** 3 + 1);
    listing = () => json([request(1, "g1", "big.tif", 40), request(2, "g1", "a.jpg", 41)]);
    await sync();
    expect(uploads.map((u) => u.name)).toEqual(["a.jpg"]);
    expect(state()).toMatchObject({
      pending: [request(1, "g1", "big.tif", 40)],
      failed: [{ request: request(1, "g1", "big.tif", 40), reason: "larger than 2 GiB" }],
    });
    expect(history()).toContainEqual({
      level: "Error",
      kind: "original",
      message: "Original big.tif of order 40 is larger than 2 GiB; not delivered",
      galleryId: "g1",
    });
  });

  it("a listing of thousands of refused requests writes what the history holds, and stores it once", async () => {
    const refused = Array.from({ length: 5000 }, (_, n) => request(n, "../g1", `p${n}.jpg`));
    listing = () => json(refused);
    const writes = vi.spyOn(Storage.prototype, "setItem");
    await sync();

    expect(state().failed).toHaveLength(5000);
    const entries = syncLogStore.getState().entries;
    expect(entries).toHaveLength(300);
    expect(entries[0]?.message).toBe("4702 more original file(s) of paid orders not delivered; not listed one by one");
    expect(entries[1]?.message).toMatch(/^Original p297\.jpg of order 7 not delivered: galleryId "\.\.\/g1"/);
    expect(entries[299]?.message).toBe("Quorvane asks for 5000 original file(s) of paid orders");
    expect(writes.mock.calls.filter(([key]) => key === "vellomar.syncLog")).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem("vellomar.syncLog")!)).toEqual(entries);
    expect(fakeInvoke).not.toHaveBeenCalled();
  });

  it("a failure of every request puts each one, in listing order, in the failed list", async () => {
    const seven = Array.from({ length: 7 }, (_, n) => request(n, "g2", `p${n}.jpg`));
    listing = () => json(seven);
    await sync();
    expect(state().failed.map((f) => f.request)).toEqual(seven);
    expect(state().pending).toEqual(seven);
    expect(uploads).toEqual([]);
  });
});

describe("names and keys from the shop", () => {
  it.each([
    ["galleryId", ""],
    ["galleryId", "."],
    ["galleryId", ".."],
    ["galleryId", "../outside"],
    ["galleryId", "a/b"],
    ["galleryId", "a\\b"],
    ["galleryId", "C:"],
    ["pictureFilename", ".."],
    ["pictureFilename", "../../etc/passwd"],
    ["pictureFilename", "sub\\x.jpg"],
    ["pictureFilename", "x:y.jpg"],
    ["pictureFilename", "a\0.jpg"],
  ])("%s %j fails the request before any file access", async (key, value) => {
    listing = () => json([{ ...request(1, "g1", "a.jpg"), [key]: value }, request(2, "g1", "a.jpg")]);
    await sync();
    // Only the good second request touched the disk.
    expect(fsCalls()).toEqual([
      ["plugin:fs|exists", "/photos/g1"],
      ["plugin:fs|read_file", "/photos/g1/originals/a.jpg"],
    ]);
    expect(state().failed).toHaveLength(1);
    const problem =
      value === "" || /^\.{1,2}$/.test(value)
        ? "it is empty or a dot name"
        : /[/\\\0]/.test(value)
          ? "it holds a slash, a backslash or a NUL"
          : "it holds a colon";
    expect(state().failed[0]!.reason).toBe(`${key} ${JSON.stringify(value)} is not a plain name: ${problem}`);
    expect(uploads).toHaveLength(1);
  });

  it.each([
    ["no orderItemId", { orderId: 1, galleryId: "g1", pictureFilename: "a.jpg" }, "the request has no orderItemId"],
    ["no orderId", { orderItemId: 1, galleryId: "g1", pictureFilename: "a.jpg" }, "the request has no orderId"],
    [
      "an empty orderId",
      { orderId: "", orderItemId: 1, galleryId: "g1", pictureFilename: "a.jpg" },
      'the request has an orderId that is not a text or a number: ""',
    ],
    ["no galleryId", { orderId: 1, orderItemId: 1, pictureFilename: "a.jpg" }, "the request has no galleryId"],
    [
      "a number galleryId",
      { orderId: 1, orderItemId: 1, galleryId: 4, pictureFilename: "a.jpg" },
      "the request has a galleryId that is not a text: 4",
    ],
    ["no pictureFilename", { orderId: 1, orderItemId: 1, galleryId: "g1" }, "the request has no pictureFilename"],
    [
      "an object pictureFilename",
      { orderId: 1, orderItemId: 1, galleryId: "g1", pictureFilename: { name: "a.jpg" } },
      'the request has a pictureFilename that is not a text: {"name":"a.jpg"}',
    ],
    ["null", null, "the request is not an object: null"],
    ["a number", 42, "the request is not an object: 42"],
    ["a list", [1, "g1"], 'the request is not an object: [1,"g1"]'],
  ])("a request with %s is refused alone with its reason in the history", async (_, broken, reason) => {
    listing = () => json([broken, request(2, "g1", "a.jpg")]);
    await expect(sync()).resolves.toBeUndefined();
    // Never held: neither the banner nor the next run meets it.
    expect(state()).toMatchObject({ pending: [], failed: [] });
    expect(uploads.map((u) => u.url)).toEqual(["http://shop/api/Delivery/7/items/2"]);
    const readable = (key: string) => {
      const value = (broken as Record<string, unknown> | null)?.[key];
      return typeof value === "string" || typeof value === "number" ? String(value) : "?";
    };
    expect(history()[1]!.message).toBe(
      `Original ${readable("pictureFilename")} of order ${readable("orderId")} not delivered: ${reason}`,
    );
  });
});

describe("the link to the shop", () => {
  it("two failed listings then a good one: one Warning, then one Info", async () => {
    deliveryStore.setState({
      pending: [request(1, "g2", "b.jpg")],
      failed: [{ request: request(1, "g2", "b.jpg"), reason: "r" }],
    });
    const before = { pending: state().pending, failed: state().failed };

    listing = () => new Response("database down", { status: 500 });
    await sync();
    expect(state()).toMatchObject({ ...before, error: "Request failed with status 500", running: false });
    fetchMock.mockRejectedValueOnce(new TypeError("Could not connect to the server."));
    await sync();
    expect(state()).toMatchObject({ ...before, error: "Could not connect to the server." });

    listing = () => json([]);
    await sync();
    expect(state()).toMatchObject({ pending: [], failed: [], error: null });
    expect(history()).toEqual([
      { level: "Info", kind: "connection", message: "Quorvane is reachable again", galleryId: undefined },
      {
        level: "Warning",
        kind: "connection",
        message: "Quorvane is not reachable: Request failed with status 500",
        galleryId: undefined,
      },
    ]);
  });

  it("clears the error while the run is under way", async () => {
    deliveryStore.setState({ error: "down" });
    let answer!: (response: Response) => void;
    listing = () => new Promise((done) => (answer = done));
    const run = sync();
    expect(state().error).toBeNull();
    answer(json([]));
    await run;
  });

  it.each([
    ["an object", { items: [] }, '{"items":[]}'],
    ["a text", "maintenance", '"maintenance"'],
    ["null", null, "null"],
  ])("an answer that is %s is a failed listing that keeps the lists", async (_, body, shown) => {
    deliveryStore.setState({ pending: [request(1, "g2", "b.jpg")] });
    listing = () => (typeof body === "string" ? new Response(body) : json(body));
    await sync();
    const message = `the list of pending deliveries was not a list (${shown})`;
    expect(state()).toMatchObject({ error: message, pending: [request(1, "g2", "b.jpg")], failed: [] });
    expect(history()).toEqual([
      { level: "Warning", kind: "connection", message: `Quorvane is not reachable: ${message}`, galleryId: undefined },
    ]);
    expect(fsCalls()).toEqual([]);
  });

  it.each(["beforeunload", "pagehide"])(
    "a listing cut off after %s writes no line and leaves no failure",
    async (leaving) => {
      listing = () => Promise.reject(new TypeError("Load failed"));
      window.dispatchEvent(new Event(leaving));
      try {
        await sync();
      } finally {
        window.dispatchEvent(new Event("pageshow"));
      }
      expect(history()).toEqual([]);
      expect(state().error).toBeNull();
      // Shown again, the page counts failures as before.
      await sync();
      expect(history()).toEqual([expect.objectContaining({ level: "Warning", kind: "connection" })]);
    },
  );

  it.each(["beforeunload", "pagehide"])(
    "an upload cut off after %s writes no line and tries no other original",
    async (leaving) => {
      files.set(`${ROOT}/g1/originals/b.jpg`, 100);
      listing = () => json([request(1, "g1", "a.jpg"), request(2, "g1", "b.jpg")]);
      uploadAnswer = () => {
        window.dispatchEvent(new Event(leaving));
        return Promise.reject(new TypeError("Load failed"));
      };
      try {
        await sync();
      } finally {
        window.dispatchEvent(new Event("pageshow"));
      }
      expect(history()).toEqual([
        expect.objectContaining({ message: "Quorvane asks for 2 original file(s) of paid orders" }),
      ]);
      expect(uploads).toHaveLength(1);
      expect(state().running).toBe(false);
      // Shown again, the page writes a failed upload as before.
      uploadAnswer = () => Promise.reject(new TypeError("Load failed"));
      await sync();
      expect(history()[0]).toMatchObject({
        level: "Error",
        message: expect.stringContaining("not delivered: Quorvane could not be reached"),
      });
    },
  );

  it("an empty answer body is a failed listing too", async () => {
    listing = () => new Response("");
    await sync();
    expect(state().error).toBe("the list of pending deliveries was not a list (an empty body)");
  });
});

describe("runs on the minute timer", () => {
  it("a run longer than a minute skips the tick inside it; the next run starts at a later tick", async () => {
    // Four uploads, each answered 22.5 s after its body is sent: the run takes 90 s.
    listing = () => json([1, 2, 3, 4].map((item) => request(item, "g1", "a.jpg")));
    uploadAnswer = () => new Promise((done) => setTimeout(() => done(new Response("ok")), 22_500));
    // Started as the frame starts it: at once, then every minute.
    void sync();
    const timer = setInterval(() => void sync(), 60_000);
    await vi.advanceTimersByTimeAsync(0);
    expect(listings()).toBe(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(listings()).toBe(1);
    expect(state().running).toBe(true);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(state()).toMatchObject({ running: false, lastRun: new Date("2025-06-01T10:01:30Z").getTime() });
    await vi.advanceTimersByTimeAsync(29_999);
    expect(listings()).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(listings()).toBe(2);
    clearInterval(timer);
  });
});

describe("originalFilePath", () => {
  it.each([
    ["/photos", "/photos/g1/originals/a.jpg"],
    ["/photos/", "/photos//g1/originals/a.jpg"],
    ["C:\\Photos", "C:\\Photos\\g1\\originals\\a.jpg"],
    ["\\\\nas\\share\\", "\\\\nas\\share\\\\g1\\originals\\a.jpg"],
  ])("under %j is %j", (root, path) => {
    expect(originalFilePath(root, request(1, "g1", "a.jpg"))).toBe(path);
  });
});
