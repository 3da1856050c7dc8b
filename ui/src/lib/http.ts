// The page's remote calls (the Kestrune server and the cloud shop): one fetch with the rules both
// clients share. The web view's cookies and credentials never travel; nothing is retried; a
// redirect is never followed, so the access key and the bodies reach only the address the user
// set; no answer is taken from or kept in the web view's HTTP cache; every exchange is bounded in
// time and in the size of its answer; no answer body holds the access key once read.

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

/** An upload gets this much more time, in both bounds, for each MiB (begun) it sends. */
export const UPLOAD_MS_PER_MIB = 1_000;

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

function formBytes(form: FormData): number {
  let bytes = 0;
  for (const [, value] of form) bytes += typeof value === "string" ? value.length : value.size;
  return bytes;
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

/** Sends one request; resolves with the answer body of a 2xx answer, rejects with an HttpError. */
export async function httpRequest(url: string, request: HttpRequest): Promise<unknown> {
  const { peer } = request;
  const headers: Record<string, string> = { ...request.headers };
  let body: BodyInit | undefined;
  let allowanceMs = 0;
  if (request.form !== undefined) {
    body = request.form;
    allowanceMs = Math.ceil(formBytes(request.form) / MiB) * UPLOAD_MS_PER_MIB;
  } else if (request.json !== undefined) {
    headers["Content-Type"] = "application/json";
    body = JSON.stringify(request.json);
  }

  const controller = new AbortController();
  let expired: string | undefined;
  const expire = (text: string) => () => {
    expired ??= text;
    controller.abort();
  };
  const answerMs = PEER_BOUNDS.answerMs + allowanceMs;
  const wholeMs = PEER_BOUNDS.wholeMs + allowanceMs;
  const answerTimer = setTimeout(expire(`${peer} did not answer within ${answerMs / 1000} s.`), answerMs);
  const wholeTimer = setTimeout(expire(`${peer}'s answer did not arrive in full within ${wholeMs / 1000} s.`), wholeMs);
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
      throw new HttpError(`${peer} answered with a redirect; not followed.`, undefined, undefined, "redirect");
    }

    let text: string;
    try {
      const tooLarge = () =>
        new HttpError(
          `${peer}'s answer is larger than ${PEER_BOUNDS.maxBytes / MiB} MiB; not read.`,
          undefined,
          undefined,
          "too-large",
        );
      text = await readText(response, PEER_BOUNDS.maxBytes, tooLarge, abandoned);
    } catch (failure) {
      // A body that broke off or stalled is no usable answer, whatever its status said.
      throw failure instanceof HttpError ? failure : noAnswer(failure);
    }
    // Bodies become the texts shown and stored for failures (an error envelope, a refusal's
    // text): a key that the peer echoes from the request's headers is dropped before any of them.
    const parsed = bodyWithoutKey(parseBody(text), headers.ApiKey);
    if (!response.ok) throw new HttpError(`Request failed with status ${response.status}`, response.status, parsed);
    return parsed;
  } finally {
    clearTimeout(answerTimer);
    clearTimeout(wholeTimer);
  }
}
