// Test support: XMLHttpRequest answered through the test's `fetch` stub, so that a test stubs one
// transport for the page's every request: its uploads (sent as XMLHttpRequest) reach the same
// handler as the rest. The body is taken whole at once; abort() aborts the fetch's signal.

const body = (value: Document | XMLHttpRequestBodyInit | null | undefined): number => {
  if (value instanceof FormData) {
    let bytes = 0;
    for (const [, part] of value) bytes += typeof part === "string" ? part.length : part.size;
    return bytes;
  }
  return typeof value === "string" ? value.length : 0;
};

export class FetchXhr extends EventTarget {
  readonly upload = new EventTarget();
  readyState = 0;
  status = 0;
  responseText = "";
  responseURL = "";
  withCredentials = false;
  private method = "GET";
  private url = "";
  private readonly headers: Record<string, string> = {};
  private answerHeaders = new Headers();
  private readonly controller = new AbortController();

  open(method: string, url: string): void {
    this.method = method;
    this.url = url;
    this.readyState = 1;
  }

  setRequestHeader(name: string, value: string): void {
    this.headers[name] = value;
  }

  getResponseHeader(name: string): string | null {
    return this.answerHeaders.get(name);
  }

  abort(): void {
    this.controller.abort(new DOMException("The request was aborted.", "AbortError"));
  }

  send(sent?: Document | XMLHttpRequestBodyInit | null): void {
    const answered = fetch(this.url, {
      method: this.method,
      headers: this.headers,
      body: sent as BodyInit | null | undefined,
      signal: this.controller.signal,
    });
    const size = body(sent);
    void (async () => {
      try {
        this.upload.dispatchEvent(new ProgressEvent("progress", { loaded: size, total: size }));
        this.upload.dispatchEvent(new ProgressEvent("load", { loaded: size, total: size }));
        const response = await answered;
        this.status = response.status;
        this.responseURL = new URL(this.url).href;
        this.answerHeaders = response.headers;
        this.state(2);
        this.responseText = await response.text();
        this.state(4);
        this.dispatchEvent(new ProgressEvent("load"));
      } catch {
        if (this.controller.signal.aborted) return;
        this.state(4);
        this.dispatchEvent(new ProgressEvent("error"));
      }
    })();
  }

  private state(value: number): void {
    this.readyState = value;
    this.dispatchEvent(new Event("readystatechange"));
  }
}
