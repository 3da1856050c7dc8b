import type { GalleryCardInfo } from "./draw-card";

/** The file name proposed when saving a card: prefix, name slug and identifier, then ".png". */
export function cardFileName(info: Pick<GalleryCardInfo, "name" | "galleryId">, prefix: string): string {
  const slug = (info.name ?? "")
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 40);
  const id = info.galleryId.replace(/[^A-Za-z0-9_-]/g, "");
  return `${[prefix, slug, id].filter((part) => part !== "").join("-")}.png`;
}
