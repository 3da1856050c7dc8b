import { Image as ImageIcon } from "lucide-react";
import { useEffect, useState } from "react";
import { cn } from "@/lib/cn";
import { readFile } from "@/lib/commands/read-file";
import { useSettingsStore } from "@/stores/settings-store";

export interface LocalImageProps {
  /** A local file path, an http(s) address, or empty. */
  src: string;
  alt: string;
  className?: string;
  /** A folder below which no symbolic link is followed on the way to `src` (see `readFile`). */
  within?: string;
}

export function imageType(path: string): string {
  const dot = path.lastIndexOf(".");
  const extension = dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
  switch (extension) {
    case "png":
      return "image/png";
    case "gif":
      return "image/gif";
    case "webp":
      return "image/webp";
    default:
      return "image/jpeg";
  }
}

function isWebAddress(src: string): boolean {
  return src.startsWith("http://") || src.startsWith("https://");
}

// A removed image element keeps its decoded picture until the element itself is collected, which
// can be long after; without a source it lets the web view drop the picture at once.
function releasePicture(img: HTMLImageElement | null) {
  return () => img?.removeAttribute("src");
}

/** Shows a picture file of the local disk (through the file-system plug-in) or a web address. */
export function LocalImage({ src, alt, className, within }: LocalImageProps) {
  const [shown, setShown] = useState("");
  const [loading, setLoading] = useState(true);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    setShown("");
    if (!src) {
      setLoading(false);
      setFailed(true);
      return;
    }
    setLoading(true);
    setFailed(false);
    if (isWebAddress(src)) {
      setShown(src);
      setLoading(false);
      return;
    }

    // Each run of this effect is one attempt; it stops being current when
    // `src` changes or the image goes away, and must then release its URL.
    let current = true;
    let objectUrl: string | null = null;
    readFile(src, { within })
      .then((bytes) => {
        const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: imageType(src) }));
        if (!current) {
          URL.revokeObjectURL(url);
          return;
        }
        objectUrl = url;
        setShown(url);
        setLoading(false);
      })
      .catch((error: unknown) => {
        console.error("Failed to load image:", src, error);
        if (current) {
          setFailed(true);
          setLoading(false);
        }
      });
    return () => {
      current = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [src, within]);

  if (loading) {
    return <div aria-busy="true" className={cn("animate-pulse bg-border", className)} />;
  }
  if (failed || !shown) {
    return (
      <div role="img" aria-label={alt} className={cn("flex items-center justify-center bg-muted", className)}>
        <ImageIcon aria-hidden="true" className="h-8 w-8 text-fg-muted" />
      </div>
    );
  }
  // Not draggable: a photo dragged out of the window would leave as a web image.
  return (
    <img
      ref={releasePicture}
      src={shown}
      alt={alt}
      draggable={false}
      className={className}
      onError={() => setFailed(true)}
    />
  );
}

/**
 * A picture file of a gallery under the root folder: read like any `LocalImage`, except that no
 * link below the root folder is followed, so a link planted in a gallery shows nothing from elsewhere.
 */
export function GalleryImage(props: Omit<LocalImageProps, "within">) {
  const root = useSettingsStore((state) => state.settings.localRootFolder) ?? "";
  return <LocalImage {...props} within={root} />;
}
