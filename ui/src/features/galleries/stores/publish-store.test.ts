import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ingestApi } from "@/lib/cloud";
import { HttpError } from "@/lib/http";
import { invoke } from "@/lib/invoke";
import { settingsStore } from "@/stores/settings-store";
import { syncLogStore } from "@/stores/sync-log-store";
import { stubFetch } from "@/test/fake-fetch";
import { makePicture, makeSelectedGallery } from "@/test/gallery";
import { testI18n } from "@/test/i18n";
import type { Picture, SelectedGallery } from "@/types/gallery";
import { galleryStore } from "./gallery-store";
import { publishStore, type PublishMessage } from "./publish-store";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/lib/cloud", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/lib/cloud")>()),
  ingestApi: { ingestGallery: vi.fn(), uploadPicture: vi.fn() },
}));
const fakeInvoke = vi.mocked(invoke);
const fakeIngest = vi.mocked(ingestApi.ingestGallery);
const fakeUpload = vi.mocked(ingestApi.uploadPicture);

const i18n = testI18n();
const textOf = (message: PublishMessage) =>
  message.key === "galleries.detail.uploading_picture"
    ? i18n.t(message.key, { current: message.current, total: message.total })
    : i18n.t(message.key);

/** The pictures of a gallery being published: priced, as a listing answers them. */
const picture = (n: number, changes: Partial<Picture> = {}) =>
  makePicture("g1", n, { price: 4, uploadDate: "2025-03-04T05:06:07+00:00", ...changes });

const gallery = (pictures: Picture[], changes: Partial<SelectedGallery> = {}) =>
  makeSelectedGallery("g1", {
    name: "Wedding",
    description: null,
    galleryDate: "2025-06-01",
    createdAt: "2025-03-04T05:06:07+00:00",
    pictureCount: pictures.length,
    defaultPicturePrice: 4,
    thumbnailPictureId: pictures[0]?.id ?? null,
    thumbnailUrl: null,
    shouldSync: true,
    syncedPictures: [],
    pictures,
    ...changes,
  });

const pictures = (count: number) => Array.from({ length: count }, (_, n) => picture(n));

/** Every native command, read and upload in the order they happened. */
let timeline: string[];
/** Each state of the run as the panel would show it, then the failure that stays; "-" for nothing. */
let shown: string[];

function track() {
  let last = "";
  return publishStore.subscribe((state) => {
    const run = state.runs.g1;
    const failure = state.failures.g1;
    const now = run ? `${textOf(run.message)} ${run.percentage}` : failure ? `failed: ${failure.reason}` : "-";
    if (now !== last) shown.push(now);
    last = now;
  });
}

const history = () =>
  syncLogStore
    .getState()
    .entries.slice()
    .reverse()
    .map(({ level, kind, message, galleryId }) => [level, kind, message, galleryId]);

const run = () => publishStore.getState().runs.g1;

/** One whole publication, its pauses run at once. */
async function publish() {
  const done = publishStore.getState().publishGallery();
  await vi.runAllTimersAsync();
  await done;
}

let stopTracking: () => void;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  timeline = [];
  shown = [];
  syncLogStore.setState({ entries: [] });
  publishStore.setState({ runs: {}, failures: {} });
  settingsStore.setState({ settings: { serverEndpoint: "", localRootFolder: "/photos" } });
  galleryStore.setState({ selectedGallery: gallery(pictures(3)), galleries: [] });

  fakeInvoke.mockReset();
  fakeInvoke.mockImplementation(async (cmd, args = {}) => {
    if (cmd === "plugin:fs|read_file") {
      timeline.push(`read ${args.path}`);
      return new TextEncoder().encode(`bytes of ${args.path}`);
    }
    timeline.push(`${cmd} ${args.id ?? `${args.galleryId}/${args.fileName}`}`);
    return true;
  });
  fakeIngest.mockReset();
  fakeIngest.mockImplementation(async () => {
    timeline.push("ingest");
    return { id: 42 };
  });
  fakeUpload.mockReset();
  fakeUpload.mockImplementation(async (_cloudId, pictureId) => {
    timeline.push(`upload ${pictureId}`);
  });
  vi.spyOn(console, "error").mockImplementation(() => {});
  stopTracking = track();
});

