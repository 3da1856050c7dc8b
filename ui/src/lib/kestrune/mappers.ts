import type { GalleryRequest, PageGallery, Picture, SelectedGallery } from "@/types/gallery";
import { getServerUrl } from "./address-store";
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
  if (thumbnailUrl) page.thumbnailUrl = getServerUrl() + thumbnailUrl;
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
