const escapes: Record<string, string> = { "<": "&lt;", ">": "&gt;", "&": "&amp;", '"': "&quot;" };
const escapeHtml = (text: string) => text.replace(/[<>&"]/g, (c) => escapes[c] ?? c);

/** How long the frame outlives the print call, so that the print has what it needs. */
const frameLifetimeMs = 1000;

// The web view takes paper and margins from its print dialog (the shell opens it on A4 with 15 mm
// margins), not from an @page rule, whose size and margins would only change the print's scale.
// It lays pages out 1.25 times wider than the printable width in points, so every CSS length
// prints at 16/15 of its size: the card is drawn at 15/16 of 85 x 55 mm to come out at its true size.
const printScale = 15 / 16;
const printedWidthMm = 85 * printScale;
const printedHeightMm = 55 * printScale;

/**
 * Prints one card image at its true size (85 x 55 mm) in the top-left corner of the printable area
 * of the page, from a hidden frame so that nothing of the page itself is printed.
 */
export function printCard(imageUrl: string, title: string): void {
  const frame = document.createElement("iframe");
  frame.setAttribute("aria-hidden", "true");
  frame.setAttribute("style", "position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden");
  document.body.appendChild(frame);

  const doc = frame.contentDocument;
  const view = frame.contentWindow;
  if (!doc || !view) {
    frame.remove();
    return;
  }
  doc.open();
  doc.write(
    "<!DOCTYPE html><html><head>" +
      '<meta charset="utf-8">' +
      `<title>${escapeHtml(title)}</title>` +
      "<style>html, body { margin: 0; } " +
      `img { display: block; width: ${printedWidthMm}mm; height: ${printedHeightMm}mm; }</style>` +
      `</head><body><img alt="" src="${escapeHtml(imageUrl)}"></body></html>`,
  );
  doc.close();

  const print = () => {
    view.focus();
    view.print();
    setTimeout(() => frame.remove(), frameLifetimeMs);
  };
  const image = doc.querySelector("img");
  if (!image) return print();
  if (image.complete) {
    if (image.naturalWidth > 0) print();
    else frame.remove();
    return;
  }
  image.addEventListener("load", print, { once: true });
  // An image that cannot be shown prints nothing; the frame goes.
  image.addEventListener("error", () => frame.remove(), { once: true });
}
