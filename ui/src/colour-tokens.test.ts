import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import tailwind from "../tailwind.config";

// Read from disk: the test run hands style sheets to the code as empty modules.
const css = readFileSync(join(import.meta.dirname, "index.css"), "utf8");

const sources = import.meta.glob<string>(["./**/*.{ts,tsx}", "!./**/*.test.{ts,tsx}"], {
  query: "?raw",
  import: "default",
  eager: true,
});

// Tailwind's own palettes do not follow the colour scheme. Black and white stay allowed: the
// scrims over photos and the text on the coloured buttons are the same in both schemes. So are
// the buttons on a picture tile's scrim, which sit on the photo rather than on the page.
const fixedColours = new Set(["./features/galleries/components/picture-grid.tsx"]);
const paletteClass =
  /\b(?:bg|text|border|ring|outline|divide|fill|stroke|from|via|to|placeholder|accent|decoration)-(?:slate|gray|zinc|neutral|stone|red|orange|amber|yellow|lime|green|emerald|teal|cyan|sky|blue|indigo|violet|purple|fuchsia|pink|rose)-\d{2,3}\b/g;

function tokenNames(value: unknown): string[] {
  if (typeof value === "string") return [...value.matchAll(/var\(--([\w-]+)\)/g)].map((match) => match[1]!);
  if (value && typeof value === "object") return Object.values(value).flatMap(tokenNames);
  return [];
}

function declared(block: string): Set<string> {
  return new Set([...block.matchAll(/--([\w-]+)\s*:/g)].map((match) => match[1]!));
}

describe("colour tokens", () => {
  it("are the only colours the page's code names, beside black and white", () => {
    const raw = Object.entries(sources)
      .filter(([file]) => !fixedColours.has(file))
      .flatMap(([file, text]) => [...text.matchAll(paletteClass)].map((match) => `${file}: ${match[0]}`));
    expect(raw).toEqual([]);
  });

  it("each have a light and a dark value", () => {
    const dark = css.indexOf("@media (prefers-color-scheme: dark)");
    expect(dark).toBeGreaterThan(0);
    const light = declared(css.slice(0, dark));
    const darkened = declared(css.slice(dark));
    const tokens = tokenNames(tailwind.theme?.extend?.colors);
    expect(tokens).toContain("info");
    for (const token of tokens) {
      expect(light, `--${token} in light`).toContain(token);
      expect(darkened, `--${token} in dark`).toContain(token);
    }
  });
});
