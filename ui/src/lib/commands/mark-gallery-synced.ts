import { invoke } from "@/lib/invoke";

/** Records that the gallery has been published to the cloud shop. */
export async function markGallerySynced(id: string): Promise<void> {
  await invoke<boolean>("mark_gallery_synced", { id });
}