afterEach(() => {
  vi.unstubAllGlobals();
  stopTracking();
  vi.useRealTimers();
});

describe("the gallery request", () => {
  it.each([
    [
      "the chosen cover",
      gallery(pictures(3), { thumbnailPictureId: "g1_2" }),
      '{"galleryId":"g1","name":"Wedding","date":"2025-06-01","isPublic":true,"thumbnail":"p2.jpg","defaultPicturePrice":4}',
    ],
    [
      // The import numbered the pictures otherwise than the listing: its id names another picture.
      "the picture the gallery shows as its cover, whatever the id says",
      gallery(
        [
          picture(0, { originalFileName: "a-first.jpg", thumbnailPath: "thumbnails/a-first.jpg" }),
          picture(1, { originalFileName: "b-second.jpg", thumbnailPath: "thumbnails/b-second.jpg" }),
          picture(2, { originalFileName: "c-third.jpg", thumbnailPath: "thumbnails/c-third.jpg" }),
        ],
        { thumbnailPictureId: "g1_2", thumbnailUrl: "thumbnails/a-first.jpg" },
      ),
      '{"galleryId":"g1","name":"Wedding","date":"2025-06-01","isPublic":true,"thumbnail":"a-first.jpg","defaultPicturePrice":4}',
    ],
    [
      "the chosen id when the cover path names no picture",
      gallery(pictures(3), { thumbnailPictureId: "g1_1", thumbnailUrl: "thumbnails/gone.jpg" }),
      '{"galleryId":"g1","name":"Wedding","date":"2025-06-01","isPublic":true,"thumbnail":"p1.jpg","defaultPicturePrice":4}',
    ],
    [
      "the first picture for a cover that is gone",
      gallery(pictures(3), { thumbnailPictureId: "g1_9" }),
      '{"galleryId":"g1","name":"Wedding","date":"2025-06-01","isPublic":true,"thumbnail":"p0.jpg","defaultPicturePrice":4}',
    ],
    [
      "the first picture without a cover, nulls for a missing date and price",
      gallery(pictures(2), { thumbnailPictureId: null, galleryDate: undefined, defaultPicturePrice: null }),
      '{"galleryId":"g1","name":"Wedding","date":null,"isPublic":true,"thumbnail":"p0.jpg","defaultPicturePrice":null}',
    ],
    [
      "no thumbnail key without pictures",
      gallery([], { galleryId: "abc", isPublic: false, defaultPicturePrice: 12.5 }),
      '{"galleryId":"abc","name":"Wedding","date":"2025-06-01","isPublic":false,"defaultPicturePrice":12.5}',
    ],
  ])("names %s", async (_case, shownGallery, json) => {
    galleryStore.setState({ selectedGallery: shownGallery });
    await publish();
    expect(fakeIngest).toHaveBeenCalledTimes(1);
    expect(JSON.stringify(fakeIngest.mock.calls[0]?.[0])).toBe(json);
  });
});

