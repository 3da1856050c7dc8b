// The access key never shows in a text the page shows or stores: a peer's error body may echo the
// request's headers, and those texts reach the screen and the stored history.

export const KEY_SHOWN_AS = "[access key]";

/** Shorter keys are left alone: replacing them would garble ordinary words of the text. */
const SHORTEST_REPLACED = 6;

/** The text with every occurrence of the key (as sent, and percent-encoded) replaced. */
export function withoutKey(text: string, key: string | null | undefined): string {
  if (typeof key !== "string" || key.length < SHORTEST_REPLACED) return text;
  let clean = text.split(key).join(KEY_SHOWN_AS);
  const encoded = encodeURIComponent(key);
  if (encoded !== key) clean = clean.split(encoded).join(KEY_SHOWN_AS);
  return clean;
}

/** Every text inside a parsed answer body (object values and list elements included), without the key. */
export function bodyWithoutKey(body: unknown, key: string | null | undefined): unknown {
  if (typeof key !== "string" || key.length < SHORTEST_REPLACED) return body;
  if (typeof body === "string") return withoutKey(body, key);
  if (Array.isArray(body)) return body.map((element: unknown) => bodyWithoutKey(element, key));
  if (typeof body === "object" && body !== null) {
    return Object.fromEntries(Object.entries(body).map(([name, value]) => [name, bodyWithoutKey(value, key)]));
  }
  return body;
}
