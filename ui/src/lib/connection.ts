// Where the page's clients send their requests and with which key. The clients read it afresh for
// every request, so a changed setting applies from the next one; the app supplies it from the
// stores at start-up, which keeps this folder free of the stores (they import lib, not the other
// way round).

export interface Connection {
  /** The Kestrune's base address, trimmed and without trailing "/"; "" when none is set. */
  kestruneUrl: string;
  /** The cloud shop's address as stored; the built-in one applies when it is empty. */
  shopEndpoint?: string | null;
  /** The studio's access key, sent to both when there is one. */
  apiKey?: string | null;
}

let current: (() => Connection) | null = null;

/** Sets where the connection comes from; the getter is called once per request. */
export function setConnection(getter: () => Connection): void {
  current = getter;
}

/** The connection at the moment of the call. */
export function getConnection(): Connection {
  if (current === null) throw new Error("No connection is set: call setConnection at start-up.");
  return current();
}
