import type { GalleryRequest, PageGallery, Picture, SelectedGallery } from "@/types/gallery";
import { getServerUrl } from "./address";
import type { ServerGallery, ServerGalleryRequest } from "./types";

/** The last segment of a path with "/" or "\" separators. */
export function lastPathSegment(path: string): string {
  return path.split(/[/\\]/).pop() ?? "";
}

/** The address from which the web view fetches a picture's thumbnail itself. */
export function serverThumbnailUrl(galleryId: string, thumbnailPath: string): string {
  const file = lastPathSegment(thumbnailPath ?? "");
  return `${getServerUrl()}/api/Gallery/${encodeURIComponent(galleryId)}/thumbnails/${encodeURIComponent(file)}`;
}

/**
 * The cover's address: the server's path under the base address. The web view fetches it itself,
 * so a path that would lead it to another host (a user part such as "@host:port/x") gives none.
 */
function coverUrl(base: string, path: string): string | undefined {
  const url = base + (path.startsWith("/") ? path : `/${path}`);
  try {
    const origin = new URL(base).origin;
    return origin !== "null" && new URL(url).origin === origin ? url : undefined;
  } catch {
    return undefined;
  }
}

/** A server gallery as the page holds it; the server's own keys travel along. */
export function fromServerGallery(gallery: ServerGallery): PageGallery {
  // The list answer carries no pictures and the detail form maps its own.
  const { thumbnailUrl, pictures: _pictures, ...rest } = gallery;
  const page: PageGallery = {
    ...rest,
    id: gallery.galleryId,
    source: "server",
    shouldSync: gallery.publishToCloud === true,
  };
  const cover = thumbnailUrl ? coverUrl(getServerUrl(), thumbnailUrl) : undefined;
  if (cover !== undefined) page.thumbnailUrl = cover;
  return page;
}

export function fromServerGalleryWithPictures(gallery: ServerGallery): SelectedGallery {
  const pictures = (gallery.pictures ?? []).map((picture) => ({
    ...picture,
    thumbnailPath: serverThumbnailUrl(gallery.galleryId, picture.thumbnailPath),
  }));
  // A picture id stays as the server gave it (text or number); it only fills paths.
  return { ...fromServerGallery(gallery), pictures: pictures as unknown as Picture[] };
}

/** Absent texts and an empty password are left out; a price that is not a number travels as null. */
export function toServerGalleryRequest(request: GalleryRequest): ServerGalleryRequest {
  const { name, description, galleryDate, isPublic, password, shouldSync, defaultPicturePrice } = request;
  return {
    name,
    ...(description != null && { description }),
    ...(galleryDate != null && { galleryDate }),
    isPublic,
    ...(password ? { password } : {}),
    defaultPicturePrice: Number.isFinite(defaultPicturePrice) ? defaultPicturePrice : null,
    publishToCloud: shouldSync,
  };
}
