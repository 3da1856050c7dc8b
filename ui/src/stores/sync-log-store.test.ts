import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { loadSyncLog, syncLogKey, syncLogLimit, syncLogStore, type SyncLogEntry } from "./sync-log-store";

const { add, clear, batch } = syncLogStore.getState();
const entries = () => syncLogStore.getState().entries;
const stored = () => JSON.parse(localStorage.getItem(syncLogKey) ?? "null") as SyncLogEntry[] | null;

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date("2025-03-04T05:06:07.089Z"));
  localStorage.clear();
  syncLogStore.setState({ entries: [] });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("add", () => {
  it("records newest first, with ids, the UTC instant and the keys in their order", () => {
    add("Info", "gallery", 'Synchronizing "Wedding"...', "g1");
    vi.setSystemTime(new Date("2025-03-04T05:06:08Z"));
    add("Warning", "connection", "Quorvane is not reachable: Load failed");

    expect(entries()).toEqual([
      {
        id: 2,
        at: "2025-03-04T05:06:08.000Z",
        level: "Warning",
        kind: "connection",
        message: "Quorvane is not reachable: Load failed",
      },
      {
        id: 1,
        at: "2025-03-04T05:06:07.089Z",
        level: "Info",
        kind: "gallery",
        message: 'Synchronizing "Wedding"...',
        galleryId: "g1",
      },
    ]);
    // The entry without a gallery has no galleryId key at all.
    expect(Object.keys(entries()[0]!)).toEqual(["id", "at", "level", "kind", "message"]);
    expect(Object.keys(entries()[1]!)).toEqual(["id", "at", "level", "kind", "message", "galleryId"]);
    expect(localStorage.getItem(syncLogKey)).toBe(JSON.stringify(entries()));
  });

  type Line = Parameters<typeof add>;
  it.each<[string, Line[], number]>([
    [
      "two equal Warnings, kinds and galleries differing",
      [
        ["Warning", "connection", "down"],
        ["Warning", "original", "down", "g2"],
      ],
      1,
    ],
    [
      "two equal Errors",
      [
        ["Error", "original", "x failed", "g"],
        ["Error", "original", "x failed", "g"],
      ],
      1,
    ],
    [
      "two equal Infos",
      [
        ["Info", "original", "asked for 1"],
        ["Info", "original", "asked for 1"],
      ],
      2,
    ],
    [
      "a Warning then an Error with the same text",
      [
        ["Warning", "connection", "same"],
        ["Error", "connection", "same"],
      ],
      2,
    ],
    [
      "a Warning equal to an older entry, not the newest",
      [
        ["Warning", "connection", "down"],
        ["Info", "connection", "up"],
        ["Warning", "connection", "down"],
      ],
      3,
    ],
  ])("%s leave the right number of entries", (_, lines, count) => {
    for (const line of lines) add(...line);
    expect(entries()).toHaveLength(count);
    expect(stored()).toHaveLength(count);
  });

  it("keeps the newest 300, ids going on increasing", () => {
    for (let n = 0; n < syncLogLimit + 5; n += 1) add("Info", "picture", `line ${n + 1}`);
    expect(entries()).toHaveLength(300);
    expect(entries()[0]).toMatchObject({ id: 305, message: "line 305" });
    expect(entries()[299]).toMatchObject({ id: 6, message: "line 6" });
    expect(stored()).toHaveLength(300);
  });

  it("updates the list when storage refuses the write, keeping the old stored copy", () => {
    add("Info", "gallery", "first");
    const setItem = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => add("Info", "gallery", "second")).not.toThrow();
    setItem.mockRestore();
    expect(entries().map((e) => e.message)).toEqual(["second", "first"]);
    expect(stored()!.map((e) => e.message)).toEqual(["first"]);
  });
});

