import { invoke } from "@/lib/invoke";
import type { GalleryWithPictures } from "@/types/gallery";

/** One gallery with the pictures of its originals folder; `id` may also be its galleryId. */
export function getGallery(id: string): Promise<GalleryWithPictures> {
  return invoke<GalleryWithPictures>("get_gallery", { id });
}
