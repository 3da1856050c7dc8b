import type { PageGallery } from "@/types/gallery";

export interface GalleryCardDialogProps {
  gallery: PageGallery;
  onClose: () => void;
}

/** The gallery's business card: preview, copy link, print, save as PNG. */
export function GalleryCardDialog(_props: GalleryCardDialogProps) {
  return null;
}
