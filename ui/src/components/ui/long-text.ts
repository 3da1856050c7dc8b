import type { ReactNode } from "react";

/**
 * A line that may carry a peer's text (a shop's error body of any length, without blanks): it
 * wraps anywhere, so it never widens its box, and shows three lines at most.
 */
export const clampedLines = "min-w-0 line-clamp-3 [overflow-wrap:anywhere]";

/** The whole of a clamped line, for its tooltip; nothing when a part is not plain text. */
export function fullText(...parts: ReactNode[]): string | undefined {
  const texts = parts.filter((part) => part !== undefined && part !== null && part !== "");
  if (!texts.every((part) => typeof part === "string" || typeof part === "number")) return undefined;
  return texts.join(" ") || undefined;
}
