import { invoke } from "@/lib/invoke";

/** Removes the gallery folder with all its pictures. */
export async function deleteGallery(id: string): Promise<void> {
  await invoke<boolean>("delete_gallery", { id });
}
