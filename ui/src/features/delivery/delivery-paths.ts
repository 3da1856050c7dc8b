import type { DeliveryRequest } from "@/lib/cloud";

/** Joins with the root folder's own separator: a backslash when it holds one, else "/". */
function joinUnder(root: string, ...names: string[]): string {
  const separator = root.includes("\\") ? "\\" : "/";
  return [root, ...names].join(separator);
}

/** The gallery's folder under the root folder; nothing is trimmed or normalised. */
export function galleryFolderPath(root: string, request: DeliveryRequest): string {
  return joinUnder(root, request.galleryId);
}

/** Where the wanted original lives: root, gallery, "originals", file name. */
export function originalFilePath(root: string, request: DeliveryRequest): string {
  return joinUnder(root, request.galleryId, "originals", request.pictureFilename);
}

/**
 * Why a value from the shop cannot name one folder or file inside its parent, or null when it
 * can. The shop's answer decides these names, so they must never climb out of the root folder.
 */
export function notPlainName(value: string): string | null {
  if (value === "" || value === "." || value === "..") return "it is empty or a dot name";
  if (/[/\\:\0]/.test(value)) return "it holds a slash, a backslash, a colon or a NUL";
  return null;
}
