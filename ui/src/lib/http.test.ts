import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HttpError, httpRequest, pathSegment, type HttpRequest } from "./http";

const URL_ = "http://peer.test/api/x";
const MiB = 1024 * 1024;
const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  fetchMock.mockReset();
  vi.stubGlobal("fetch", fetchMock);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

/** Settles to the failure, so a test can look at it after the timers have run. */
function outcome(request: Promise<unknown>) {
  const state: { failure?: unknown; settled: boolean } = { settled: false };
  request.then(
    () => (state.settled = true),
    (failure: unknown) => Object.assign(state, { settled: true, failure }),
  );
  return state;
}

/** A body that sends `chunks` chunks of 1 MiB (or without end), counting what was pulled. */
function streamed(chunks = Infinity) {
  const stream = { pulled: 0, cancelled: false, body: null as unknown as ReadableStream<Uint8Array> };
  const chunk = new Uint8Array(MiB).fill(0x20);
  stream.body = new ReadableStream<Uint8Array>(
    {
      pull(controller) {
        if (stream.pulled === chunks) return controller.close();
        stream.pulled += 1;
        controller.enqueue(chunk);
      },
      cancel() {
        stream.cancelled = true;
      },
    },
    { highWaterMark: 0 },
  );
  return stream;
}

describe("httpRequest", () => {
  // Uploads go through XMLHttpRequest: their rules are in "uploads" below.
  it.each<[string, HttpRequest]>([
    ["a GET", { peer: "Quorvane" }],
    ["a JSON PUT", { peer: "Quorvane", method: "PUT", json: [] }],
    ["a DELETE", { peer: "The Kestrune", method: "DELETE" }],
  ])("sends %s without credentials or the HTTP cache, and never follows a redirect", async (_, request) => {
    fetchMock.mockResolvedValue(new Response("[1]"));
    await expect(httpRequest(URL_, request)).resolves.toEqual([1]);
    expect(fetchMock.mock.calls[0]?.[1]).toMatchObject({ credentials: "omit", redirect: "manual", cache: "no-store" });
  });

  // The web view answers a manual redirect with an opaque answer of status 0.
  const opaque = () => ({ type: "opaqueredirect", status: 0, ok: false, headers: new Headers(), body: null });
  it.each<[string, () => unknown]>([
    ["302 to another host", () => new Response(null, { status: 302, headers: { Location: "http://other.test/" } })],
    ["307 keeping the method and body", () => new Response(null, { status: 307, headers: { Location: "/y" } })],
    ["an opaque redirect", opaque],
  ])("fails on %s with a text that says so", async (_, respond) => {
    fetchMock.mockImplementation(async () => respond() as Response);
    const failure = await httpRequest(URL_, { peer: "Quorvane", method: "POST", json: {} }).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(HttpError);
    expect(failure).toMatchObject({
      message: "Quorvane answered with a redirect; not followed.",
      reason: "redirect",
      status: undefined,
    });
  });

  it("stops reading an answer without end at 16 MiB", async () => {
    const stream = streamed();
    fetchMock.mockResolvedValue(new Response(stream.body));
    await expect(httpRequest(URL_, { peer: "Quorvane" })).rejects.toMatchObject({
      message: "Quorvane's answer is larger than 16 MiB; not read.",
      reason: "too-large",
      status: undefined,
    });
    expect(stream.pulled).toBeLessThanOrEqual(18);
    expect(stream.cancelled).toBe(true);
    // The request itself is ended too: cancelling the body alone leaves the download going on.
    expect(fetchMock.mock.calls[0]?.[1]?.signal?.aborted).toBe(true);
  });

  it("refuses an answer whose declared length is too large before reading it", async () => {
    const stream = streamed();
    const headers = { "Content-Length": String(400 * MiB) };
    fetchMock.mockResolvedValue(new Response(stream.body, { status: 500, headers }));
    await expect(httpRequest(URL_, { peer: "P" })).rejects.toMatchObject({ reason: "too-large" });
    expect(stream.pulled).toBeLessThanOrEqual(1);
  });

  it("reads an answer of exactly 16 MiB", async () => {
    fetchMock.mockResolvedValue(new Response(streamed(16).body));
    const text = (await httpRequest(URL_, { peer: "P" })) as string;
    expect(text.length).toBe(16 * MiB);
  });

  it("takes a body that breaks off after its status for no answer", async () => {
    const body = new ReadableStream({
      start(controller) {
        controller.enqueue(new TextEncoder().encode('{"success":'));
        controller.error(new TypeError("network connection was lost"));
      },
    });
    fetchMock.mockResolvedValue(new Response(body, { status: 200 }));
    await expect(httpRequest(URL_, { peer: "P" })).rejects.toMatchObject({
      message: "network connection was lost",
      reason: "network",
      status: undefined,
    });
  });

  describe("time bounds", () => {
    beforeEach(() => vi.useFakeTimers());

    /** A fetch that never answers, rejecting like the web view's when its signal aborts. */
    function hanging() {
      fetchMock.mockImplementation(
        (_url, init) =>
          new Promise((_resolve, reject) => init?.signal?.addEventListener("abort", () => reject(init.signal?.reason))),
      );
    }

    it.each<[string, () => void, number, string]>([
      ["no answer at all", hanging, 30_000, "P did not answer within 30 s."],
      // A fetch that takes no notice of its signal: the time-out alone has to end the wait.
      [
        "a fetch that ignores its abort signal",
        () => fetchMock.mockReturnValue(new Promise<Response>(() => {})),
        30_000,
        "P did not answer within 30 s.",
      ],
      [
        "a body that stalls after status 200",
        () => fetchMock.mockResolvedValue(new Response(new ReadableStream())),
        60_000,
        "P's answer did not arrive in full within 60 s.",
      ],
    ])("%s ends as no answer at its bound", async (_, arrange, limitMs, message) => {
      arrange();
      const state = outcome(httpRequest(URL_, { peer: "P" }));
      await vi.advanceTimersByTimeAsync(limitMs - 1);
      expect(state.settled).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(state.failure).toBeInstanceOf(HttpError);
      expect(state.failure).toMatchObject({ message, reason: "timeout", status: undefined });
      expect(fetchMock.mock.calls[0]?.[1]?.signal?.aborted).toBe(true);
    });

    it("leaves no timer behind once answered", async () => {
      fetchMock.mockResolvedValue(new Response("ok", { status: 404 }));
      await expect(httpRequest(URL_, { peer: "P" })).rejects.toMatchObject({ status: 404, body: "ok" });
      expect(vi.getTimerCount()).toBe(0);
    });
  });
});

