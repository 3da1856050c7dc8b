import { describe, expect, it } from "vitest";
import { fitFontSize, wrapText, type TextMeasure } from "./text-fit";

/** Every character is 10 pixels wide, whatever the font. */
function fixedWidth(): TextMeasure {
  return { font: "", measureText: (text) => ({ width: Array.from(text).length * 10 }) };
}

/** Characters are half as wide as the font's size in pixels; records the fonts set. */
function scaledWidth() {
  const fonts: string[] = [];
  const context = {
    fonts,
    get font() {
      return fonts[fonts.length - 1] ?? "";
    },
    set font(value: string) {
      fonts.push(value);
    },
    measureText(text: string) {
      const size = Number(/(\d+)px/.exec(this.font)?.[1] ?? 0);
      return { width: text.length * size * 0.5 };
    },
  };
  return context;
}

describe("wrapText", () => {
  // 100 pixels: 10 characters per line.
  it.each([
    ["fits whole", "short text", 3, ["short text"]],
    ["trimmed, blanks collapsed", "  one \t two\n three  ", 3, ["one two", "three"]],
    ["exactly the width fits", "abcde fghi", 1, ["abcde fghi"]],
    ["wraps at words", "aaaa bbbb cccc dddd", 3, ["aaaa bbbb", "cccc dddd"]],
    // Needs four lines: three kept, the last ending in "…" even though it fits whole.
    ["truncated text", "aaaa bbbb cccc dddd eeee ffff gggg", 3, ["aaaa bbbb", "cccc dddd", "eeee ffff…"]],
    ["truncated, last line cut for the ellipsis", "aaaa bbbb cccc ddddd eeee", 2, ["aaaa bbbb", "cccc dddd…"]],
    ["one line of many", "Studio Lumière Photographie", 1, ["Studio…"]],
    // A single word wider than the column is cut, wherever it stands.
    ["long word alone", "Supercalifragilistic", 3, ["Supercali…"]],
    ["long word between", "a Supercalifragilistic b", 3, ["a", "Supercali…", "b"]],
    ["empty", "", 3, [""]],
  ])("%s", (_case, text, maxLines, lines) => {
    expect(wrapText(fixedWidth(), text, 100, maxLines)).toEqual(lines);
  });

  it("never splits a character outside the basic plane", () => {
    const [line] = wrapText(fixedWidth(), "😀😀😀😀😀😀😀😀😀😀😀😀", 100, 1);
    expect(line).toBe("😀😀😀😀😀😀😀😀😀…");
  });

  it("keeps one character and the ellipsis when not even that fits", () => {
    expect(wrapText(fixedWidth(), "Wide", 5, 1)).toEqual(["W…"]);
  });
});

describe("fitFontSize", () => {
  const font = (size: number) => `700 ${size}px Sans`;

  it.each([
    // [text length, start, min, size]: width = length x size / 2, column 406.
    ["fits at the start size", 12, 64, 30, 64],
    ["shrinks in steps of 2", 14, 64, 30, 58],
    ["stops at the minimum, still too wide", 40, 64, 30, 30],
    ["link from 32 down to 18", 30, 32, 18, 26],
  ])("%s", (_case, length, start, min, size) => {
    const context = scaledWidth();
    expect(fitFontSize(context, "x".repeat(length), font, 406, start, min)).toBe(size);
    expect(context.font).toBe(font(size));
    // Every size tried was set, from the start down by 2.
    expect(context.fonts).toEqual(Array.from({ length: (start - size) / 2 + 1 }, (_, i) => font(start - 2 * i)));
  });
});
