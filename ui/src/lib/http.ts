// The page's remote calls (the Kestrune server and the cloud shop): one fetch with the rules both
// clients share. The web view's cookies and credentials never travel; nothing is retried.

export interface HttpRequest {
  method?: "GET" | "POST" | "PUT" | "DELETE";
  headers?: Record<string, string>;
  /** Sent as application/json. */
  json?: unknown;
  /** Sent as multipart/form-data; the boundary is set by fetch. */
  form?: FormData;
  /** Gives up after this many milliseconds; absent or 0 means no time-out. */
  timeoutMs?: number;
}

/**
 * A failed exchange. With an answer (`status` set) it carries the status and the body (JSON when
 * the body was JSON text, else the text); without one (refused, unreachable, timed out, blocked)
 * `status` is undefined and the message is the fetch's own.
 */
export class HttpError extends Error {
  readonly status: number | undefined;
  readonly body: unknown;

  constructor(message: string, status?: number, body?: unknown) {
    super(message);
    this.name = "HttpError";
    this.status = status;
    this.body = body;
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

/** Sends one request; resolves with the answer body of a 2xx answer, rejects with an HttpError. */
export async function httpRequest(url: string, request: HttpRequest = {}): Promise<unknown> {
  const headers: Record<string, string> = { ...request.headers };
  let body: BodyInit | undefined;
  if (request.form !== undefined) {
    body = request.form;
  } else if (request.json !== undefined) {
    headers["Content-Type"] = "application/json";
    body = JSON.stringify(request.json);
  }

  let response: Response;
  try {
    response = await fetch(url, {
      method: request.method ?? "GET",
      headers,
      body,
      credentials: "omit",
      signal: request.timeoutMs ? AbortSignal.timeout(request.timeoutMs) : undefined,
    });
  } catch (failure) {
    throw new HttpError(failure instanceof Error ? failure.message : String(failure));
  }

  let text: string;
  try {
    text = await response.text();
  } catch (failure) {
    // The answer began but its body broke off: still an answer with a status.
    throw new HttpError(failure instanceof Error ? failure.message : String(failure), response.status, "");
  }
  const parsed = parseBody(text);
  if (!response.ok) throw new HttpError(`Request failed with status ${response.status}`, response.status, parsed);
  return parsed;
}
