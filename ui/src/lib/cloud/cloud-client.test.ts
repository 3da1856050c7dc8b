import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultEndpoint } from "@/config/default-endpoint";
import { setConnection } from "@/lib/connection";
import { HttpError } from "@/lib/http";
import type { AppSettings } from "@/types/settings";
import { cloudErrorText, deliveryApi, formatsApi, ingestApi } from ".";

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

let settings: AppSettings;

function useSettings(changed: AppSettings) {
  settings = changed;
}

/** The n-th request as fetch was given it. */
function sent(n = 0) {
  const [url, init] = fetchMock.mock.calls[n]!;
  return { url: String(url), init: init!, headers: init!.headers as Record<string, string> };
}

beforeEach(() => {
  useSettings({ serverEndpoint: "" });
  setConnection(() => ({ kestruneUrl: "", shopEndpoint: settings.serverEndpoint, apiKey: settings.apiKey }));
  vi.stubGlobal("fetch", fetchMock);
  fetchMock.mockReset();
  answer(200, "[]", "application/json");
});

afterEach(() => {
  vi.useRealTimers();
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
    expect(sent().init).toMatchObject({ credentials: "omit", redirect: "manual" });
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

  const order = (orderId: string | number, orderItemId: string | number) => ({
    orderId,
    orderItemId,
    galleryId: "g",
    pictureFilename: "x.jpg",
  });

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

  it.each<[string, () => Promise<void>, string]>([
    [
      "an order id that climbs out of its route",
      () => deliveryApi.uploadOriginal(order("../../Ingest/formats", 7), new Uint8Array()),
      "https://shop.example/api/Delivery/..%2F..%2FIngest%2Fformats/items/7",
    ],
    [
      "ids with a slash and a blank",
      () => deliveryApi.uploadOriginal(order("o/1", "line 2"), new Uint8Array()),
      "https://shop.example/api/Delivery/o%2F1/items/line%202",
    ],
    [
      "a cloud gallery id and a picture id",
      () => ingestApi.uploadPicture("a b", "../g1_0", "x.jpg", 1, new Uint8Array()),
      "https://shop.example/api/Ingest/gallery/a%20b/..%2Fg1_0",
    ],
  ])("keeps %s each inside its path segment", async (_, call, url) => {
    answer(200);
    await call();
    expect(sent().url).toBe(url);
    // What fetch's URL parser makes of it: the same route.
    expect(new URL(sent().url).href).toBe(url);
  });

  it.each<[string, () => Promise<void>]>([
    ["an order id of ..", () => deliveryApi.uploadOriginal(order("..", 7), new Uint8Array())],
    ["an order line id of .", () => deliveryApi.uploadOriginal(order(15, "."), new Uint8Array())],
    ["a picture id of ..", () => ingestApi.uploadPicture(987, "..", "x.jpg", 1, new Uint8Array())],
    ["an empty cloud gallery id", () => ingestApi.uploadPicture("", "g1_0", "x.jpg", 1, new Uint8Array())],
  ])("refuses %s, a dot segment fetch would collapse, and sends nothing", async (_, call) => {
    await expect(call()).rejects.toThrow(/cannot be sent in a request address/);
    expect(fetchMock).not.toHaveBeenCalled();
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

  it.each<[string, () => Response, string]>([
    [
      "a redirect",
      () => new Response(null, { status: 307, headers: { Location: "http://elsewhere.example/api/Delivery/pending" } }),
      "Quorvane answered with a redirect; not followed.",
    ],
    [
      "an answer without end",
      () => new Response(new ReadableStream({ pull: (c) => c.enqueue(new Uint8Array(1 << 20)) })),
      "Quorvane's answer is larger than 16 MiB; not read.",
    ],
  ])("names %s in the text, not a status", async (_, respond, text) => {
    fetchMock.mockImplementation(async () => respond());
    expect(cloudErrorText(await deliveryApi.getPending().catch((e: unknown) => e))).toBe(text);
  });

  it("counts a body that stalls after status 200 as no answer", async () => {
    vi.useFakeTimers();
    fetchMock.mockResolvedValue(new Response(new ReadableStream()));
    const failure = deliveryApi.getPending().catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(cloudErrorText(await failure)).toBe("Quorvane's answer did not arrive in full within 60 s.");
  });
});
