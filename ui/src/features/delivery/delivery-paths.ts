import type { DeliveryRequest } from "@/lib/cloud";
import { notPlainName as notPlainPageName } from "@/lib/plain-name";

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
 * Why a name from the shop cannot name one folder or file inside its parent, or null when it
 * can: the page's plain-name rule, and no colon either, which names a drive or a stream elsewhere.
 */
export function notPlainName(value: string): string | null {
  return notPlainPageName(value) ?? (value.includes(":") ? "it holds a colon" : null);
}
