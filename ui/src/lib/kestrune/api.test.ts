import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setConnection } from "@/lib/connection";
import { invoke } from "@/lib/invoke";
import { deferred } from "@/test/deferred";
import { answer, stubFetch, success, type SentRequest } from "@/test/fake-fetch";
import type { GalleryRequest } from "@/types/gallery";
import { serverApi } from "./api";
import type { ServerGallery } from "./types";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);

const BASE = "http://nas:5000/kestrune";
const ID = "summer 2024/a";
const ENCODED = "summer%202024%2Fa";

const gallery: ServerGallery = {
  galleryId: ID,
  name: "Summer",
  isPublic: true,
  hasPassword: false,
  pictureCount: 1,
  createdAt: "2024-06-02T10:00:00Z",
  syncedToCloud: false,
  publishToCloud: true,
  thumbnailUrl: "/api/Gallery/x/thumbnails/a.jpg",
};

const request: GalleryRequest = { name: "Summer", isPublic: true, shouldSync: true, defaultPicturePrice: Number.NaN };

beforeEach(() => {
  setConnection(() => ({ kestruneUrl: BASE, apiKey: "studio-key" }));
  fakeInvoke.mockReset();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("serverApi requests", () => {
  it.each<[string, () => Promise<unknown>, string, string, unknown]>([
    ["test", () => serverApi.test(), "GET", "/api/Gallery", undefined],
    ["getGallery", () => serverApi.getGallery(ID), "GET", `/api/Gallery/${ENCODED}`, undefined],
    [
      "createGallery",
      () => serverApi.createGallery(request),
      "POST",
      "/api/Gallery",
      { name: "Summer", isPublic: true, defaultPicturePrice: null, publishToCloud: true },
    ],
    [
      "updateGallery",
      () => serverApi.updateGallery(ID, { ...request, password: "pw" }),
      "PUT",
      `/api/Gallery/${ENCODED}`,
      { name: "Summer", isPublic: true, password: "pw", defaultPicturePrice: null, publishToCloud: true },
    ],
    ["deleteGallery", () => serverApi.deleteGallery(ID), "DELETE", `/api/Gallery/${ENCODED}`, undefined],
    [
      "deletePicture",
      () => serverApi.deletePicture(ID, "p 1/2"),
      "DELETE",
      `/api/Gallery/${ENCODED}/pictures/p%201%2F2`,
      undefined,
    ],
    [
      "deletePicture by number",
      () => serverApi.deletePicture(ID, 17),
      "DELETE",
      `/api/Gallery/${ENCODED}/pictures/17`,
      undefined,
    ],
    [
      "setThumbnail",
      () => serverApi.setThumbnail(ID, "p 1/2"),
      "PUT",
      `/api/Gallery/${ENCODED}/thumbnail/p%201%2F2`,
      undefined,
    ],
  ])("%s sends its request with encoded ids", async (_, call, method, path, body) => {
    const sent = stubFetch(() => success(gallery));
    await call();
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ method, url: BASE + path, body, headers: { ApiKey: "studio-key" } });
    expect(sent[0]?.headers["Content-Type"]).toBe(body === undefined ? undefined : "application/json");
  });

  it.each<[string, () => Promise<unknown>]>([
    ["getGallery of ..", () => serverApi.getGallery("..")],
    ["updateGallery of .", () => serverApi.updateGallery(".", request)],
    ["deleteGallery of ..", () => serverApi.deleteGallery("..")],
    ["deletePicture of ..", () => serverApi.deletePicture(ID, "..")],
    ["setThumbnail of an empty id", () => serverApi.setThumbnail(ID, "")],
    ["uploadPictures into ..", () => serverApi.uploadPictures("..", ["/p/1.jpg"])],
  ])("%s is refused before anything is read or sent: a dot segment would leave its route", async (_, call) => {
    const sent = stubFetch(() => success(gallery));
    await expect(call()).rejects.toThrow(/^The identifier ".*" cannot be sent in a request address\.$/);
    expect(sent).toEqual([]);
    expect(fakeInvoke).not.toHaveBeenCalled();
  });

  it("resolves list, get, create and update to page galleries of the server", async () => {
    stubFetch((r) =>
      success(
        r.method === "GET" && r.url.endsWith("/api/Gallery") ? [gallery, { ...gallery, galleryId: "b" }] : gallery,
      ),
    );
    const listed = await serverApi.listGalleries();
    expect(listed.map((g) => [g.id, g.source, g.shouldSync])).toEqual([
      [ID, "server", true],
      ["b", "server", true],
    ]);
    expect(listed[0]?.thumbnailUrl).toBe(`${BASE}/api/Gallery/x/thumbnails/a.jpg`);
    expect(await serverApi.getGallery(ID)).toMatchObject({ id: ID, source: "server", pictures: [] });
    expect(await serverApi.createGallery(request)).toMatchObject({ id: ID, source: "server" });
    expect(await serverApi.updateGallery(ID, request)).toMatchObject({ id: ID, source: "server" });
  });

  it("resolves the other operations to nothing, also when data is null", async () => {
    stubFetch(() => success(null));
    await expect(serverApi.test()).resolves.toBeUndefined();
    await expect(serverApi.deleteGallery(ID)).resolves.toBeUndefined();
    await expect(serverApi.deletePicture(ID, 1)).resolves.toBeUndefined();
    await expect(serverApi.setThumbnail(ID, 1)).resolves.toBeUndefined();
  });

  it.each<[string, () => Promise<unknown>, unknown, string]>([
    [
      "a list that is not a list",
      () => serverApi.listGalleries(),
      { galleryId: "a" },
      'the list of galleries was not a list ({"galleryId":"a"})',
    ],
    ["a gallery that is null", () => serverApi.getGallery(ID), null, "the gallery is not an object: null"],
    [
      "a gallery whose name is an object",
      () => serverApi.getGallery(ID),
      { ...gallery, name: { en: "Summer" } },
      `the gallery "${ID}" has a name that is not a text: {"en":"Summer"}`,
    ],
    [
      "a created gallery that is a text",
      () => serverApi.createGallery(request),
      "ok",
      'the gallery is not an object: "ok"',
    ],
    [
      "a changed gallery without galleryId",
      () => serverApi.updateGallery(ID, request),
      { ...gallery, galleryId: undefined },
      "the gallery has no galleryId",
    ],
  ])("refuses %s with a text naming what did not fit", async (_, call, data, reason) => {
    stubFetch(() => success(data));
    await expect(call()).rejects.toThrow(new Error(`The Kestrune's answer was refused: ${reason}`));
  });

  it("lists the galleries that can be read and says which were left out", async () => {
    stubFetch(() => success([null, { ...gallery, galleryId: "bad", pictureCount: { n: 1 } }, gallery]));
    const refused = vi.fn();
    const listed = await serverApi.listGalleries(refused);
    expect(listed.map((g) => g.id)).toEqual([ID]);
    expect(refused).toHaveBeenCalledWith(
      "Some Kestrune galleries are not shown: gallery 1 of the list is not an object: null; " +
        'the gallery "bad" has a pictureCount that is not a number: {"n":1}',
    );
  });

  it("shows a gallery with the pictures that can be read and says which were left out", async () => {
    const good = { id: 1, originalFileName: "a.jpg", thumbnailPath: "t/a.jpg", syncedToCloud: false };
    const pictures = [good, { ...good, id: 2, originalFileName: { name: "b.jpg" } }, "c.jpg"];
    stubFetch(() => success({ ...gallery, pictures }));
    const refused = vi.fn();
    const shown = await serverApi.getGallery(ID, refused);
    expect(shown.pictures.map((picture) => picture.originalFileName)).toEqual(["a.jpg"]);
    expect(refused).toHaveBeenCalledWith(
      "Some pictures of this gallery are not shown: " +
        'the picture 2 has an originalFileName that is not a text: {"name":"b.jpg"}; ' +
        'picture 3 of the list is not an object: "c.jpg"',
    );
  });

  it("rejects with an Error carrying the text to show", async () => {
    stubFetch(() => answer(404, { success: false, error: "Gallery not found" }));
    const failure: unknown = await serverApi.getGallery(ID).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(Error);
    expect((failure as Error).message).toBe("Gallery not found");
  });
});