describe("batch", () => {
  const writes = () => vi.mocked(Storage.prototype.setItem).mock.calls.filter(([key]) => key === syncLogKey).length;
  beforeEach(() => void vi.spyOn(Storage.prototype, "setItem"));

  it("shows each line at once and stores the list when the work ends, and at most once a second meanwhile", async () => {
    let shown = 0;
    await batch(async () => {
      for (let n = 0; n < 1000; n += 1) add("Error", "original", `line ${n}`);
      shown = entries().length;
      vi.advanceTimersByTime(1000);
      add("Info", "original", "a second later");
      expect(writes()).toBe(1);
      add("Info", "original", "last");
    });
    expect(shown).toBe(syncLogLimit);
    expect(writes()).toBe(2);
    expect(stored()).toEqual(entries());
    expect(entries()[0]?.message).toBe("last");
  });

  it("stores what was recorded when the page goes away in the middle, and once after a failed work", async () => {
    await expect(
      batch(async () => {
        add("Info", "original", "before the reload");
        window.dispatchEvent(new Event("pagehide"));
        expect(stored()?.[0]?.message).toBe("before the reload");
        add("Info", "original", "still in the batch");
        throw new Error("broken");
      }),
    ).rejects.toThrow("broken");
    expect(stored()).toEqual(entries());
    expect(writes()).toBe(2);
  });

  it("nested or overlapping batches store when the last one ends", async () => {
    let endFirst!: () => void;
    const first = batch(() => new Promise<void>((done) => (endFirst = done)));
    await batch(async () => add("Info", "gallery", "publication"));
    expect(writes()).toBe(0);
    endFirst();
    await first;
    expect(writes()).toBe(1);
    expect(stored()?.map((entry) => entry.message)).toEqual(["publication"]);
  });
});

describe("clear", () => {
  it("empties the list and its stored copy; the next entry is id 1 again", () => {
    add("Info", "gallery", "a");
    add("Info", "gallery", "b");
    clear();
    expect(entries()).toEqual([]);
    expect(localStorage.getItem(syncLogKey)).toBe("[]");
    add("Warning", "connection", "down");
    expect(entries()[0]!.id).toBe(1);
  });
});

describe("loading the stored history", () => {
  const entry = {
    id: 1,
    at: "2025-01-01T00:00:00.000Z",
    level: "Error",
    kind: "original",
    message: "m",
    galleryId: "g",
  };
  it.each([
    ["an absent key", null, []],
    ["invalid JSON", "[{", []],
    ["JSON that is not a list", '{"entries":[]}', []],
    ["JSON null", "null", []],
    ["a stored list", JSON.stringify([{ ...entry, id: 2 }, entry]), [{ ...entry, id: 2 }, entry]],
    [
      "a list with broken elements, dropped",
      JSON.stringify([entry, 7, { id: "x" }, { ...entry, level: "Debug" }]),
      [entry],
    ],
  ])("%s", (_, text, expected) => {
    if (text !== null) localStorage.setItem(syncLogKey, text);
    expect(loadSyncLog()).toEqual(expected);
  });

  it("cuts a longer stored history to its newest entries, in the page and in storage", async () => {
    const long = Array.from({ length: syncLogLimit + 5 }, (_, n) => ({ ...entry, id: syncLogLimit + 5 - n }));
    localStorage.setItem(syncLogKey, JSON.stringify(long));
    vi.resetModules();
    const reloaded = await import("./sync-log-store");
    const loaded = reloaded.syncLogStore.getState().entries;
    expect(loaded).toEqual(long.slice(0, syncLogLimit));
    expect(stored()).toEqual(loaded);
    // The next entry goes on from the newest id, and the oldest kept one falls away.
    reloaded.syncLogStore.getState().add("Info", "gallery", "next");
    expect(stored()).toHaveLength(syncLogLimit);
    expect(stored()![0]).toMatchObject({ id: syncLogLimit + 6, message: "next" });
  });

  it("survives a reload of the page module", async () => {
    add("Error", "original", "Original a.jpg of order 5 not delivered: gone", "g9");
    vi.resetModules();
    const reloaded = await import("./sync-log-store");
    expect(reloaded.syncLogStore.getState().entries).toEqual(entries());
  });
});
