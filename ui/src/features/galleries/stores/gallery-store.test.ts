import { beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "@/lib/invoke";
import { hasServerUrl, serverApi } from "@/lib/kestrune";
import { settingsStore } from "@/stores/settings-store";
import { deferred } from "@/test/deferred";
import { answerCommands } from "@/test/fake-invoke";
import { makeGallery, makePicture } from "@/test/gallery";
import type { Gallery, PageGallery, SelectedGallery } from "@/types/gallery";
import type { failedImport } from "@/features/galleries/lib/failed-import";
import { galleryStore, newestFirst } from "./gallery-store";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/lib/kestrune", () => ({
  hasServerUrl: vi.fn(),
  serverApi: {
    listGalleries: vi.fn(),
    getGallery: vi.fn(),
    createGallery: vi.fn(),
    updateGallery: vi.fn(),
    deleteGallery: vi.fn(),
    uploadPictures: vi.fn(),
    deletePicture: vi.fn(),
    setThumbnail: vi.fn(),
  },
}));

const invokeMock = vi.mocked(invoke);
const server = vi.mocked(serverApi);

const gallery = (id: string, createdAt: string, more: Partial<PageGallery> = {}) =>
  makeGallery(id, { name: id, createdAt, ...more });

const serverGallery = (id: string, createdAt: string, more: Partial<PageGallery> = {}) =>
  gallery(id, createdAt, { source: "server", ...more });

const commands = (table: Record<string, unknown>) => answerCommands(invokeMock, table);

function calls(cmd: string) {
  return invokeMock.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);
}

const initial = galleryStore.getState();

beforeEach(() => {
  vi.resetAllMocks();
  galleryStore.setState(initial, true);
  vi.mocked(hasServerUrl).mockReturnValue(true);
  settingsStore.setState({ settings: { localRootFolder: "/photos" }, loaded: true });
});

describe("newestFirst", () => {
  const order = (...dates: string[]) =>
    dates
      .map((createdAt, index) => ({ createdAt, index }))
      .sort(newestFirst)
      .map(({ index }) => index);

  it.each([
    [
      "newest first",
      ["2024-01-01T00:00:00+00:00", "2024-03-01T00:00:00+00:00", "2024-02-01T00:00:00+00:00"],
      [1, 2, 0],
    ],
    ["offsets are compared as instants", ["2024-01-01T10:00:00+02:00", "2024-01-01T09:00:00+00:00"], [1, 0]],
    ["ties keep their order", ["2024-01-01T00:00:00+00:00", "2024-01-01T00:00:00.000+00:00", "2023-01-01"], [0, 1, 2]],
    ["an unparsable date goes after the dated ones", ["2020-01-01", "soon", "2024-01-01"], [2, 0, 1]],
    ["undated galleries keep their order", ["", "2021-01-01", "later", "2022-01-01"], [3, 1, 0, 2]],
  ])("%s", (_case, dates, expected) => {
    expect(order(...dates)).toEqual(expected);
  });
});

