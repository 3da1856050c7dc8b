import { Image as ImageIcon } from "lucide-react";
import { LocalImage } from "@/components/local-image";
import { cn } from "@/lib/cn";

/** A 16:9 cover area: the picture at `src`, or an image icon for a gallery without a cover. */
export function GalleryCover({ src, alt, zoom = false }: { src: string | null; alt: string; zoom?: boolean }) {
  return (
    <div className="aspect-video overflow-hidden bg-muted">
      {src === null ? (
        <div className="flex h-full w-full items-center justify-center">
          <ImageIcon aria-hidden="true" className="h-10 w-10 text-fg-muted" />
        </div>
      ) : (
        <LocalImage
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
