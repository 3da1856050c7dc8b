import { invoke } from "@/lib/invoke";

/** Makes the picture the gallery's cover; `picturePath` is its gallery-relative thumbnailPath. */
export async function setGalleryThumbnail(galleryId: string, pictureId: string, picturePath: string): Promise<void> {
  await invoke<boolean>("set_gallery_thumbnail", { galleryId, pictureId, picturePath });
}