describe("fetchGalleries", () => {
  const localOld = gallery("L1", "2024-01-01T00:00:00+00:00");
  const localNew = gallery("L2", "2024-06-01T12:00:00.5+00:00");
  const serverMid = serverGallery("S1", "2024-03-01T00:00:00Z");
  const serverTie = serverGallery("S2", "2024-06-01T12:00:00.500Z");

  it("asks both sources at once and merges them newest first, local before Kestrune on a tie", async () => {
    const local = deferred<Gallery[]>();
    commands({ get_galleries: () => local.promise });
    server.listGalleries.mockResolvedValue([serverTie, serverMid]);

    const fetching = galleryStore.getState().fetchGalleries();
    expect(galleryStore.getState().loading).toBe(true);
    // The Kestrune is asked while the local listing is still under way.
    expect(server.listGalleries).toHaveBeenCalled();
    local.resolve([localOld, localNew]);
    await fetching;

    const state = galleryStore.getState();
    expect(state.galleries.map((entry) => [entry.id, entry.source])).toEqual([
      ["L2", "local"],
      ["S2", "server"],
      ["S1", "server"],
      ["L1", "local"],
    ]);
    expect(state).toMatchObject({ loading: false, error: null, serverError: null });
  });

  it("lists the local galleries alone without a Kestrune address", async () => {
    vi.mocked(hasServerUrl).mockReturnValue(false);
    commands({ get_galleries: [localOld] });
    await galleryStore.getState().fetchGalleries();
    expect(server.listGalleries).not.toHaveBeenCalled();
    expect(galleryStore.getState().galleries.map((entry) => entry.id)).toEqual(["L1"]);
  });

  it.each([
    {
      failing: "the Kestrune",
      local: () => [localOld],
      remote: () => Promise.reject(new Error("Kestrune error 500")),
      listed: ["L1"],
      error: null,
      serverError: "Kestrune error 500",
    },
    {
      failing: "the local library",
      local: () => Promise.reject("Local root folder not configured. Please set it in Settings."),
      remote: () => Promise.resolve([serverMid]),
      listed: ["S1"],
      error: "Local root folder not configured. Please set it in Settings.",
      serverError: null,
    },
    {
      failing: "both",
      local: () => Promise.reject("Failed to read galleries folder: No such file or directory"),
      remote: () => Promise.reject(new Error("The Kestrune at http://k is not reachable.")),
      listed: [],
      error: "Failed to read galleries folder: No such file or directory",
      serverError: "The Kestrune at http://k is not reachable.",
    },
  ])("keeps what each source gave when $failing fails", async ({ local, remote, listed, error, serverError }) => {
    galleryStore.setState({ galleries: [localNew], error: "old", serverError: "old" });
    commands({ get_galleries: local });
    server.listGalleries.mockImplementation(remote);
    await galleryStore.getState().fetchGalleries();
    const state = galleryStore.getState();
    expect(state.galleries.map((entry) => entry.id)).toEqual(listed);
    expect(state).toMatchObject({ error, serverError, loading: false });
  });

  it("keeps the Kestrune's refusal line until the next listing, which starts without it", async () => {
    commands({ get_galleries: [localOld] });
    server.listGalleries.mockImplementation(async (onRefused) => {
      onRefused?.("Some Kestrune galleries are not shown: gallery 2 of the list is not an object: null");
      return [serverMid];
    });
    await galleryStore.getState().fetchGalleries();
    expect(galleryStore.getState()).toMatchObject({
      serverRefused: "Some Kestrune galleries are not shown: gallery 2 of the list is not an object: null",
      serverError: null,
    });
    expect(galleryStore.getState().galleries.map((entry) => entry.id)).toEqual(["S1", "L1"]);
    server.listGalleries.mockResolvedValue([serverMid]);
    await galleryStore.getState().fetchGalleries();
    expect(galleryStore.getState().serverRefused).toBeNull();
  });

  it("without a root folder lists the Kestrune alone and reports no local failure", async () => {
    settingsStore.setState({ settings: { localRootFolder: "" } });
    commands({ get_galleries: () => Promise.reject("Failed to read galleries folder: No such file or directory") });
    server.listGalleries.mockResolvedValue([serverMid]);
    await galleryStore.getState().fetchGalleries();
    expect(calls("get_galleries")).toEqual([]);
    expect(galleryStore.getState()).toMatchObject({ error: null, serverError: null, loading: false });
    expect(galleryStore.getState().galleries.map((entry) => entry.id)).toEqual(["S1"]);
  });
});

describe("before the settings have loaded", () => {
  const loadedSettings = { apiKey: "key-1", localRootFolder: "/photos", serverEndpoint: "" };
  const shown: SelectedGallery = { ...serverGallery("g1", "2024-01-01"), pictures: [] };
  const request = { name: "New", isPublic: true, shouldSync: false, defaultPicturePrice: 0 };
  const flush = () => new Promise((done) => setTimeout(done, 0));

  it.each([
    ["fetchGalleries", () => galleryStore.getState().fetchGalleries(), () => server.listGalleries],
    ["fetchGallery", () => galleryStore.getState().fetchGallery("g1", "server"), () => server.getGallery],
    ["createGallery", () => galleryStore.getState().createGallery(request, "server"), () => server.createGallery],
    ["updateGallery", () => galleryStore.getState().updateGallery("g1", request, "server"), () => server.updateGallery],
    ["deleteGallery", () => galleryStore.getState().deleteGallery("g1", "server"), () => server.deleteGallery],
    [
      "uploadPictures",
      () => galleryStore.getState().uploadPictures("g1", ["/in/a.jpg"], "server"),
      () => server.uploadPictures,
    ],
  ])("%s on the Kestrune waits for them, then sends the loaded access key", async (_name, action, call) => {
    settingsStore.setState({ settings: { serverEndpoint: "" }, loaded: false });
    const answer = deferred<typeof loadedSettings>();
    commands({ get_settings: () => answer.promise, get_galleries: [] });
    const keys: unknown[] = [];
    for (const fake of Object.values(server)) {
      const answer = async () => {
        keys.push(settingsStore.getState().settings.apiKey);
        return fake === server.listGalleries ? [] : shown;
      };
      fake.mockImplementation(answer as never);
    }
    void settingsStore.getState().loadSettings();

    const acting = action();
    await flush();
    expect(call()).not.toHaveBeenCalled();
    expect(calls("get_galleries")).toEqual([]);
    expect(galleryStore.getState().loading).toBe(true);

    answer.resolve(loadedSettings);
    await acting;
    expect(call()).toHaveBeenCalled();
    expect(new Set(keys)).toEqual(new Set(["key-1"]));
  });

  it("lists with the initial settings when they cannot be read", async () => {
    settingsStore.setState({ settings: { serverEndpoint: "" }, loaded: false });
    commands({ get_settings: () => Promise.reject("Failed to access store: locked"), get_galleries: [] });
    server.listGalleries.mockResolvedValue([serverGallery("S1", "2024-03-01T00:00:00Z")]);
    void settingsStore.getState().loadSettings();
    await galleryStore.getState().fetchGalleries();
    expect(galleryStore.getState().galleries.map((entry) => entry.id)).toEqual(["S1"]);
  });
});

