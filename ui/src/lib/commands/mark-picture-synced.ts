import { invoke } from "@/lib/invoke";

/** Records that one original of the gallery has been published to the cloud shop. */
export async function markPictureSynced(galleryId: string, fileName: string): Promise<void> {
  await invoke<boolean>("mark_picture_synced", { galleryId, fileName });
}
