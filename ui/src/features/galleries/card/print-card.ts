const escapes: Record<string, string> = { "<": "&lt;", ">": "&gt;", "&": "&amp;", '"': "&quot;" };
const escapeHtml = (text: string) => text.replace(/[<>&"]/g, (c) => escapes[c] ?? c);

/** How long the frame outlives the print call, so that the print has what it needs. */
const frameLifetimeMs = 1000;

/**
 * Prints one card image at its true size (85 x 55 mm) in the top-left corner of the printable area
 * of an A4 page, from a hidden frame so that nothing of the page itself is printed.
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
      "<style>@page { size: A4; margin: 15mm; } html, body { margin: 0; } " +
      "img { display: block; width: 85mm; height: 55mm; }</style>" +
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
