import { defaultEndpoint } from "@/config/default-endpoint";

/** The local test front end that a cloud shop on the loopback host publishes its galleries on. */
const localFrontEnd = "http://localhost:4200";

/** The origin of the cloud shop's public site for a cloud address from the settings. */
export function publicBaseUrl(address: string | null | undefined): string {
  const trimmed = (address ?? "").trim();
  if (!trimmed) return defaultEndpoint;
  let url: URL;
  try {
    url = new URL(trimmed);
  } catch {
    return defaultEndpoint;
  }
  // "localhost:5000" parses with "localhost:" as its scheme; only web addresses have a public site.
  if (url.protocol !== "http:" && url.protocol !== "https:") return defaultEndpoint;
  const loopback = url.hostname === "localhost" || url.hostname === "127.0.0.1";
  if (loopback && url.port !== "4200") return localFrontEnd;
  return url.origin;
}

/** The public link of one gallery on that site. */
export function galleryPublicUrl(base: string, galleryId: string): string {
  return `${base.replace(/\/+$/, "")}/g/${encodeURIComponent(galleryId)}`;
}
