import { beforeEach, describe, expect, it, vi } from "vitest";
import { drawGalleryCard, type GalleryCardInfo } from "./draw-card";
import { loadImage, qrCodeDataUrl } from "./qr-code";

vi.mock("./qr-code", () => ({ qrCodeDataUrl: vi.fn(), loadImage: vi.fn() }));
const fakeQr = vi.mocked(qrCodeDataUrl);
const fakeLoad = vi.mocked(loadImage);
const qrImage = { qr: true } as unknown as HTMLImageElement;

type Op =
  | { op: "fillRect"; fill: string; rect: number[] }
  | { op: "text"; text: string; font: string; fill: string; align: string; baseline: string; x: number; y: number }
  | { op: "image"; smoothing: boolean; rect: number[] }
  | { op: "strokeRect"; stroke: string; lineWidth: number; rect: number[] };

/** A 2D context that records what is drawn with the state it is drawn in. Characters are half as
 * wide as the font size, so 58 px fits 14 characters in the 406 px column. */
function recordingContext() {
  const ops: Op[] = [];
  const context = {
    font: "10px sans-serif",
    fillStyle: "#000000",
    strokeStyle: "#000000",
    lineWidth: 1,
    textAlign: "start",
    textBaseline: "alphabetic",
    imageSmoothingEnabled: true,
    measureText(text: string) {
      const size = Number(/(\d+)px/.exec(this.font)?.[1]);
      return { width: Array.from(text).length * size * 0.5 };
    },
    fillRect(...rect: number[]) {
      ops.push({ op: "fillRect", fill: this.fillStyle, rect });
    },
    fillText(text: string, x: number, y: number) {
      const { font, fillStyle: fill, textAlign: align, textBaseline: baseline } = this;
      ops.push({ op: "text", text, font, fill, align, baseline, x, y });
    },
    drawImage(image: unknown, ...rect: number[]) {
      expect(image).toBe(qrImage);
      ops.push({ op: "image", smoothing: this.imageSmoothingEnabled, rect });
    },
    strokeRect(...rect: number[]) {
      ops.push({ op: "strokeRect", stroke: this.strokeStyle, lineWidth: this.lineWidth, rect });
    },
  };
  return { context, ops };
}

let recorded: ReturnType<typeof recordingContext>;
beforeEach(() => {
  recorded = recordingContext();
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(
    () => recorded.context as unknown as CanvasRenderingContext2D,
  );
  fakeQr.mockReset().mockResolvedValue("data:image/png;base64,QR");
  fakeLoad.mockReset().mockResolvedValue(qrImage);
});

const sans = '"Inter Variable", "Inter", "Segoe UI", "Roboto", "Helvetica Neue", "Arial", sans-serif';
const mono = '"JetBrains Mono", "Consolas", "Courier New", monospace';
const labels = { idLabel: "Gallery ID", scanHint: "Scan to open the gallery" };
const card: GalleryCardInfo = {
  name: "Mariage Dupont",
  galleryId: "a1B2c3D4e5F6",
  url: "https://shop.example.com/g/a1B2c3D4e5F6",
  photographer: "Studio Lumière",
};

const texts = () => recorded.ops.filter((op) => op.op === "text");
const textAt = (text: string) => texts().find((op) => op.text === text);

