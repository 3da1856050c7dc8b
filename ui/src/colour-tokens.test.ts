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

type Rgb = [number, number, number];

/** The tokens' channels as the block declares them. */
function values(block: string): Map<string, Rgb> {
  return new Map(
    [...block.matchAll(/--([\w-]+)\s*:\s*(\d+)\s+(\d+)\s+(\d+)\s*;/g)].map((match) => [
      match[1]!,
      [Number(match[2]), Number(match[3]), Number(match[4])],
    ]),
  );
}

const darkStart = css.indexOf("@media (prefers-color-scheme: dark)");
const lightTokens = values(css.slice(0, darkStart));
const themes = {
  light: lightTokens,
  dark: new Map([...lightTokens, ...values(css.slice(darkStart))]),
};
const palette = tailwind.theme!.extend!.colors!.primary as Record<string, string>;

/**
 * A colour as the code names it: a token ("fg-muted"), a shade of the primary palette
 * ("primary-800"), white, each with an optional opacity ("ok/15") laid over another ("over surface").
 */
function colour(name: string, tokens: Map<string, Rgb>): Rgb {
  const [top, under] = name.split(" over ");
  const [base, alpha] = top!.split("/");
  let rgb: Rgb;
  if (base === "white") rgb = [255, 255, 255];
  else if (base!.startsWith("primary-")) {
    const hex = palette[base!.slice("primary-".length)]!;
    rgb = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16)) as Rgb;
  } else {
    const token = tokens.get(base!);
    if (!token) throw new Error(`no token --${base}`);
    rgb = token;
  }
  if (alpha === undefined) return rgb;
  if (under === undefined) throw new Error(`${name}: a see-through colour needs what it lies over`);
  const a = Number(alpha) / 100;
  const below = colour(under, tokens);
  return rgb.map((channel, i) => Math.round(channel * a + below[i]! * (1 - a))) as Rgb;
}

// WCAG 2 relative luminance and contrast ratio.
function luminance(rgb: Rgb): number {
  const [r, g, b] = rgb.map((channel) => {
    const c = channel / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r! + 0.7152 * g! + 0.0722 * b!;
}

function contrast(a: Rgb, b: Rgb): number {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light! + 0.05) / (dark! + 0.05);
}

// Text and what it is written on, as the screens put them together: [what, light, dark], the dark
// pair only where that scheme uses other classes. All of it is normal-sized text, which needs 4.5:1.
type Pair = [text: string, on: string];
const pairs: [string, Pair, Pair?][] = [
  ["main text", ["fg", "canvas"]],
  ["main text on a panel", ["fg", "surface"]],
  ["secondary text on the page", ["fg-muted", "canvas"]],
  ["secondary text on a panel", ["fg-muted", "surface"]],
  ["secondary text on a quiet fill (neutral badge, hovered entry)", ["fg-muted", "muted"]],
  ["primary button", ["white", "primary-800"]],
  ["primary button, hovered", ["white", "primary-900"]],
  ["danger button", ["white", "danger-solid"]],
  ["danger button, hovered", ["white", "danger-solid/90 over surface"]],
  ["primary-coloured text on the page (Synced)", ["accent", "canvas"]],
  ["primary-coloured text on a panel", ["accent", "surface"]],
  ["active sidebar entry", ["accent", "primary-50"], ["accent", "primary-900/20 over surface"]],
  ["chosen option of the settings", ["accent", "primary-50"], ["primary-300", "primary-900/20 over surface"]],
  ["primary badge", ["primary-900", "primary-100"], ["primary-300", "primary-900/40 over surface"]],
  ["delivery banner", ["primary-800", "primary-50"], ["primary-200", "primary-900/30 over canvas"]],
  ["Public", ["ok", "canvas"]],
  ["saved line on a panel", ["ok", "surface"]],
  ["ok badge", ["ok", "ok/15 over surface"]],
  ["warning box", ["warn", "warn/10 over canvas"]],
  ["warning box in a dialog", ["warn", "warn/10 over surface"]],
  ["warning line in a dialog", ["warn", "surface"]],
  ["warn badge", ["warn", "warn/15 over surface"]],
  ["failure box on the page", ["danger", "danger/10 over canvas"]],
  ["failure box in a dialog", ["danger", "danger/10 over surface"]],
  ["failure line on a panel", ["danger", "surface"]],
  ["danger badge", ["danger", "danger/15 over surface"]],
  ["publication progress", ["info", "info/10 over canvas"]],
  ["info badge", ["info", "info/15 over surface"]],
];

describe("text contrast", () => {
  const cases = pairs.flatMap(([what, light, dark = light]) => [
    { what, theme: "light" as const, text: light[0], on: light[1] },
    { what, theme: "dark" as const, text: dark[0], on: dark[1] },
  ]);
  it.each(cases)("$what, $theme: $text on $on reaches 4.5:1", ({ theme, text, on }) => {
    const tokens = themes[theme];
    expect(contrast(colour(text, tokens), colour(on, tokens))).toBeGreaterThanOrEqual(4.5);
  });

  it("is measured as WCAG measures it", () => {
    expect(contrast([255, 255, 255], [0, 0, 0])).toBeCloseTo(21, 5);
    expect(contrast([255, 255, 255], [255, 255, 255])).toBe(1);
    // White on the old primary button: the figure the eye check found.
    expect(contrast([255, 255, 255], colour("primary-600", themes.light))).toBeCloseTo(2.09, 2);
  });
});
