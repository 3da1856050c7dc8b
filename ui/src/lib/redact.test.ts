import { afterEach, describe, expect, it, vi } from "vitest";
import { stubFetch } from "@/test/fake-fetch";
import { HttpError, httpRequest } from "./http";
import { bodyWithoutKey, withoutKey } from "./redact";

const KEY = "st/udio key+42";
const ENCODED = encodeURIComponent(KEY);

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("withoutKey", () => {
  it.each([
    [`ApiKey: ${KEY}\r\nX-Client: vellomar`, "ApiKey: [access key]\r\nX-Client: vellomar"],
    [`?key=${ENCODED}&again=${KEY}`, "?key=[access key]&again=[access key]"],
    ["nothing to hide", "nothing to hide"],
  ])("replaces the key, as sent and percent-encoded, in %j", (text, clean) => {
    expect(withoutKey(text, KEY)).toBe(clean);
  });

  it("leaves texts alone without a key, or with one too short to tell from a word", () => {
    expect(withoutKey("the key is missing", "key")).toBe("the key is missing");
    expect(withoutKey("x", null)).toBe("x");
  });

  it("cleans every text inside a body, keys of objects kept", () => {
    const body = { error: { message: `bad ${KEY}` }, echoed: [KEY, 3, null], ApiKey: true };
    expect(bodyWithoutKey(body, KEY)).toEqual({
      error: { message: "bad [access key]" },
      echoed: ["[access key]", 3, null],
      ApiKey: true,
    });
  });
});

describe("answer bodies", () => {
  it.each([
    ["a text failure", 500, `ApiKey: ${KEY}`, "ApiKey: [access key]"],
    ["a JSON failure", 400, JSON.stringify({ error: `header ${KEY}` }), { error: "header [access key]" }],
  ])("hold no key once read: %s", async (_, status, body, clean) => {
    stubFetch(() => new Response(body, { status }));
    const failure = await httpRequest("http://peer/x", { peer: "Quorvane", headers: { ApiKey: KEY } }).catch(
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(HttpError);
    expect((failure as HttpError).body).toEqual(clean);
  });

  it("of a 2xx answer too, where an envelope's error becomes the shown text", async () => {
    stubFetch(() => new Response(JSON.stringify({ success: false, error: KEY })));
    await expect(httpRequest("http://peer/x", { peer: "The Kestrune", headers: { ApiKey: KEY } })).resolves.toEqual({
      success: false,
      error: "[access key]",
    });
  });
});
