// Test support: a fake `fetch` that records each request and answers through a handler.
import { vi } from "vitest";

export interface SentRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  /** Parsed JSON for a JSON body, the FormData for a form, else undefined. */
  body: unknown;
  signal: AbortSignal | undefined;
}

/** Answers with the handler's response; a request whose signal aborts first rejects like fetch does. */
export function stubFetch(handler: (request: SentRequest) => Response | Promise<Response>): SentRequest[] {
  const sent: SentRequest[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string, init: RequestInit = {}) => {
      const signal = init.signal ?? undefined;
      const body = typeof init.body === "string" ? (JSON.parse(init.body) as unknown) : (init.body ?? undefined);
      const request: SentRequest = {
        url,
        method: init.method ?? "GET",
        headers: { ...(init.headers as Record<string, string>) },
        body,
        signal,
      };
      sent.push(request);
      return new Promise<Response>((resolve, reject) => {
        signal?.addEventListener("abort", () => reject(signal.reason));
        Promise.resolve(handler(request)).then(resolve, reject);
      });
    }),
  );
  return sent;
}

export function answer(status: number, body: unknown): Response {
  return new Response(typeof body === "string" ? body : JSON.stringify(body), { status });
}

export const success = (data: unknown = null) => answer(200, { success: true, data });
