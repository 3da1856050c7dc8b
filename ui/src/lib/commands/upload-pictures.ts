import { invoke } from "@/lib/invoke";
import type { Picture } from "@/types/gallery";

/** Imports the files into the gallery, with their thumbnails; answers the imported pictures. */
export function uploadPictures(galleryId: string, filePaths: string[]): Promise<Picture[]> {
  return invoke<Picture[]>("upload_pictures", { galleryId, filePaths });
}
