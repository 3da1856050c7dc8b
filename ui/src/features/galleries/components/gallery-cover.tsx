import { Image as ImageIcon } from "lucide-react";
import { GalleryImage } from "@/components/local-image";
import { cn } from "@/lib/cn";
import { useSettingsStore } from "@/stores/settings-store";
import type { PageGallery } from "@/types/gallery";

export interface GalleryCoverProps {
  gallery: Pick<PageGallery, "galleryId" | "thumbnailUrl" | "name">;
  /** Turns the gallery's cover path into the file path or address to show. */
  pathOf: (galleryId: string, path: string) => string;
  zoom?: boolean;
}

/** A 16:9 cover area: the gallery's cover picture, or an image icon for a gallery without one. */
export function GalleryCover({ gallery, pathOf, zoom = false }: GalleryCoverProps) {
  // The file path is made from the root folder: following it draws the cover again when the
  // settings arrive or the folder changes.
  useSettingsStore((state) => state.settings.localRootFolder);
  const src = gallery.thumbnailUrl ? pathOf(gallery.galleryId, gallery.thumbnailUrl) : null;
  const alt = gallery.name;
  return (
    <div className="aspect-video overflow-hidden bg-muted">
      {src === null ? (
        <div className="flex h-full w-full items-center justify-center">
          <ImageIcon aria-hidden="true" className="h-10 w-10 text-fg-muted" />
        </div>
      ) : (
        <GalleryImage
          src={src}
          alt={alt}
          className={cn(
            "h-full w-full object-cover",
            zoom && "transition-transform duration-300 group-hover:scale-105",
          )}
        />
      )}
    </div>
  );
}
