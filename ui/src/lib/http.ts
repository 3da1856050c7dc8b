// The page's remote calls (the Kestrune server and the cloud shop): one fetch with the rules both
// clients share. The web view's cookies and credentials never travel; nothing is retried; a
// redirect is never followed, so the access key and the bodies reach only the address the user
// set; no answer is taken from or kept in the web view's HTTP cache; every exchange is bounded in
// time and in the size of its answer; no answer body holds the access key once read.
//
// Uploads (form bodies) go through XMLHttpRequest instead, the only request of the web view that
// tells how much of its body has been sent: an upload is bounded by a stall (nothing sent for a
// while), not by its length, so that a large original over a slow uplink gets there. Such a
// request follows redirects by itself; the web process refuses every redirect of the page's
// requests to peers before it is sent, and an answer from another address is refused here too.

import { bodyWithoutKey } from "./redact";

const MiB = 1024 * 1024;

/** How long one exchange may take and how much of its answer is read. */
export interface HttpBounds {
  /** Milliseconds until the answer's status and headers have come. */
  answerMs: number;
  /** Milliseconds until the whole answer has been read. */
  wholeMs: number;
  /** Largest answer body read, in bytes. */
  maxBytes: number;
}

export const PEER_BOUNDS: Readonly<HttpBounds> = { answerMs: 30_000, wholeMs: 60_000, maxBytes: 16 * MiB };

/**
 * An upload is given up when no byte of its body has been sent for this long; once the body is
 * all sent, the answer has the bounds of any exchange.
 */
export const UPLOAD_STALL_MS = 30_000;

export interface HttpRequest {
  /** Names the other side in failure texts, e.g. "Quorvane". */
  peer: string;
  method?: "GET" | "POST" | "PUT" | "DELETE";
  headers?: Record<string, string>;
  /** Sent as application/json. */
  json?: unknown;
  /** Sent as multipart/form-data; the boundary is set by fetch. */
  form?: FormData;
}

/** Why an exchange failed: an answer outside 2xx, or no usable answer for one of these reasons. */
export type HttpFailure = "status" | "network" | "redirect" | "timeout" | "too-large";

/**
 * A failed exchange. With an answer (`status` set) it carries the status and the body (JSON when
 * the body was JSON text, else the text); without a usable one (refused, unreachable, redirected,
 * timed out, too large, blocked) `status` is undefined and the message says what happened.
 */
export class HttpError extends Error {
  readonly status: number | undefined;
  readonly body: unknown;
  readonly reason: HttpFailure;

  constructor(message: string, status?: number, body?: unknown, reason?: HttpFailure) {
    super(message);
    this.name = "HttpError";
    this.status = status;
    this.body = body;
    this.reason = reason ?? (status === undefined ? "network" : "status");
  }

  get hasAnswer(): boolean {
    return this.status !== undefined;
  }
}

