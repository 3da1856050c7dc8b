import { invoke } from "@/lib/invoke";
import type { Gallery } from "@/types/gallery";

/** Every gallery under the root folder, in the order the file system lists them. */
export function getGalleries(): Promise<Gallery[]> {
  return invoke<Gallery[]>("get_galleries");
}
