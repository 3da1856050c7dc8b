import { invoke } from "@/lib/invoke";
import type { Gallery, UpdateGalleryRequest } from "@/types/gallery";

/** Replaces the gallery's editable facts and answers the record as written. */
export function updateGallery(id: string, request: UpdateGalleryRequest): Promise<Gallery> {
  return invoke<Gallery>("update_gallery", { id, request });
}