describe("uploads", () => {
  /** An upload as the web view makes it, driven step by step: bytes leave, then the answer comes. */
  class ScriptedXhr extends EventTarget {
    static last: ScriptedXhr;
    readonly upload = new EventTarget();
    readyState = 0;
    status = 0;
    responseText = "";
    responseURL = "";
    withCredentials = true;
    aborted = false;
    url = "";
    headers: Record<string, string> = {};
    answerHeaders: Record<string, string> = {};
    body: unknown;

    constructor() {
      super();
      ScriptedXhr.last = this;
    }
    open(_method: string, url: string) {
      this.url = url;
    }
    setRequestHeader(name: string, value: string) {
      this.headers[name] = value;
    }
    getResponseHeader(name: string) {
      return this.answerHeaders[name] ?? null;
    }
    send(body: unknown) {
      this.body = body;
    }
    abort() {
      this.aborted = true;
    }
    sent(loaded: number) {
      this.upload.dispatchEvent(new ProgressEvent("progress", { loaded }));
    }
    bodySent() {
      this.upload.dispatchEvent(new ProgressEvent("load"));
    }
    headersCame(status: number, { url = this.url, headers = {} as Record<string, string> } = {}) {
      Object.assign(this, { status, responseURL: url, answerHeaders: headers, readyState: 2 });
      this.dispatchEvent(new Event("readystatechange"));
    }
    answer(status: number, text: string) {
      this.headersCame(status);
      this.dispatchEvent(new ProgressEvent("progress", { loaded: text.length }));
      Object.assign(this, { responseText: text, readyState: 4 });
      this.dispatchEvent(new Event("readystatechange"));
      this.dispatchEvent(new ProgressEvent("load"));
    }
  }

  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal("XMLHttpRequest", ScriptedXhr);
  });

  const upload = () => {
    const form = new FormData();
    form.append("file", new Blob([new Uint8Array(16)]), "a.jpg");
    const state = outcome(httpRequest(URL_, { peer: "P", method: "POST", headers: { ApiKey: "k" }, form }));
    return { state, xhr: ScriptedXhr.last };
  };
  const failure = (message: string, reason: string) => ({ message, reason, status: undefined });

  it("sends the form with the headers and no credentials, and answers the 2xx body", async () => {
    const { xhr } = upload();
    const result = httpRequest(URL_, { peer: "P", method: "POST", form: new FormData() });
    ScriptedXhr.last.bodySent();
    ScriptedXhr.last.answer(200, '{"id":3}');
    await expect(result).resolves.toEqual({ id: 3 });
    expect(xhr).toMatchObject({ url: URL_, headers: { ApiKey: "k" }, withCredentials: false });
    expect(xhr.body).toBeInstanceOf(FormData);
  });

  it("a slow upload that keeps sending lives on, however long it takes; its answer has the usual bounds", async () => {
    const { state, xhr } = upload();
    // 10 minutes at a trickle: a few bytes every 29 s.
    for (let at = 1; at <= 21; at += 1) {
      await vi.advanceTimersByTimeAsync(29_000);
      xhr.sent(at * 1000);
    }
    expect(state.settled).toBe(false);
    xhr.bodySent();
    await vi.advanceTimersByTimeAsync(29_999);
    expect(state.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(state.failure).toMatchObject(failure("P did not answer within 30 s.", "timeout"));
    expect(xhr.aborted).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  // Progress events at the given times (ms, bytes sent so far); the last one that moved counts.
  it.each<[string, [number, number][], number]>([
    ["nothing is ever sent", [], 0],
    ["the bytes stop coming", [[10_000, 4096]], 10_000],
    [
      "progress stays where it was",
      [
        [10_000, 4096],
        [25_000, 4096],
      ],
      10_000,
    ],
  ])("an upload is given up 30 s after its last progress when %s", async (_, events, lastMovedAt) => {
    const { state, xhr } = upload();
    let now = 0;
    for (const [at, loaded] of events) {
      await vi.advanceTimersByTimeAsync(at - now);
      now = at;
      xhr.sent(loaded);
    }
    await vi.advanceTimersByTimeAsync(lastMovedAt + 30_000 - 1 - now);
    expect(state.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(state.failure).toMatchObject(failure("P stopped taking the upload: nothing was sent for 30 s.", "timeout"));
    expect(xhr.aborted).toBe(true);
  });

  it("an answer that begins but never ends is given up 60 s after the body was sent", async () => {
    const { state, xhr } = upload();
    xhr.bodySent();
    xhr.headersCame(200);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(state.settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(state.failure).toMatchObject(failure("P's answer did not arrive in full within 60 s.", "timeout"));
  });

  it.each<[string, (xhr: ScriptedXhr) => void, string, string]>([
    [
      "an answer from another address",
      (xhr) => xhr.headersCame(200, { url: "http://elsewhere.test/api/x" }),
      "P answered with a redirect; not followed.",
      "redirect",
    ],
    [
      "an announced answer over 16 MiB",
      (xhr) => xhr.headersCame(200, { headers: { "Content-Length": String(16 * MiB + 1) } }),
      "P's answer is larger than 16 MiB; not read.",
      "too-large",
    ],
    [
      "an answer that grows past 16 MiB",
      (xhr) => (xhr.headersCame(200), xhr.dispatchEvent(new ProgressEvent("progress", { loaded: 16 * MiB + 1 }))),
      "P's answer is larger than 16 MiB; not read.",
      "too-large",
    ],
    [
      "a request that fails without an answer",
      (xhr) => xhr.dispatchEvent(new ProgressEvent("error")),
      "P could not be reached, or the request was refused or redirected.",
      "network",
    ],
  ])("%s is refused and the request stopped", async (_, step, message, reason) => {
    const { state, xhr } = upload();
    xhr.bodySent();
    step(xhr);
    await vi.advanceTimersByTimeAsync(0);
    expect(state.failure).toMatchObject(failure(message, reason));
    expect(xhr.aborted).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a failure status carries the status and the body", async () => {
    const { state, xhr } = upload();
    xhr.bodySent();
    xhr.answer(413, "too big for us");
    await vi.advanceTimersByTimeAsync(0);
    expect(state.failure).toMatchObject({ status: 413, body: "too big for us", reason: "status" });
  });
});

describe("pathSegment", () => {
  it.each<[string | number, string]>([
    ["line-2", "line-2"],
    [15, "15"],
    ["a b", "a%20b"],
    ["../../Ingest/formats", "..%2F..%2FIngest%2Fformats"],
    ["...", "..."],
    ["%2e%2e", "%252e%252e"],
  ])("keeps %j inside one segment as %s", (id, segment) => {
    expect(pathSegment(id)).toBe(segment);
  });

  it.each(["", ".", ".."])("refuses %j, which no encoding keeps a segment of its own", (id) => {
    expect(() => pathSegment(id)).toThrow(`The identifier "${id}" cannot be sent in a request address.`);
  });
});
