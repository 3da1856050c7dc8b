import type { GallerySource, PageGallery } from "@/types/gallery";

/** A gallery without a source comes from the local library. */
export function sourceOf(gallery: Pick<PageGallery, "source">): GallerySource {
  return gallery.source ?? "local";
}

/** The detail route of a gallery: its galleryId, and "?src=server" for a Kestrune gallery. */
export function galleryRoute(gallery: Pick<PageGallery, "galleryId" | "source">): string {
  const path = `/galleries/${encodeURIComponent(gallery.galleryId)}`;
  return sourceOf(gallery) === "server" ? `${path}?src=server` : path;
}