describe("a publication that reaches its end", () => {
  it.each([
    [1, [100]],
    [3, [33, 67, 100]],
    [8, [13, 25, 38, 50, 63, 75, 88, 100]],
  ])("with %i pictures shows each one's number and percentage, then completes", async (count, percentages) => {
    galleryStore.setState({ selectedGallery: gallery(pictures(count)) });
    await publish();

    expect(shown).toEqual([
      "Ingesting gallery... 0",
      ...percentages.map((p, n) => `Uploading picture ${n + 1}/${count}... ${p}`),
      "Sync complete! 100",
      "-",
    ]);
  });

  it("marks the gallery first, then reads, sends and marks each picture in turn, and writes the history", async () => {
    const shownGallery = gallery([
      picture(0),
      picture(1, { price: null, syncedToCloud: true }),
      picture(2, { price: null }),
      picture(3, { price: 12.5, originalFileName: "Ja ne.png", thumbnailPath: "thumbnails/Ja ne.png" }),
    ]);
    galleryStore.setState({ selectedGallery: shownGallery });
    await publish();

    expect(timeline).toEqual([
      "ingest",
      "mark_gallery_synced g1",
      "read /photos/g1/thumbnails/p0.jpg",
      "upload g1_0",
      "mark_picture_synced g1/p0.jpg",
      "read /photos/g1/thumbnails/p2.jpg",
      "upload g1_2",
      "mark_picture_synced g1/p2.jpg",
      "read /photos/g1/thumbnails/Ja ne.png",
      "upload g1_3",
      "mark_picture_synced g1/Ja ne.png",
    ]);
    expect(fakeUpload.mock.calls.map((call) => call.slice(0, 4))).toEqual([
      [42, "g1_0", "p0.jpg", 4],
      [42, "g1_2", "p2.jpg", 0],
      [42, "g1_3", "Ja ne.png", 12.5],
    ]);
    // The bytes sent are the ones read from that picture's thumbnail.
    expect(new TextDecoder().decode(fakeUpload.mock.calls[2]?.[4] as Uint8Array)).toBe(
      "bytes of /photos/g1/thumbnails/Ja ne.png",
    );
    expect(history()).toEqual([
      ["Info", "gallery", 'Synchronizing "Wedding"...', "g1"],
      ["Info", "gallery", 'Gallery "Wedding" published on Quorvane', "g1"],
      ["Info", "picture", "Thumbnail p0.jpg sent (1/3)", "g1"],
      ["Info", "picture", "Thumbnail p2.jpg sent (2/3)", "g1"],
      ["Info", "picture", "Thumbnail Ja ne.png sent (3/3)", "g1"],
      ["Info", "gallery", 'Synchronization of "Wedding" complete', "g1"],
    ]);
    expect(galleryStore.getState().selectedGallery).toMatchObject({
      syncedToCloud: true,
      pictures: [true, true, true, true].map((syncedToCloud) => ({ syncedToCloud })),
    });
  });

  it("joins the thumbnail path with the root folder's own separator", async () => {
    settingsStore.setState({ settings: { localRootFolder: "C:\\Photos" } });
    galleryStore.setState({ selectedGallery: gallery(pictures(1)) });
    await publish();
    expect(timeline).toContain("read C:\\Photos\\g1\\thumbnails\\p0.jpg");
  });

  it("a second publication sends only the gallery and says all pictures are up to date", async () => {
    await publish();
    timeline = [];
    shown = [];
    await publish();

    expect(timeline).toEqual(["ingest", "mark_gallery_synced g1"]);
    expect(shown).toEqual(["Ingesting gallery... 0", "All pictures are up to date. 100", "Sync complete! 100", "-"]);
    expect(history().slice(-3)).toEqual([
      ["Info", "gallery", 'Synchronizing "Wedding"...', "g1"],
      ["Info", "gallery", 'Gallery "Wedding" published on Quorvane', "g1"],
      ["Info", "gallery", 'Synchronization of "Wedding" complete', "g1"],
    ]);
  });

  it("counts a picture whose mark failed as sent, and it stays unmarked for the next run", async () => {
    fakeInvoke.mockImplementation(async (cmd, args = {}) => {
      if (cmd === "mark_picture_synced" && args.fileName === "p1.jpg") throw "Failed to write metadata: disk full";
      return cmd === "plugin:fs|read_file" ? new Uint8Array([1]) : true;
    });
    await publish();

    expect(history()).toContainEqual(["Info", "picture", "Thumbnail p1.jpg sent (2/3)", "g1"]);
    expect(galleryStore.getState().selectedGallery?.pictures.map((p) => p.syncedToCloud)).toEqual([true, false, true]);
  });
});

