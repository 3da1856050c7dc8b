import { invoke } from "@/lib/invoke";
import type { CreateGalleryRequest, Gallery } from "@/types/gallery";

/** Makes a new gallery folder and answers its record. */
export function createGallery(request: CreateGalleryRequest): Promise<Gallery> {
  return invoke<Gallery>("create_gallery", { request });
}
