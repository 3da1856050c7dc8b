import { invoke } from "@/lib/invoke";

/** Removes one picture's original and thumbnail; `fileName` is its originalFileName. */
export async function deletePicture(galleryId: string, fileName: string): Promise<void> {
  await invoke<boolean>("delete_picture", { galleryId, fileName });
}
