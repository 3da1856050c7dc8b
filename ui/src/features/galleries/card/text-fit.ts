/** The part of a 2D context that measuring needs: its font and the width of a text in it. */
export interface TextMeasure {
  font: string;
  measureText(text: string): { width: number };
}

const ellipsis = "…";

/** Cuts characters off the end until the line and "…" fit; a line of one character keeps it. */
function ellipsize(context: TextMeasure, line: string, maxWidth: number): string {
  // Code points, so that a character outside the BMP is never split in half.
  const characters = Array.from(line);
  while (characters.length > 1 && context.measureText(characters.join("") + ellipsis).width > maxWidth) {
    characters.pop();
  }
  return characters.join("") + ellipsis;
}

/**
 * The lines to draw for a text in the context's current font, at most `maxLines` of them. When
 * the text needs more, the last line ends in "…"; a single word wider than the column is cut too.
 */
export function wrapText(context: TextMeasure, text: string, maxWidth: number, maxLines: number): string[] {
  const words = text.trim().split(/\s+/);
  const lines: string[] = [];
  let current = "";
  let truncated = false;
  for (const word of words) {
    const candidate = current ? `${current} ${word}` : word;
    if (!current || context.measureText(candidate).width <= maxWidth) {
      current = candidate;
      continue;
    }
    lines.push(current);
    current = word;
    if (lines.length >= maxLines) {
      truncated = true;
      break;
    }
  }
  if (!truncated) lines.push(current);

  return lines.map((line, index) => {
    const lastOfTruncated = truncated && index === lines.length - 1;
    return lastOfTruncated || context.measureText(line).width > maxWidth ? ellipsize(context, line, maxWidth) : line;
  });
}

/**
 * Shrinks the font in steps of 2 from `startSize` until the text fits or `minSize` is reached, and
 * leaves the context's font set to the size returned. A text too wide at the minimum is not cut.
 */
export function fitFontSize(
  context: TextMeasure,
  text: string,
  fontFor: (size: number) => string,
  maxWidth: number,
  startSize: number,
  minSize: number,
): number {
  let size = startSize;
  context.font = fontFor(size);
  while (size > minSize && context.measureText(text).width > maxWidth) {
    size -= 2;
    context.font = fontFor(size);
  }
  return size;
}
