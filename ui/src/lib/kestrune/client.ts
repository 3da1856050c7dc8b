import { getConnection } from "@/lib/connection";
import { HttpError, httpRequest, type HttpRequest } from "@/lib/http";

export const REQUEST_FAILED = "Kestrune request failed";
export const ACCESS_KEY_REFUSED = "The Kestrune refused the access key. Check the studio's access key in Settings.";

export type ServerRequest = Pick<HttpRequest, "method" | "json" | "form">;

/** An HTTP client for one request, bound to the address and access key of the moment it was made. */
export interface ServerClient {
  readonly baseUrl: string;
  /** `path` begins with "/". Resolves with the body of a 2xx answer; rejects with an HttpError. */
  send: (path: string, request?: ServerRequest) => Promise<unknown>;
}

/** A fresh client, so a changed address or access key applies to the very next request. */
export function serverClient(): ServerClient {
  const { kestruneUrl: baseUrl, apiKey } = getConnection();
  const headers: Record<string, string> = apiKey ? { ApiKey: apiKey } : {};
  return {
    baseUrl,
    send: (path, request = {}) => httpRequest(baseUrl + path, { ...request, peer: "The Kestrune", headers }),
  };
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** The `error` of an envelope as text, when it carries one (an empty text counts). */
function envelopeError(body: unknown): string | undefined {
  if (!isObject(body)) return undefined;
  const { error } = body;
  if (typeof error === "string") return error;
  if (isObject(error) && typeof error.message === "string") return error.message;
  return undefined;
}

/** The `data` of a successful envelope; anything else fails with the envelope's error text. */
export function unwrapServerResponse(body: unknown): unknown {
  if (isObject(body) && body.success === true && "data" in body) return body.data;
  throw new Error(envelopeError(body) ?? REQUEST_FAILED);
}

/** The error shown to the user for any failure of a Kestrune exchange. */
export function toServerError(failure: unknown, baseUrl: string = getConnection().kestruneUrl): Error {
  if (failure instanceof HttpError) {
    // Their own texts say what happened; a time-out is an answer that never came.
    if (failure.reason === "redirect" || failure.reason === "too-large") return new Error(failure.message);
    if (failure.status === 401) return new Error(ACCESS_KEY_REFUSED);
    const described = envelopeError(failure.body);
    if (described) return new Error(described);
    if (failure.status !== undefined) return new Error(`Kestrune error ${failure.status}`);
    return new Error(`The Kestrune at ${baseUrl} is not reachable.`);
  }
  return failure instanceof Error ? failure : new Error(String(failure));
}

/** Sends one request and gives the `data` of its answer; every failure becomes a `toServerError`. */
export async function callServer(send: () => Promise<unknown>): Promise<unknown> {
  try {
    return unwrapServerResponse(await send());
  } catch (failure) {
    throw toServerError(failure);
  }
}