describe("gallery actions", () => {
  const request = { name: "New", isPublic: true, shouldSync: false, defaultPicturePrice: 0 };
  const local = gallery("x", "2024-01-01", { name: "local x" });
  const remote = serverGallery("x", "2024-01-01", { name: "server x" });
  const withPictures = (entry: PageGallery, names: string[]): SelectedGallery => ({
    ...entry,
    pictures: names.map((name, n) =>
      makePicture(entry.id, n, { id: `p${n}`, originalFileName: name, uploadDate: "2024-01-01" }),
    ),
  });

  it("createGallery puts the new gallery in front, for either source", async () => {
    galleryStore.setState({ galleries: [local] });
    commands({ create_gallery: gallery("n1", "2024-02-01") });
    const created = await galleryStore.getState().createGallery(request);
    expect(calls("create_gallery")).toEqual([{ request }]);
    expect(created).toMatchObject({ id: "n1", source: "local" });

    server.createGallery.mockResolvedValue(serverGallery("n2", "2024-02-02"));
    await galleryStore.getState().createGallery(request, "server");
    expect(server.createGallery).toHaveBeenCalledWith(request);
    expect(galleryStore.getState().galleries.map((entry) => entry.id)).toEqual(["n2", "n1", "x"]);
  });

  it("createGallery answers null on failure and leaves the list", async () => {
    galleryStore.setState({ galleries: [local] });
    commands({ create_gallery: () => Promise.reject("Settings not found") });
    expect(await galleryStore.getState().createGallery(request)).toBeNull();
    expect(galleryStore.getState()).toMatchObject({ galleries: [local], error: "Settings not found", loading: false });
  });

  it("updateGallery replaces only the entry of that id and source, then reads the gallery again", async () => {
    galleryStore.setState({ galleries: [local, remote] });
    server.updateGallery.mockResolvedValue(serverGallery("x", "2024-01-01", { name: "renamed" }));
    server.getGallery.mockResolvedValue(withPictures(remote, ["a.jpg"]));
    await galleryStore.getState().updateGallery("x", request, "server");
    const state = galleryStore.getState();
    expect(state.galleries.map((entry) => entry.name)).toEqual(["local x", "renamed"]);
    expect(server.getGallery).toHaveBeenCalledWith("x", expect.any(Function));
    expect(state.selectedGallery?.pictures).toHaveLength(1);
    expect(state.loading).toBe(false);
  });

  it("deleteGallery removes only the entry of that source and forgets the shown gallery", async () => {
    galleryStore.setState({ galleries: [local, remote], selectedGallery: withPictures(local, []) });
    commands({ delete_gallery: true });
    await galleryStore.getState().deleteGallery("x");
    expect(calls("delete_gallery")).toEqual([{ id: "x" }]);
    expect(galleryStore.getState()).toMatchObject({ galleries: [remote], selectedGallery: null, loading: false });
  });

  it("fetchGallery marks a local answer as local", async () => {
    commands({ get_gallery: withPictures(gallery("x", "2024-01-01"), ["a.jpg"]) });
    await galleryStore.getState().fetchGallery("x");
    expect(calls("get_gallery")).toEqual([{ id: "x" }]);
    expect(galleryStore.getState().selectedGallery).toMatchObject({ id: "x", source: "local" });
  });

  it.each([
    ["deletePicture", () => galleryStore.getState().deletePicture("x", "a.jpg"), "delete_picture"],
    [
      "setGalleryThumbnail",
      () => galleryStore.getState().setGalleryThumbnail("x", "x_0", "thumbnails/a.jpg"),
      "set_gallery_thumbnail",
    ],
  ])("%s reads the gallery again after the change, and not after a failed one", async (_name, act, cmd) => {
    const shown = withPictures(local, ["a.jpg"]);
    commands({ [cmd]: true, get_gallery: withPictures(local, []) });
    expect(await act()).toEqual({ ok: true });
    expect(calls("get_gallery")).toEqual([{ id: "x" }]);
    expect(galleryStore.getState().selectedGallery?.pictures).toEqual([]);

    galleryStore.setState({ selectedGallery: shown });
    invokeMock.mockClear();
    commands({ [cmd]: () => Promise.reject("Gallery not found: x"), get_gallery: withPictures(local, []) });
    expect(await act()).toMatchObject({ ok: false, error: "Gallery not found: x" });
    expect(calls("get_gallery")).toEqual([]);
    expect(galleryStore.getState()).toMatchObject({
      selectedGallery: shown,
      error: "Gallery not found: x",
      loading: false,
    });
  });

  it("deletePicture on the Kestrune sends the id of the picture with that file name", async () => {
    galleryStore.setState({ selectedGallery: withPictures(remote, ["a.jpg", "b.jpg"]) });
    server.getGallery.mockResolvedValue(withPictures(remote, ["a.jpg"]));
    await galleryStore.getState().deletePicture("x", "b.jpg", "server");
    expect(server.deletePicture).toHaveBeenCalledWith("x", "p1");

    await galleryStore.getState().deletePicture("x", "zz.jpg", "server");
    expect(server.deletePicture).toHaveBeenCalledTimes(1);
    expect(galleryStore.getState().error).toBe("Picture zz.jpg not found");
  });

  it("setGalleryThumbnail on the Kestrune sends no path", async () => {
    server.getGallery.mockResolvedValue(withPictures(remote, []));
    await galleryStore.getState().setGalleryThumbnail("x", "p3", "http://k/t.jpg", "server");
    expect(server.setThumbnail).toHaveBeenCalledWith("x", "p3");
    expect(invokeMock).not.toHaveBeenCalled();
  });

  it.each([
    ["updateGallery", () => galleryStore.getState().updateGallery("x", request), "update_gallery"],
    ["deleteGallery", () => galleryStore.getState().deleteGallery("x"), "delete_gallery"],
  ])("%s answers done, or the text of its failure", async (_name, act, cmd) => {
    commands({ [cmd]: local, get_gallery: withPictures(local, []) });
    expect(await act()).toEqual({ ok: true });
    commands({ [cmd]: () => Promise.reject("Gallery not found: x") });
    expect(await act()).toEqual({ ok: false, error: "Gallery not found: x" });
  });

  it("answers an action's own outcome, whatever another action left as the store's error", async () => {
    const deletion = deferred<boolean>();
    commands({ delete_gallery: () => deletion.promise, get_gallery: () => Promise.reject("Gallery not found: y") });
    const deleting = galleryStore.getState().deleteGallery("x");
    await galleryStore.getState().fetchGallery("y");
    deletion.resolve(true);
    expect(await deleting).toEqual({ ok: true });
    expect(galleryStore.getState().error).toBe("Gallery not found: y");
  });

  it("uploadPictures reads the gallery again after the import", async () => {
    commands({ upload_pictures: [], get_gallery: withPictures(local, ["a.jpg"]) });
    expect(await galleryStore.getState().uploadPictures("x", ["/in/a.jpg"])).toEqual({ ok: true });
    expect(calls("get_gallery")).toEqual([{ id: "x" }]);
    expect(galleryStore.getState().selectedGallery?.pictures).toHaveLength(1);
  });

  it.each<["local" | "server", string[], string, ReturnType<typeof failedImport>]>([
    // source, chosen, the import's failure, what it left out
    [
      "local",
      ["/in/a.jpg", "/in/b.jpg", "/in/c.jpg"],
      "Thumbnail generation failed: Failed to open image: VipsJpeg: Not a JPEG file (file 2 of 3: /in/b.jpg)",
      {
        file: "b.jpg",
        imported: 1,
        notImported: ["b.jpg", "c.jpg"],
        reason: "Thumbnail generation failed: Failed to open image: VipsJpeg: Not a JPEG file",
      },
    ],
    ["server", ["/in/a.jpg", "/in/b.jpg"], "HTTP 500", null],
  ])("a failed %s import reads the gallery again and keeps its failure", async (source, chosen, failure, failed) => {
    // The gallery as shown before the import, and as the import left it: the files before the failure are in.
    galleryStore.setState({ selectedGallery: withPictures(source === "local" ? local : remote, []) });
    const after = withPictures(source === "local" ? local : remote, ["a.jpg"]);
    commands({ upload_pictures: () => Promise.reject(failure), get_gallery: after });
    server.uploadPictures.mockRejectedValue(failure);
    server.getGallery.mockResolvedValue(after);

    const outcome = await galleryStore.getState().uploadPictures("x", chosen, source);
    expect(outcome).toEqual({ ok: false, error: failure, failed });
    if (source === "local") expect(calls("get_gallery")).toEqual([{ id: "x" }]);
    else expect(server.getGallery).toHaveBeenCalledWith("x", expect.any(Function));
    expect(galleryStore.getState()).toMatchObject({ error: failure, loading: false });
    expect(galleryStore.getState().selectedGallery?.pictures.map((p) => p.originalFileName)).toEqual(["a.jpg"]);
  });

  it("a failed import whose gallery cannot be read again shows the import's failure", async () => {
    commands({
      upload_pictures: () => Promise.reject("Failed to copy file: Permission denied (file 1 of 1: /in/a.jpg)"),
      get_gallery: () => Promise.reject("Gallery not found: x"),
    });
    const outcome = await galleryStore.getState().uploadPictures("x", ["/in/a.jpg"]);
    expect(outcome).toMatchObject({ ok: false, failed: { file: "a.jpg", imported: 0 } });
    expect(galleryStore.getState().error).toBe("Failed to copy file: Permission denied (file 1 of 1: /in/a.jpg)");
  });
});

