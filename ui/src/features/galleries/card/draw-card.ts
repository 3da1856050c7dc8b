import { loadImage, qrCodeDataUrl } from "./qr-code";
import { fitFontSize, wrapText } from "./text-fit";

/** The facts drawn on a card. */
export interface GalleryCardInfo {
  name: string;
  galleryId: string;
  /** The gallery's public link. */
  url: string;
  /** The studio's company name, else the owner's name; absent when both are empty. */
  photographer?: string;
}

/** The translated captions drawn on a card. */
export interface GalleryCardLabels {
  /** Drawn in upper case above the identifier. */
  idLabel: string;
  /** Drawn under the QR code. */
  scanHint: string;
}

// A real business card, 85 x 55 mm, at 300 dpi.
export const cardWidthMm = 85;
export const cardHeightMm = 55;
export const cardDpi = 300;
export const cardWidthPx = Math.round((cardWidthMm / 25.4) * cardDpi); // 1004
export const cardHeightPx = Math.round((cardHeightMm / 25.4) * cardDpi); // 650

export const cardAccentColor = "#46CA85";
export const cardTextColor = "#111827";
export const cardMutedColor = "#6B7280";
const backgroundColor = "#FFFFFF";
const frameColor = "#E5E7EB";
const frameLineWidth = 2;

const accentBarWidth = 22;
const innerMargin = 64;
const qrSize = 400;
const qrTop = 70;
const qrLeft = cardWidthPx - innerMargin - qrSize; // 540
const textLeft = accentBarWidth + innerMargin; // 86
const columnGap = 48;
const textWidth = qrLeft - textLeft - columnGap; // 406
/** The QR code is generated at twice the size it is drawn at, then drawn without smoothing. */
const qrGeneratedWidth = qrSize * 2;

/** The page ships Inter as "Inter Variable"; the other families are the machine's. */
export const cardSansFonts = [
  "Inter Variable",
  "Inter",
  "Segoe UI",
  "Roboto",
  "Helvetica Neue",
  "Arial",
  "sans-serif",
] as const;
export const cardMonoFonts = ["JetBrains Mono", "Consolas", "Courier New", "monospace"] as const;

const generic = new Set(["sans-serif", "monospace"]);
const familyList = (families: readonly string[]) =>
  families.map((family) => (generic.has(family) ? family : `"${family}"`)).join(", ");
const sans = familyList(cardSansFonts);
const mono = familyList(cardMonoFonts);
const sansFont = (weight: number) => (size: number) => `${weight} ${size}px ${sans}`;
const monoFont = (weight: number) => (size: number) => `${weight} ${size}px ${mono}`;

const brandFont = sansFont(700)(34);
const nameFont = sansFont(700)(58);
const nameLineHeight = 58 * 1.15;
const nameTop = 190;
const photographerFont = sansFont(500)(34);
const captionFont = sansFont(600)(26);
const idFont = monoFont(700);
const linkFont = sansFont(600);
const hintFont = sansFont(500);

/** The link as the card writes it out: without its scheme. */
export function cardLinkText(url: string): string {
  return url.replace(/^https?:\/\//, "");
}

/**
 * Loads the card's web fonts for the texts it will draw (only the subsets those texts need), so
 * that no drawing happens in a fallback face while a font file is still on its way.
 */
async function loadFonts(texts: [font: string, text: string][]): Promise<void> {
  const fonts = typeof document !== "undefined" ? document.fonts : undefined;
  if (!fonts) return;
  // A font that cannot be loaded leaves the next family of the list: draw anyway.
  await Promise.all(texts.map(([font, text]) => fonts.load(font, text).catch(() => [])));
}

/** A new canvas of 1004 x 650 pixels with the card drawn on it. */
export async function drawGalleryCard(info: GalleryCardInfo, labels: GalleryCardLabels): Promise<HTMLCanvasElement> {
  const canvas = document.createElement("canvas");
  canvas.width = cardWidthPx;
  canvas.height = cardHeightPx;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Canvas is not available");

  const name = info.name || info.galleryId;
  const caption = labels.idLabel.toUpperCase();
  const link = cardLinkText(info.url);
  const [qrImage] = await Promise.all([
    qrCodeDataUrl(info.url, qrGeneratedWidth).then(loadImage),
    loadFonts([
      [brandFont, "Quorvane"],
      [nameFont, name],
      ...(info.photographer ? [[photographerFont, info.photographer] as [string, string]] : []),
      [captionFont, caption],
      [idFont(64), info.galleryId],
      [linkFont(32), link],
      [hintFont(26), labels.scanHint],
    ]),
  ]);

  context.textBaseline = "alphabetic";
  context.textAlign = "left";
  context.fillStyle = backgroundColor;
  context.fillRect(0, 0, cardWidthPx, cardHeightPx);
  context.fillStyle = cardAccentColor;
  context.fillRect(0, 0, accentBarWidth, cardHeightPx);

  context.font = brandFont;
  context.fillStyle = cardAccentColor;
  context.fillText("Quorvane", textLeft, 110);

  context.font = nameFont;
  context.fillStyle = cardTextColor;
  const nameLines = wrapText(context, name, textWidth, 3);
  nameLines.forEach((line, index) => context.fillText(line, textLeft, nameTop + index * nameLineHeight));

  if (info.photographer) {
    context.font = photographerFont;
    context.fillStyle = cardMutedColor;
    const [line = ""] = wrapText(context, info.photographer, textWidth, 1);
    context.fillText(line, textLeft, nameTop + nameLines.length * nameLineHeight + 4);
  }

  context.font = captionFont;
  context.fillStyle = cardMutedColor;
  context.fillText(caption, textLeft, cardHeightPx - 190);

  fitFontSize(context, info.galleryId, idFont, textWidth, 64, 30);
  context.fillStyle = cardTextColor;
  context.fillText(info.galleryId, textLeft, cardHeightPx - 130);

  fitFontSize(context, link, linkFont, textWidth, 32, 18);
  context.fillStyle = cardAccentColor;
  context.fillText(link, textLeft, cardHeightPx - 70);

  context.imageSmoothingEnabled = false;
  context.drawImage(qrImage, qrLeft, qrTop, qrSize, qrSize);

  fitFontSize(context, labels.scanHint, hintFont, qrSize + 40, 26, 16);
  context.fillStyle = cardMutedColor;
  context.textAlign = "center";
  context.fillText(labels.scanHint, qrLeft + qrSize / 2, qrTop + qrSize + 48);
  context.textAlign = "left";

  context.strokeStyle = frameColor;
  context.lineWidth = frameLineWidth;
  context.strokeRect(1, 1, cardWidthPx - 2, cardHeightPx - 2);

  return canvas;
}

/** The canvas as a PNG file's bytes. */
export function canvasToPngBlob(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) => {
    canvas.toBlob(
      (blob) => (blob ? resolve(blob) : reject(new Error("The card image could not be created"))),
      "image/png",
    );
  });
}