describe("failures", () => {
  it("skips a picture that cannot be read or sent, leaves it unmarked and goes on with the others", async () => {
    fakeInvoke.mockImplementation(async (cmd, args = {}) => {
      if (cmd === "plugin:fs|read_file") {
        if (String(args.path).endsWith("p1.jpg")) throw "Failed to read file: No such file or directory";
        return new Uint8Array([1]);
      }
      timeline.push(`${cmd} ${args.id ?? `${args.galleryId}/${args.fileName}`}`);
      return true;
    });
    fakeUpload.mockImplementation(async (_cloudId, pictureId) => {
      if (pictureId === "g1_2") throw new HttpError("Request failed with status 500", 500, "disk full");
    });
    galleryStore.setState({ selectedGallery: gallery(pictures(4)) });
    await publish();

    expect(timeline).toEqual([
      "ingest",
      "mark_gallery_synced g1",
      "mark_picture_synced g1/p0.jpg",
      "mark_picture_synced g1/p3.jpg",
    ]);
    expect(history().slice(2)).toEqual([
      ["Info", "picture", "Thumbnail p0.jpg sent (1/4)", "g1"],
      ["Error", "picture", "Thumbnail p1.jpg failed: Failed to read file: No such file or directory", "g1"],
      ["Error", "picture", "Thumbnail p2.jpg failed: 500 disk full", "g1"],
      ["Info", "picture", "Thumbnail p3.jpg sent (4/4)", "g1"],
      ["Info", "gallery", 'Synchronization of "Wedding" complete', "g1"],
    ]);
    expect(console.error).toHaveBeenCalledWith("Failed to upload picture g1_1", expect.anything());
    expect(shown.slice(-2)).toEqual(["Sync complete! 100", "-"]);
    expect(galleryStore.getState().selectedGallery?.pictures.map((p) => p.syncedToCloud)).toEqual([
      true,
      false,
      false,
      true,
    ]);
  });

  it("refuses a thumbnail that is a link below the root folder, and sends the others", async () => {
    // As the plug-in does: a link below `within` is refused, any other file read.
    fakeInvoke.mockImplementation(async (cmd, args = {}) => {
      if (cmd !== "plugin:fs|read_file") return true;
      timeline.push(`read ${args.path} within ${args.within}`);
      if (args.path === "/photos/g1/thumbnails/p1.jpg" && String(args.path).startsWith(`${args.within}/`)) {
        throw `Refused to follow a symbolic link below ${args.within}: ${args.path}`;
      }
      return new Uint8Array([1]);
    });
    await publish();

    expect(timeline.filter((step) => step.startsWith("read"))).toEqual([
      "read /photos/g1/thumbnails/p0.jpg within /photos",
      "read /photos/g1/thumbnails/p1.jpg within /photos",
      "read /photos/g1/thumbnails/p2.jpg within /photos",
    ]);
    expect(fakeUpload.mock.calls.map((call) => call[1])).toEqual(["g1_0", "g1_2"]);
    expect(history()).toContainEqual([
      "Error",
      "picture",
      "Thumbnail p1.jpg failed: Refused to follow a symbolic link below /photos: /photos/g1/thumbnails/p1.jpg",
      "g1",
    ]);
    expect(galleryStore.getState().selectedGallery?.pictures.map((p) => p.syncedToCloud)).toEqual([true, false, true]);
  });

  it("refuses a gallery whose id is not a plain name before anything is sent or read", async () => {
    galleryStore.setState({ selectedGallery: gallery(pictures(2), { id: "g1", galleryId: "../outside" }) });
    await publish();

    expect(fakeIngest).not.toHaveBeenCalled();
    expect(timeline).toEqual([]);
    expect(history()).toEqual([
      [
        "Error",
        "gallery",
        'Synchronization failed: the gallery id "../outside" of "Wedding" is not a plain name: it holds a slash, a backslash or a NUL',
        "../outside",
      ],
    ]);
    expect(shown).toEqual([
      "Ingesting gallery... 0",
      'failed: the gallery id "../outside" of "Wedding" is not a plain name: it holds a slash, a backslash or a NUL',
    ]);
  });

  it("reads no thumbnail whose stored path climbs out of the gallery, and says so", async () => {
    galleryStore.setState({
      selectedGallery: gallery([picture(0), picture(1, { thumbnailPath: "thumbnails/../../outside/x.jpg" })]),
    });
    await publish();

    expect(timeline.filter((step) => step.startsWith("read"))).toEqual(["read /photos/g1/thumbnails/p0.jpg"]);
    expect(fakeUpload.mock.calls.map((call) => call[1])).toEqual(["g1_0"]);
    expect(history()).toContainEqual([
      "Error",
      "picture",
      'Thumbnail p1.jpg failed: the path "thumbnails/../../outside/x.jpg" would leave gallery g1: its part ".." is not a plain name: it is empty or a dot name',
      "g1",
    ]);
  });

  it.each([
    [
      "a refusal with a text body",
      new HttpError("Request failed with status 401", 401, "Invalid key"),
      "401 Invalid key",
    ],
    ["a refusal with a JSON body", new HttpError("Request failed with status 500", 500, { title: "x" }), "500"],
    ["no answer at all", new HttpError("Load failed"), "Load failed"],
  ])("a gallery request that fails by %s marks and sends nothing", async (_case, failure, text) => {
    fakeIngest.mockRejectedValue(failure);
    await publish();

    expect(timeline).toEqual([]);
    expect(history()).toEqual([
      ["Info", "gallery", 'Synchronizing "Wedding"...', "g1"],
      ["Error", "gallery", `Synchronization failed: ${text}`, "g1"],
    ]);
    // The failure takes the panel's place at once and stays.
    expect(shown).toEqual(["Ingesting gallery... 0", `failed: ${text}`]);
    expect(console.error).toHaveBeenCalledWith("Sync failed:", failure);
  });

  // Through the real client: the shop's 200 answer as it comes over the wire.
  it.each([
    ["null", "null", "null"],
    ["an empty body", "", "an empty body"],
    ["an object without id", "{}", "{}"],
    ["a null id", '{"id":null}', '{"id":null}'],
    ["an id 0", '{"id":0}', '{"id":0}'],
    ["an empty id", '{"id":""}', '{"id":""}'],
    ["an object id", '{"id":{"value":7}}', '{"id":{"value":7}}'],
    ["an HTML page", "<html><body>OK</body></html>", '"<html><body>OK</body></html>"'],
    ["a list", '[{"id":7}]', '[{"id":7}]'],
  ])("a 200 answer that is %s is a failed run: nothing marked or sent", async (_case, body, described) => {
    const real = await vi.importActual<typeof import("@/lib/cloud")>("@/lib/cloud");
    fakeIngest.mockImplementation((request) => real.ingestApi.ingestGallery(request));
    stubFetch(() => new Response(body));
    await publish();

    expect(timeline).toEqual([]);
    expect(fakeUpload).not.toHaveBeenCalled();
    expect(history().map(([level, , message]) => `${level} ${message}`)).toEqual([
      'Info Synchronizing "Wedding"...',
      `Error Synchronization failed: Quorvane's answer to the gallery holds no gallery id (${described})`,
    ]);
    expect(shown).toEqual([
      "Ingesting gallery... 0",
      `failed: Quorvane's answer to the gallery holds no gallery id (${described})`,
    ]);
    expect(galleryStore.getState().selectedGallery?.syncedToCloud).toBe(false);
  });

  it("a failure stays however long it waits, until dismissed or the next try", async () => {
    fakeIngest.mockRejectedValueOnce(new HttpError("Load failed"));
    await publish();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(publishStore.getState().failures).toEqual({ g1: { reason: "Load failed" } });
    expect(run()).toBeUndefined();

    publishStore.getState().dismissFailure("g1");
    expect(publishStore.getState().failures).toEqual({});

    fakeIngest.mockRejectedValueOnce(new HttpError("Request failed with status 503", 503, "busy"));
    await publish();
    shown = [];
    // The next try starts without the last failure, and its success leaves none.
    await publish();
    expect(shown[0]).toBe("Ingesting gallery... 0");
    expect(shown.at(-1)).toBe("-");
    expect(publishStore.getState().failures).toEqual({});
  });

  it("sends the shop's id as text when it gave text", async () => {
    fakeIngest.mockResolvedValue({ id: "cloud-7" });
    await publish();
    expect(fakeUpload.mock.calls.map((call) => call[0])).toEqual(["cloud-7", "cloud-7", "cloud-7"]);
  });
});

