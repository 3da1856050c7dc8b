import QRCode from "qrcode";

/** The QR code of a text as a PNG data URL `width` pixels wide: level M, a quiet zone of 1 module. */
export function qrCodeDataUrl(text: string, width: number): Promise<string> {
  return QRCode.toDataURL(text, {
    errorCorrectionLevel: "M",
    margin: 1,
    width,
    color: { dark: "#000000", light: "#FFFFFF" },
    type: "image/png",
  });
}

/** A browser image of a data URL, once it has loaded. */
export function loadImage(source: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("QR code image could not be loaded"));
    image.src = source;
  });
}