/** The body as JSON when it is JSON text, otherwise the text itself ("" when empty). */
export function parseBody(text: string): unknown {
  if (text === "") return "";
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

/**
 * An id as one path segment. "." and ".." would survive any encoding as dot segments that the URL
 * parser collapses (it reads "%2E%2E" as ".." too), and an empty id leaves no segment: all three
 * would send the request to another route, so they are refused before anything is sent.
 */
export function pathSegment(id: string | number): string {
  const text = String(id);
  if (text === "" || text === "." || text === "..") {
    throw new Error(`The identifier "${text}" cannot be sent in a request address.`);
  }
  return encodeURIComponent(text);
}

function messageOf(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

// With `redirect: "manual"` the web view gives an opaque answer of status 0; a fetch that hands
// over the 3xx itself is caught by its status.
function isRedirect(response: Response): boolean {
  return response.type === "opaqueredirect" || [301, 302, 303, 307, 308].includes(response.status);
}

/** The body as text, read chunk by chunk so that an oversized answer is dropped, not buffered. */
async function readText(response: Response, maxBytes: number, tooLarge: () => Error, abandoned: Promise<never>) {
  if (Number(response.headers.get("Content-Length")) > maxBytes) {
    void response.body?.cancel().catch(() => {});
    throw tooLarge();
  }
  if (response.body === null) return "";
  const reader = response.body.getReader();
  const decoder = new TextDecoder();
  let read = 0;
  let text = "";
  try {
    for (;;) {
      // A stalled body ignores the abort when fetch did not make it; the race ends the wait anyway.
      const chunk = await Promise.race([reader.read(), abandoned]);
      if (chunk.done) return text + decoder.decode();
      read += chunk.value.byteLength;
      if (read > maxBytes) throw tooLarge();
      text += decoder.decode(chunk.value, { stream: true });
    }
  } catch (failure) {
    void reader.cancel().catch(() => {});
    throw failure;
  }
}

const noAnswerWithin = (peer: string, ms: number) => `${peer} did not answer within ${ms / 1000} s.`;
const notInFullWithin = (peer: string, ms: number) => `${peer}'s answer did not arrive in full within ${ms / 1000} s.`;
const redirectRefused = (peer: string) =>
  new HttpError(`${peer} answered with a redirect; not followed.`, undefined, undefined, "redirect");
const tooLargeAnswer = (peer: string) =>
  new HttpError(
    `${peer}'s answer is larger than ${PEER_BOUNDS.maxBytes / MiB} MiB; not read.`,
    undefined,
    undefined,
    "too-large",
  );

/** The answer of a 2xx status, or the failure that carries status and body. */
function settle(status: number, text: string, key: string | undefined): unknown {
  // Bodies become the texts shown and stored for failures (an error envelope, a refusal's text): a
  // key that the peer echoes from the request's headers is dropped before any of them.
  const parsed = bodyWithoutKey(parseBody(text), key);
  if (status < 200 || status > 299) throw new HttpError(`Request failed with status ${status}`, status, parsed);
  return parsed;
}

/** Sends one request; resolves with the answer body of a 2xx answer, rejects with an HttpError. */
export async function httpRequest(url: string, request: HttpRequest): Promise<unknown> {
  const { peer } = request;
  const headers: Record<string, string> = { ...request.headers };
  if (request.form !== undefined) {
    const answer = await upload(url, request.method ?? "POST", headers, request.form, peer);
    return settle(answer.status, answer.text, headers.ApiKey);
  }
  let body: BodyInit | undefined;
  if (request.json !== undefined) {
    headers["Content-Type"] = "application/json";
    body = JSON.stringify(request.json);
  }

  const controller = new AbortController();
  let expired: string | undefined;
  const expire = (text: string) => () => {
    expired ??= text;
    controller.abort();
  };
  const { answerMs, wholeMs } = PEER_BOUNDS;
  const answerTimer = setTimeout(expire(noAnswerWithin(peer, answerMs)), answerMs);
  const wholeTimer = setTimeout(expire(notInFullWithin(peer, wholeMs)), wholeMs);
  const abandoned = new Promise<never>((_, reject) => {
    controller.signal.addEventListener("abort", () => reject(new Error("abandoned")));
  });
  abandoned.catch(() => {});
  const noAnswer = (failure: unknown) =>
    expired === undefined
      ? new HttpError(messageOf(failure), undefined, undefined, "network")
      : new HttpError(expired, undefined, undefined, "timeout");

  try {
    let response: Response;
    try {
      response = await Promise.race([
        fetch(url, {
          method: request.method ?? "GET",
          headers,
          body,
          credentials: "omit",
          redirect: "manual",
          // Peer answers are never kept: a stored redirect or answer would be replayed instead of
          // asking the peer again, and its record would hold the access key on disk.
          cache: "no-store",
          signal: controller.signal,
        }),
        abandoned,
      ]);
    } catch (failure) {
      throw noAnswer(failure);
    }
    clearTimeout(answerTimer);

    if (isRedirect(response)) {
      void response.body?.cancel().catch(() => {});
      throw redirectRefused(peer);
    }

    let text: string;
    try {
      text = await readText(response, PEER_BOUNDS.maxBytes, () => tooLargeAnswer(peer), abandoned);
    } catch (failure) {
      // A body that broke off or stalled is no usable answer, whatever its status said.
      throw failure instanceof HttpError ? failure : noAnswer(failure);
    }
    return settle(response.status, text, headers.ApiKey);
  } finally {
    clearTimeout(answerTimer);
    clearTimeout(wholeTimer);
    // An answer given up on (too large, broken off) goes on downloading in the web view's network
    // process unless the request itself is ended; once read whole, this changes nothing.
    controller.abort();
  }
}

const HEADERS_RECEIVED = 2;

/**
 * Sends a form and reads its answer. While the body goes out, the request lives as long as bytes
 * keep leaving; from the moment it is all sent, the answer's own bounds run.
 */
function upload(
  url: string,
  method: string,
  headers: Record<string, string>,
  form: FormData,
  peer: string,
): Promise<{ status: number; text: string }> {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    const timers = new Set<ReturnType<typeof setTimeout>>();
    let done = false;
    const finish = (failure: HttpError | null) => {
      if (done) return;
      done = true;
      for (const timer of timers) clearTimeout(timer);
      if (failure === null) {
        resolve({ status: xhr.status, text: xhr.responseText });
        return;
      }
      xhr.abort();
      reject(failure);
    };
    const bound = (ms: number, failure: () => HttpError) => {
      const timer = setTimeout(() => finish(failure()), ms);
      timers.add(timer);
      return () => {
        clearTimeout(timer);
        timers.delete(timer);
      };
    };
    const timeout = (text: string) => () => new HttpError(text, undefined, undefined, "timeout");

    const stalled = timeout(`${peer} stopped taking the upload: nothing was sent for ${UPLOAD_STALL_MS / 1000} s.`);
    let stall = bound(UPLOAD_STALL_MS, stalled);
    let sent = 0;
    xhr.upload.addEventListener("progress", (event) => {
      if (event.loaded <= sent) return;
      sent = event.loaded;
      stall();
      stall = bound(UPLOAD_STALL_MS, stalled);
    });
    // From the body's end (or an answer that comes before it), the bounds of any exchange.
    let headersCame: (() => void) | undefined;
    const answerBounds = () => {
      stall();
      if (headersCame) return;
      headersCame = bound(PEER_BOUNDS.answerMs, timeout(noAnswerWithin(peer, PEER_BOUNDS.answerMs)));
      bound(PEER_BOUNDS.wholeMs, timeout(notInFullWithin(peer, PEER_BOUNDS.wholeMs)));
    };
    xhr.upload.addEventListener("load", answerBounds);
    xhr.addEventListener("readystatechange", () => {
      if (xhr.readyState !== HEADERS_RECEIVED) return;
      answerBounds();
      headersCame?.();
      // A redirect that got through anyway: the answer comes from an address nobody set.
      if (xhr.responseURL !== "" && xhr.responseURL !== new URL(url).href) finish(redirectRefused(peer));
      else if (Number(xhr.getResponseHeader("Content-Length")) > PEER_BOUNDS.maxBytes) finish(tooLargeAnswer(peer));
    });
    xhr.addEventListener("progress", (event) => {
      if (event.loaded > PEER_BOUNDS.maxBytes) finish(tooLargeAnswer(peer));
    });
    xhr.addEventListener("load", () => finish(null));
    xhr.addEventListener("error", () =>
      finish(
        new HttpError(
          `${peer} could not be reached, or the request was refused or redirected.`,
          undefined,
          undefined,
          "network",
        ),
      ),
    );

    try {
      xhr.open(method, url);
      xhr.withCredentials = false;
      for (const [name, value] of Object.entries(headers)) xhr.setRequestHeader(name, value);
      xhr.send(form);
    } catch (failure) {
      finish(new HttpError(messageOf(failure), undefined, undefined, "network"));
    }
  });
}