describe("published marks", () => {
  const local = gallery("x", "2024-01-01");
  const remote = serverGallery("x", "2024-01-01");
  const shown: SelectedGallery = {
    ...gallery("x", "2024-01-01", { galleryId: "gx" }),
    source: "local",
    pictures: ["a.jpg", "b.jpg"].map((name, n) =>
      makePicture("x", n, { id: name, originalFileName: name, uploadDate: "2024-01-01" }),
    ),
  };

  it("markGallerySynced marks the local entries and the shown gallery, without touching loading", async () => {
    galleryStore.setState({ galleries: [local, remote], selectedGallery: shown, loading: true });
    commands({ mark_gallery_synced: true });
    await galleryStore.getState().markGallerySynced("x");
    const state = galleryStore.getState();
    expect(state.galleries.map((entry) => entry.syncedToCloud)).toEqual([true, false]);
    expect(state.selectedGallery?.syncedToCloud).toBe(true);
    expect(state.loading).toBe(true);
  });

  it("markPictureSynced marks the picture of the shown gallery found by its galleryId", async () => {
    galleryStore.setState({ selectedGallery: shown });
    commands({ mark_picture_synced: true });
    await galleryStore.getState().markPictureSynced("gx", "b.jpg");
    expect(calls("mark_picture_synced")).toEqual([{ galleryId: "gx", fileName: "b.jpg" }]);
    expect(galleryStore.getState().selectedGallery?.pictures.map((p) => p.syncedToCloud)).toEqual([false, true]);
  });

  it.each([
    ["markGallerySynced", () => galleryStore.getState().markGallerySynced("x"), "Failed to mark gallery synced"],
    [
      "markPictureSynced",
      () => galleryStore.getState().markPictureSynced("x", "a.jpg"),
      "Failed to mark picture synced",
    ],
  ])("%s logs a failure and changes nothing", async (_name, act, line) => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    galleryStore.setState({ galleries: [local], selectedGallery: shown, error: "earlier" });
    const before = galleryStore.getState();
    commands({});
    await act();
    expect(logged).toHaveBeenCalledWith(line, expect.stringContaining("not found"));
    const after = galleryStore.getState();
    expect([after.galleries, after.selectedGallery, after.error]).toEqual([
      before.galleries,
      before.selectedGallery,
      "earlier",
    ]);
  });
});
