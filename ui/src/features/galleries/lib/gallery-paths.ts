import { notInsidePath, notPlainName } from "@/lib/plain-name";
import { settingsStore } from "@/stores/settings-store";

function isWebAddress(path: string): boolean {
  return path.startsWith("http://") || path.startsWith("https://");
}

function rootFolder(): string {
  return settingsStore.getState().settings.localRootFolder ?? "";
}

/**
 * Why a gallery id and a gallery-relative path, both read from stored data, would not name a file
 * inside that gallery's folder, or null. A metadata.json can say anything, so neither may climb.
 */
function leavesGallery(galleryId: string, path: string, relative: string): string | null {
  const id = notPlainName(galleryId);
  if (id) return `the gallery id ${JSON.stringify(galleryId)} is not a plain name: ${id}`;
  const parts = notInsidePath(relative);
  return parts && `the path ${JSON.stringify(path)} would leave gallery ${galleryId}: ${parts}`;
}

/**
 * The file path of a gallery-relative picture path, with the root folder's own separator
 * throughout (C:\Photos, abc, thumbnails/x.jpg give C:\Photos\abc\thumbnails\x.jpg). Web
 * addresses pass unchanged; no path or no root folder gives "". Throws why when the gallery id or
 * the path would lead out of the gallery's folder.
 */
export function galleryFilePath(galleryId: string, path: string | null | undefined): string {
  if (path && isWebAddress(path)) return path;
  const root = rootFolder();
  if (!path || !root) return "";
  const separator = root.includes("\\") ? "\\" : "/";
  const relative = path.replace(/^[/\\]+/, "");
  const refused = leavesGallery(galleryId, path, relative);
  if (refused) throw new Error(refused);
  return [root, galleryId, relative.replace(/[/\\]/g, separator)].join(separator);
}

/** `galleryFilePath` for a picture to show: one that would leave its gallery gives "" (the placeholder). */
export function localImagePath(galleryId: string, path: string | null | undefined): string {
  try {
    return galleryFilePath(galleryId, path);
  } catch {
    return "";
  }
}

/**
 * The gallery list's cover path: root, galleryId and path joined by "/", the path's separators
 * left as they are (C:\Photos, abc, thumbnails/x.jpg give C:\Photos/abc/thumbnails/x.jpg). A
 * gallery id or path that would leave the gallery's folder gives "".
 */
export function coverImagePath(galleryId: string, path: string | null | undefined): string {
  if (path && isWebAddress(path)) return path;
  const root = rootFolder();
  if (!path || !root) return "";
  const relative = path.replace(/^[/\\]/, "");
  if (leavesGallery(galleryId, path, relative)) return "";
  return `${root}/${galleryId}/${relative}`;
}