describe("drawGalleryCard", () => {
  it("draws the card's elements in order at their places", async () => {
    const canvas = await drawGalleryCard(card, labels);

    expect([canvas.width, canvas.height]).toEqual([1004, 650]);
    expect(fakeQr).toHaveBeenCalledWith("https://shop.example.com/g/a1B2c3D4e5F6", 800);
    expect(fakeLoad).toHaveBeenCalledWith("data:image/png;base64,QR");
    const text = (text: string, font: string, fill: string, x: number, y: number, align = "left") =>
      ({ op: "text", text, font, fill, align, baseline: "alphabetic", x, y }) as const;
    expect(recorded.ops).toEqual([
      { op: "fillRect", fill: "#FFFFFF", rect: [0, 0, 1004, 650] },
      { op: "fillRect", fill: "#46CA85", rect: [0, 0, 22, 650] },
      text("Quorvane", `700 34px ${sans}`, "#46CA85", 86, 110),
      // 14 characters at 58 px: exactly the column's 406 px, so one line.
      text("Mariage Dupont", `700 58px ${sans}`, "#111827", 86, 190),
      text("Studio Lumière", `500 34px ${sans}`, "#6B7280", 86, 190 + 66.7 + 4),
      text("GALLERY ID", `600 26px ${sans}`, "#6B7280", 86, 460),
      text("a1B2c3D4e5F6", `700 64px ${mono}`, "#111827", 86, 520),
      // 31 characters without the scheme: 32 px is too wide, 26 px fits.
      text("shop.example.com/g/a1B2c3D4e5F6", `600 26px ${sans}`, "#46CA85", 86, 580),
      { op: "image", smoothing: false, rect: [540, 70, 400, 400] },
      text("Scan to open the gallery", `500 26px ${sans}`, "#6B7280", 740, 518, "center"),
      { op: "strokeRect", stroke: "#E5E7EB", lineWidth: 2, rect: [1, 1, 1002, 648] },
    ]);
    expect(recorded.context.textAlign).toBe("left");
  });

  it("wraps a long name on three lines and puts the photographer under the last", async () => {
    await drawGalleryCard(
      { ...card, name: "Mariage de Camille et Antoine au domaine des Quatre Vents en Provence" },
      labels,
    );
    const names = texts().filter((op) => op.font.startsWith("700 58px"));
    expect(names.map((op) => op.text)).toEqual(["Mariage de", "Camille et", "Antoine au…"]);
    names.forEach((op, index) => expect(op.y).toBeCloseTo(190 + index * 66.7, 5));
    expect(textAt("Studio Lumière")?.y).toBeCloseTo(190 + 3 * 66.7 + 4, 5);
  });

  it.each([
    ["no photographer", undefined],
    ["an empty photographer", ""],
  ])("draws no photographer line for %s", async (_case, photographer) => {
    await drawGalleryCard({ ...card, photographer }, labels);
    expect(texts().map((op) => op.text)).toEqual([
      "Quorvane",
      "Mariage Dupont",
      "GALLERY ID",
      "a1B2c3D4e5F6",
      "shop.example.com/g/a1B2c3D4e5F6",
      "Scan to open the gallery",
    ]);
  });

  it("draws the identifier in the name's place when the name is empty", async () => {
    await drawGalleryCard({ ...card, name: "" }, labels);
    expect(
      texts()
        .filter((op) => op.text === "a1B2c3D4e5F6")
        .map((op) => op.font),
    ).toEqual([`700 58px ${sans}`, `700 64px ${mono}`]);
  });

  it("cuts a long photographer line and shrinks long texts down to their minimum sizes", async () => {
    await drawGalleryCard(
      {
        ...card,
        photographer: "Studio de photographie Lumière et Fils",
        galleryId: "x".repeat(20),
        url: `http://localhost:4200/g/${"y".repeat(60)}`,
      },
      { idLabel: "ID de la galerie", scanHint: "Scannez ce code avec votre téléphone pour ouvrir la galerie" },
    );
    expect(texts().find((op) => op.font.startsWith("500 34px"))?.text).toBe("Studio de photographie…");
    // 20 characters: 40 px is the first size at most 406 px wide.
    expect(textAt("x".repeat(20))?.font).toBe(`700 40px ${mono}`);
    // Still too wide at 18 px: drawn at 18 px, whole, running past the column.
    expect(textAt(`localhost:4200/g/${"y".repeat(60)}`)?.font).toBe(`600 18px ${sans}`);
    expect(textAt("ID DE LA GALERIE")).toBeDefined();
    expect(textAt("Scannez ce code avec votre téléphone pour ouvrir la galerie")?.font).toBe(`500 16px ${sans}`);
  });

  it("keeps an address whose scheme is not a leading lower-case http(s) as it is", async () => {
    await drawGalleryCard({ ...card, url: "HTTPS://shop.example.com/g/a" }, labels);
    expect(textAt("HTTPS://shop.example.com/g/a")).toBeDefined();
  });

  it("fails without a 2D context", async () => {
    vi.mocked(HTMLCanvasElement.prototype.getContext).mockReturnValue(null);
    await expect(drawGalleryCard(card, labels)).rejects.toThrow("Canvas is not available");
  });

  it("passes a QR code failure on without drawing", async () => {
    fakeQr.mockRejectedValue(new Error("The amount of data is too big to be stored in a QR Code"));
    await expect(drawGalleryCard(card, labels)).rejects.toThrow("The amount of data is too big");
    expect(recorded.ops).toEqual([]);
  });
});
