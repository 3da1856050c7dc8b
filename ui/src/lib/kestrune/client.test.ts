import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setConnection, type Connection } from "@/lib/connection";
import { HttpError } from "@/lib/http";
import { answer, stubFetch, success } from "@/test/fake-fetch";
import { ACCESS_KEY_REFUSED, callServer, serverClient, toServerError, unwrapServerResponse } from "./client";

const BASE = "http://192.168.1.20:5000";

let connection: Connection;

beforeEach(() => {
  connection = { kestruneUrl: BASE, apiKey: "studio-key" };
  setConnection(() => connection);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("unwrapServerResponse", () => {
  it.each([
    ["a list", { success: true, data: [{ galleryId: "a" }] }, [{ galleryId: "a" }]],
    ["null data", { success: true, data: null }, null],
    ["false data", { success: true, data: false }, false],
  ])("gives the data of a successful envelope with %s", (_, body, data) => {
    expect(unwrapServerResponse(body)).toEqual(data);
  });

  it.each([
    ["success without data", { success: true }, "Kestrune request failed"],
    ["success not true", { success: "yes", data: 1 }, "Kestrune request failed"],
    ["error text", { success: false, error: "Gallery not found" }, "Gallery not found"],
    ["empty error text", { success: false, error: "" }, ""],
    ["error object", { success: false, error: { message: "Disk full" } }, "Disk full"],
    ["error object without message", { success: false, error: { code: 7 } }, "Kestrune request failed"],
    ["plain text", "OK", "Kestrune request failed"],
    ["an HTML page", "<!doctype html><html><body>Router</body></html>", "Kestrune request failed"],
    ["empty body", "", "Kestrune request failed"],
    ["a bare list", [1, 2], "Kestrune request failed"],
    ["null", null, "Kestrune request failed"],
  ])("fails for %s", (_, body, message) => {
    expect(() => unwrapServerResponse(body)).toThrow(new Error(message));
  });
});

describe("toServerError", () => {
  it.each([
    ["401 with an envelope", new HttpError("x", 401, { success: false, error: "Bad key" }), ACCESS_KEY_REFUSED],
    ["401 with a page", new HttpError("x", 401, "<html>Unauthorized</html>"), ACCESS_KEY_REFUSED],
    [
      "404 with an error text",
      new HttpError("x", 404, { success: false, error: "Gallery not found" }),
      "Gallery not found",
    ],
    [
      "400 with an error object",
      new HttpError("x", 400, { error: { message: "Name is required" } }),
      "Name is required",
    ],
    ["500 without an envelope", new HttpError("x", 500, "Internal Server Error"), "Kestrune error 500"],
    ["500 with an empty error text", new HttpError("x", 500, { success: false, error: "" }), "Kestrune error 500"],
    ["503 with an empty error message", new HttpError("x", 503, { error: { message: "" } }), "Kestrune error 503"],
    ["no answer", new HttpError("Failed to fetch"), `The Kestrune at ${BASE} is not reachable.`],
    ["an envelope failure", new Error("Gallery not found"), "Gallery not found"],
    ["a thrown text", "plain text", "plain text"],
  ])("%s", (_, failure, message) => {
    const error = toServerError(failure);
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe(message);
  });

  it("names the address current at the time of the failure", () => {
    connection.kestruneUrl = "https://nas.studio/kestrune";
    expect(toServerError(new HttpError("Load failed")).message).toBe(
      "The Kestrune at https://nas.studio/kestrune is not reachable.",
    );
  });
});

describe("serverClient", () => {
  it.each([
    ["a key", "studio-key", { ApiKey: "studio-key" }],
    ["an empty key", "", {}],
    ["no key", null, {}],
  ])("with %s in the settings sends the matching ApiKey header", async (_, apiKey, headers) => {
    connection.apiKey = apiKey;
    const sent = stubFetch(() => success());
    await serverClient().send("/api/Gallery");
    expect(sent[0]?.headers).toEqual(headers);
  });

  it("takes the address and key current when each client is made", async () => {
    const sent = stubFetch(() => success());
    await serverClient().send("/api/Gallery");
    connection = { kestruneUrl: "http://other:8080/prefix", apiKey: "new-key" };
    await serverClient().send("/api/Gallery");
    expect(sent.map((r) => [r.url, r.headers.ApiKey])).toEqual([
      [`${BASE}/api/Gallery`, "studio-key"],
      ["http://other:8080/prefix/api/Gallery", "new-key"],
    ]);
  });

  describe("time bounds", () => {
    beforeEach(() => vi.useFakeTimers());

    it.each<[string, () => Response | Promise<Response>, number]>([
      ["no answer", () => new Promise<Response>(() => {}), 30_000],
      ["a body that stalls after status 200", () => new Response(new ReadableStream()), 60_000],
    ])("%s ends with the not-reachable message", async (_, respond, limitMs) => {
      stubFetch(respond);
      const settled = vi.fn();
      const call = callServer(() => serverClient().send("/api/Gallery")).catch((e: Error) => {
        settled(e.message);
      });
      await vi.advanceTimersByTimeAsync(limitMs - 1);
      expect(settled).not.toHaveBeenCalled();
      await vi.advanceTimersByTimeAsync(1);
      await call;
      expect(settled).toHaveBeenCalledWith(`The Kestrune at ${BASE} is not reachable.`);
    });
  });
});

describe("callServer", () => {
  it.each([
    ["200 with data null", () => success(null), { ok: null }],
    ["200 without data", () => answer(200, { success: true }), { message: "Kestrune request failed" }],
    ["200 with an HTML page", () => answer(200, "<html></html>"), { message: "Kestrune request failed" }],
    ["200 with success false", () => answer(200, { success: false, error: "Busy" }), { message: "Busy" }],
    [
      "404 with an error text",
      () => answer(404, { success: false, error: "Gallery not found" }),
      { message: "Gallery not found" },
    ],
    ["401", () => answer(401, { success: false, error: "nope" }), { message: ACCESS_KEY_REFUSED }],
    ["500 without envelope", () => answer(500, "boom"), { message: "Kestrune error 500" }],
    [
      "a redirect to another host",
      () => new Response(null, { status: 302, headers: { Location: "http://192.168.1.99/api/Gallery" } }),
      { message: "The Kestrune answered with a redirect; not followed." },
    ],
    [
      "an answer without end",
      () => new Response(new ReadableStream({ pull: (c) => c.enqueue(new Uint8Array(1 << 20)) })),
      { message: "The Kestrune's answer is larger than 16 MiB; not read." },
    ],
    [
      "a refused connection",
      () => Promise.reject(new TypeError("Could not connect to server")),
      { message: `The Kestrune at ${BASE} is not reachable.` },
    ],
  ])("%s", async (_, respond, outcome) => {
    stubFetch(respond);
    const result = callServer(() => serverClient().send("/api/Gallery"));
    if ("ok" in outcome) await expect(result).resolves.toBe(outcome.ok);
    else await expect(result).rejects.toThrow(new Error(outcome.message));
  });
});
