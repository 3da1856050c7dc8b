import type { ReactNode } from "react";

// Stands for the value while the line is translated; no translation or value holds it.
const SLOT = "\u0000";

/**
 * A translated line with one outside value (a name, a file path, a server's text) in a direction
 * isolate of its own, so that characters planted in the value cannot reorder the words around it.
 * `line` translates with the slot it is given in place of the value.
 */
export function IsolatedValue({ line, value }: { line: (slot: string) => string; value: string }): ReactNode {
  const [before = "", ...rest] = line(SLOT).split(SLOT);
  return (
    <>
      {before}
      <bdi>{value}</bdi>
      {rest.join("")}
    </>
  );
}
