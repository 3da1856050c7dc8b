import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultEndpoint } from "@/config/default-endpoint";
import { HttpError } from "@/lib/http";
import { settingsStore } from "@/stores/settings-store";
import type { AppSettings } from "@/types/settings";
import { cloudErrorText, deliveryApi, formatsApi, ingestApi } from ".";

const initial = settingsStore.getState();
const fetchMock = vi.fn<typeof fetch>();

function answer(status: number, body = "", type = "text/plain") {
  // A 204 answer may not carry a body, not even an empty one.
  const text = status === 204 ? null : body;
  fetchMock.mockImplementation(async () => new Response(text, { status, headers: { "Content-Type": type } }));
}

/** A part's bytes (jsdom's Blob has no arrayBuffer()). */
function bytesOf(blob: Blob): Promise<Uint8Array> {
  return new Promise((done, fail) => {
    const reader = new FileReader();
    reader.onload = () => done(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => fail(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

function useSettings(settings: AppSettings) {
  settingsStore.setState({ settings });
}

/** The n-th request as fetch was given it. */
function sent(n = 0) {
  const [url, init] = fetchMock.mock.calls[n]!;
  return { url: String(url), init: init!, headers: init!.headers as Record<string, string> };
}

beforeEach(() => {
  settingsStore.setState(initial, true);
  vi.stubGlobal("fetch", fetchMock);
  fetchMock.mockReset();
  answer(200, "[]", "application/json");
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("address and headers", () => {
  it.each([
    ["https://shop.example", "https://shop.example/api/Delivery/pending"],
    ["https://shop.example/", "https://shop.example/api/Delivery/pending"],
    ["https://shop.example///", "https://shop.example/api/Delivery/pending"],
    ["https://shop.example/v2/", "https://shop.example/v2/api/Delivery/pending"],
    [" https://shop.example ", " https://shop.example /api/Delivery/pending"],
    ["", `${defaultEndpoint}/api/Delivery/pending`],
    [null, `${defaultEndpoint}/api/Delivery/pending`],
    [undefined, `${defaultEndpoint}/api/Delivery/pending`],
  ])("endpoint %j sends to %s", async (serverEndpoint, url) => {
    useSettings({ serverEndpoint });
    await deliveryApi.getPending();
    expect(sent().url).toBe(url);
  });

  it.each([
    ["a key", { apiKey: "k-123" }, { ApiKey: "k-123", "X-Client": "vellomar" }],
    ["an empty key", { apiKey: "" }, { "X-Client": "vellomar" }],
    ["a null key", { apiKey: null }, { "X-Client": "vellomar" }],
    ["no key", {}, { "X-Client": "vellomar" }],
  ])("with %s, sends only the headers that apply", async (_, settings, headers) => {
    useSettings({ serverEndpoint: "", ...settings });
    await formatsApi.getFormats();
    expect(sent().headers).toEqual(headers);
    expect(sent().init.signal).toBeUndefined();
    expect(sent().init.credentials).toBe("omit");
  });

  it("reads the settings afresh for every request", async () => {
    useSettings({ serverEndpoint: "https://one.example", apiKey: "a" });
    await deliveryApi.getPending();
    useSettings({ serverEndpoint: "https://two.example", apiKey: "b" });
    await deliveryApi.getPending();
    expect([sent(0).url, sent(0).headers.ApiKey]).toEqual(["https://one.example/api/Delivery/pending", "a"]);
    expect([sent(1).url, sent(1).headers.ApiKey]).toEqual(["https://two.example/api/Delivery/pending", "b"]);
  });
});

describe("operations", () => {
  beforeEach(() => useSettings({ serverEndpoint: "https://shop.example", apiKey: "k" }));

  it("sends the gallery record as JSON and gives back the answer", async () => {
    answer(200, '{"id":42,"other":true}', "application/json");
    const request = { galleryId: "g1", name: "Wedding", date: null, isPublic: true, defaultPicturePrice: 5 };
    await expect(ingestApi.ingestGallery(request)).resolves.toEqual({ id: 42, other: true });
    const { url, init, headers } = sent();
    expect([init.method, url]).toEqual(["POST", "https://shop.example/api/Ingest/gallery"]);
    expect(headers["Content-Type"]).toBe("application/json");
    expect(init.body).toBe('{"galleryId":"g1","name":"Wedding","date":null,"isPublic":true,"defaultPicturePrice":5}');
  });

  it("reads and saves the formats, other keys carried along", async () => {
    const formats = [{ id: 3, name: "A4", price: 12, isDigital: false, sortOrder: 0, frame: "oak" }];
    answer(200, JSON.stringify(formats), "application/json");
    await expect(formatsApi.getFormats()).resolves.toEqual(formats);
    await expect(formatsApi.saveFormats(formats)).resolves.toEqual(formats);
    expect([sent(0).init.method, sent(0).url]).toEqual(["GET", "https://shop.example/api/Ingest/formats"]);
    expect([sent(1).init.method, sent(1).url]).toEqual(["PUT", "https://shop.example/api/Ingest/formats"]);
    expect(JSON.parse(sent(1).init.body as string)).toEqual(formats);
  });

  it("uploads a thumbnail: an unnamed JPEG part, then the picture record as JSON text", async () => {
    answer(200, "ignored");
    const bytes = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 1, 2, 3]);
    await expect(ingestApi.uploadPicture(987, "g1_4", "IMG 5.png", 0, bytes)).resolves.toBeUndefined();

    const { url, init, headers } = sent();
    expect([init.method, url]).toEqual(["POST", "https://shop.example/api/Ingest/gallery/987/g1_4"]);
    // The boundary is fetch's to set.
    expect(headers["Content-Type"]).toBeUndefined();
    const form = init.body as FormData;
    expect([...form.keys()]).toEqual(["file", "ingestPictureDto"]);
    const file = form.get("file") as File;
    expect([file.name, file.type]).toEqual(["blob", "image/jpeg"]);
    expect(await bytesOf(file)).toEqual(bytes);
    expect(form.get("ingestPictureDto")).toBe('{"galleryId":987,"pictureId":"g1_4","fileName":"IMG 5.png","price":0}');
  });

  it("uploads an original under its file name, with no type of its own, to its order line", async () => {
    answer(204);
    const bytes = new Uint8Array([9, 8, 7]);
    const request = { orderId: 15, orderItemId: "line-2", galleryId: "g1", pictureFilename: "DSC 0001.JPG" };
    await deliveryApi.uploadOriginal(request, bytes);

    const { url, init } = sent();
    expect([init.method, url]).toEqual(["POST", "https://shop.example/api/Delivery/15/items/line-2"]);
    const form = init.body as FormData;
    expect([...form.keys()]).toEqual(["file"]);
    const file = form.get("file") as File;
    expect([file.name, file.type]).toEqual(["DSC 0001.JPG", ""]);
    expect(await bytesOf(file)).toEqual(bytes);
  });

  it("puts ids into paths as plain text, without percent-encoding", async () => {
    answer(200);
    await ingestApi.uploadPicture("a b", "g1_0", "x.jpg", 1, new Uint8Array());
    await deliveryApi.uploadOriginal(
      { orderId: "o/1", orderItemId: 7, galleryId: "g", pictureFilename: "x.jpg" },
      new Uint8Array(),
    );
    expect(sent(0).url).toBe("https://shop.example/api/Ingest/gallery/a b/g1_0");
    expect(sent(1).url).toBe("https://shop.example/api/Delivery/o/1/items/7");
  });

  it("fails with the status and the body of a refusal", async () => {
    answer(401, "bad key");
    const failure = await deliveryApi.getPending().catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(HttpError);
    expect(failure).toMatchObject({ status: 401, body: "bad key" });
  });
});

describe("cloudErrorText", () => {
  it.each([
    ["a text body", new HttpError("Request failed with status 500", 500, "database down"), "500 database down"],
    ["a JSON body", new HttpError("Request failed with status 400", 400, { title: "Bad" }), "400"],
    ["a JSON text body", new HttpError("Request failed with status 400", 400, ["x"]), "400"],
    ["an empty body", new HttpError("Request failed with status 503", 503, ""), "503"],
    ["no answer", new HttpError("Load failed"), "Load failed"],
    ["a status of 0", new HttpError("Network error", 0, "text"), "Network error"],
    ["a plain error", new Error("cannot read /x"), "cannot read /x"],
    ["a rejected text", "File not found", "File not found"],
    ["null", null, "null"],
  ])("%s", (_, failure, text) => {
    expect(cloudErrorText(failure)).toBe(text);
  });

  it("reads the failure of a real exchange", async () => {
    answer(500, "boom");
    expect(cloudErrorText(await deliveryApi.getPending().catch((e: unknown) => e))).toBe("500 boom");
    fetchMock.mockRejectedValue(new TypeError("Could not connect to the server."));
    expect(cloudErrorText(await deliveryApi.getPending().catch((e: unknown) => e))).toBe(
      "Could not connect to the server.",
    );
  });
});