describe("uploadPictures", () => {
  const paths = ["/p/1.jpg", "/p/2.jpg", "C:\\shoot\\3 a.jpg", "/p/4.jpg", "/p/5.jpg", "/p/6.jpg", "/p/7.jpg"];
  let reads: string[];

  beforeEach(() => {
    reads = [];
    fakeInvoke.mockImplementation((cmd, args) => {
      const path = (args as { path: string }).path;
      reads.push(path);
      expect(cmd).toBe("plugin:fs|read_file");
      return Promise.resolve(Uint8Array.from(`bytes of ${path}`, (c) => c.charCodeAt(0)).buffer);
    });
  });

  /** File names of each request's `files` parts, in order. */
  const partNames = (sent: SentRequest[]) =>
    sent.map((r) => (r.body as FormData).getAll("files").map((file) => (file as File).name));

  /** jsdom's File has no text(); FileReader reads it. */
  const fileText = (file: File) =>
    new Promise<string>((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result as string);
      reader.readAsText(file);
    });

  it("sends seven files as slices of 3, 3 and 1 with their names and bytes", async () => {
    const sent = stubFetch(() => success(null));
    await serverApi.uploadPictures(ID, paths);
    expect(sent.map((r) => [r.method, r.url])).toEqual(
      Array.from({ length: 3 }, () => ["POST", `${BASE}/api/Gallery/${ENCODED}/upload`]),
    );
    expect(partNames(sent)).toEqual([["1.jpg", "2.jpg", "3 a.jpg"], ["4.jpg", "5.jpg", "6.jpg"], ["7.jpg"]]);
    const third = (sent[0]?.body as FormData).getAll("files")[2] as File;
    expect(await fileText(third)).toBe("bytes of C:\\shoot\\3 a.jpg");
    expect(third.type).toBe("");
    // The boundary is left to fetch.
    expect(sent.every((r) => r.headers["Content-Type"] === undefined)).toBe(true);
  });

  it("reads each slice only once the previous request has succeeded", async () => {
    const answers = [deferred<Response>(), deferred<Response>(), deferred<Response>()];
    const sent = stubFetch(() => answers[sent.length - 1]!.promise);
    const upload = serverApi.uploadPictures(ID, paths);
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    expect(reads).toEqual(paths.slice(0, 3));
    answers[0]!.resolve(success(null));
    await vi.waitFor(() => expect(sent).toHaveLength(2));
    expect(reads).toEqual(paths.slice(0, 6));
    answers[1]!.resolve(success(null));
    await vi.waitFor(() => expect(sent).toHaveLength(3));
    answers[2]!.resolve(success(null));
    await upload;
  });

  it("stops at a failing slice: the seventh file is neither read nor sent", async () => {
    const sent = stubFetch(() =>
      sent.length === 2 ? answer(500, { success: false, error: "Disk full" }) : success(null),
    );
    await expect(serverApi.uploadPictures(ID, paths)).rejects.toThrow(new Error("Disk full"));
    expect(partNames(sent)).toEqual([
      ["1.jpg", "2.jpg", "3 a.jpg"],
      ["4.jpg", "5.jpg", "6.jpg"],
    ]);
    expect(reads).not.toContain("/p/7.jpg");
  });

  it("passes a read failure on with the plug-in's own text and sends nothing of that slice", async () => {
    fakeInvoke.mockImplementation((_cmd, args) => {
      const path = (args as { path: string }).path;
      reads.push(path);
      return path === "/p/5.jpg"
        ? Promise.reject("Permission denied (os error 13)")
        : Promise.resolve(new ArrayBuffer(1));
    });
    const sent = stubFetch(() => success(null));
    await expect(serverApi.uploadPictures(ID, paths)).rejects.toThrow(new Error("Permission denied (os error 13)"));
    expect(sent).toHaveLength(1);
    expect(reads).toEqual(paths.slice(0, 5));
  });

  it("sends nothing for an empty list", async () => {
    const sent = stubFetch(() => success(null));
    await serverApi.uploadPictures(ID, []);
    expect(sent).toEqual([]);
    expect(reads).toEqual([]);
  });

  it("fails like any request when the server cannot be reached", async () => {
    stubFetch(() => Promise.reject(new TypeError("Could not connect to server")));
    await expect(serverApi.uploadPictures(ID, paths)).rejects.toThrow(
      new Error(`The Kestrune at ${BASE} is not reachable.`),
    );
    expect(reads).toEqual(paths.slice(0, 3));
  });
});