describe("pauses", () => {
  it.each([
    [
      "nothing left to send",
      () => galleryStore.setState({ selectedGallery: gallery([picture(0, { syncedToCloud: true })]) }),
      [
        ["All pictures are up to date. 100", 800],
        ["Sync complete! 100", 1000],
      ],
    ],
    ["pictures sent", () => {}, [["Sync complete! 100", 1000]]],
  ] as const)("after %s the panel holds its last lines for their pause", async (_case, arrange, holds) => {
    arrange();
    const done = publishStore.getState().publishGallery();
    await vi.advanceTimersByTimeAsync(0);
    for (const [text, ms] of holds) {
      expect(shown.at(-1)).toBe(text);
      await vi.advanceTimersByTimeAsync(ms - 1);
      expect(shown.at(-1)).toBe(text);
      await vi.advanceTimersByTimeAsync(1);
      expect(shown.at(-1)).not.toBe(text);
    }
    await done;
    expect(run()).toBeUndefined();
  });
});

describe("when a publication starts", () => {
  it.each([
    ["no gallery is shown", () => galleryStore.setState({ selectedGallery: null })],
    ["no root folder is set", () => settingsStore.setState({ settings: { serverEndpoint: "" } })],
    ["the root folder is empty", () => settingsStore.setState({ settings: { localRootFolder: "" } })],
  ])("nothing happens when %s", async (_case, arrange) => {
    arrange();
    await publish();
    expect(fakeIngest).not.toHaveBeenCalled();
    expect(shown).toEqual([]);
    expect(history()).toEqual([]);
  });

  it("does not look at the access key, the source or the publication wish", async () => {
    settingsStore.setState({ settings: { localRootFolder: "/photos", apiKey: null } });
    galleryStore.setState({ selectedGallery: gallery(pictures(1), { source: "server", shouldSync: false }) });
    await publish();
    expect(fakeIngest).toHaveBeenCalledTimes(1);
  });

  it("a second press while the gallery is being published starts nothing", async () => {
    const first = publishStore.getState().publishGallery();
    await vi.advanceTimersByTimeAsync(0);
    await publishStore.getState().publishGallery();
    await vi.runAllTimersAsync();
    await first;
    expect(fakeIngest).toHaveBeenCalledTimes(1);
    expect(fakeUpload).toHaveBeenCalledTimes(3);
  });

  it("keeps to the gallery it started with when another one is opened meanwhile", async () => {
    const first = publishStore.getState().publishGallery();
    await vi.advanceTimersByTimeAsync(0);
    galleryStore.setState({ selectedGallery: gallery(pictures(1), { id: "g2", galleryId: "g2", name: "Other" }) });
    await vi.runAllTimersAsync();
    await first;

    expect(fakeUpload.mock.calls.map((call) => call[1])).toEqual(["g1_0", "g1_1", "g1_2"]);
    expect(timeline.filter((step) => step.startsWith("mark"))).toEqual([
      "mark_gallery_synced g1",
      "mark_picture_synced g1/p0.jpg",
      "mark_picture_synced g1/p1.jpg",
      "mark_picture_synced g1/p2.jpg",
    ]);
    expect(history().at(-1)).toEqual(["Info", "gallery", 'Synchronization of "Wedding" complete', "g1"]);
  });
});
