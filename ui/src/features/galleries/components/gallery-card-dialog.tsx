import { AlertTriangle, Check, Copy, Download, Printer } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { Button } from "@/components/ui/button";
import { Dialog } from "@/components/ui/dialog";
import { StatusLine } from "@/components/ui/status-line";
import { saveDialog } from "@/lib/commands/save-dialog";
import { writeFile } from "@/lib/commands/write-file";
import { errorText } from "@/lib/error-text";
import { useSettingsStore } from "@/stores/settings-store";
import type { PageGallery } from "@/types/gallery";
import type { OwnerConfig } from "@/types/settings";
import {
  canvasToPngBlob,
  drawGalleryCard,
  type GalleryCardInfo,
  type GalleryCardLabels,
} from "@/features/galleries/card/draw-card";
import { cardFileName } from "@/features/galleries/card/file-name";
import { printCard } from "@/features/galleries/card/print-card";
import { galleryPublicUrl, publicBaseUrl } from "@/features/galleries/card/public-url";
import { IsolatedValue } from "./isolated-value";

export interface GalleryCardDialogProps {
  gallery: PageGallery;
  onClose: () => void;
}

const copiedForMs = 2000;

/** The company's name, else the owner's; none when both are blank. */
function photographerOf(owner: OwnerConfig | null | undefined): string | undefined {
  if (owner?.companyName?.trim()) return owner.companyName;
  if (owner?.name?.trim()) return owner.name;
  return undefined;
}

/** A Kestrune gallery is on Quorvane only once it is both meant to be and sent there. */
function isPublished(gallery: PageGallery): boolean {
  if (gallery.source === "server") return gallery.shouldSync === true && gallery.syncedToCloud === true;
  return gallery.syncedToCloud === true;
}

/** The gallery's business card: preview, copy link, print, save as PNG. */
export function GalleryCardDialog({ gallery, onClose }: GalleryCardDialogProps) {
  const { t } = useTranslation();
  const serverEndpoint = useSettingsStore((state) => state.settings.serverEndpoint);
  const owner = useSettingsStore((state) => state.settings.owner);

  const [preview, setPreview] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout>>(undefined);

  const { name, galleryId } = gallery;
  const info = useMemo<GalleryCardInfo>(
    () => ({
      name,
      galleryId,
      url: galleryPublicUrl(publicBaseUrl(serverEndpoint), galleryId),
      photographer: photographerOf(owner),
    }),
    [name, galleryId, serverEndpoint, owner],
  );
  // `t` changes with the language, so the card is drawn again with the other captions.
  const labels = useMemo<GalleryCardLabels>(
    () => ({ idLabel: t("galleries.card.id_label"), scanHint: t("galleries.card.scan_hint") }),
    [t],
  );

  useEffect(() => {
    // A drawing overtaken by a newer one, or by the dialog closing, is dropped.
    let current = true;
    drawGalleryCard(info, labels)
      .then((canvas) => canvas.toDataURL("image/png"))
      .then(
        (url) => current && setPreview(url),
        (failure: unknown) => current && setError(errorText(failure)),
      );
    return () => {
      current = false;
    };
  }, [info, labels]);

  useEffect(() => () => clearTimeout(copiedTimer.current), []);

  async function copyLink() {
    try {
      await navigator.clipboard.writeText(info.url);
      setCopied(true);
      clearTimeout(copiedTimer.current);
      copiedTimer.current = setTimeout(() => setCopied(false), copiedForMs);
    } catch {
      setError(t("galleries.card.copy_failed"));
    }
  }

  async function save() {
    setError(null);
    try {
      const path = await saveDialog({
        title: t("galleries.card.save_title"),
        defaultPath: cardFileName(info, t("galleries.card.file_prefix")),
        filters: [{ name: "PNG", extensions: ["png"] }],
      });
      if (!path) return;
      // A fresh drawing: the preview may still be on its way or from other captions.
      const blob = await canvasToPngBlob(await drawGalleryCard(info, labels));
      await writeFile(path, await blob.arrayBuffer());
      setSavedPath(path);
    } catch (failure) {
      setError(`${t("galleries.card.save_failed")} ${errorText(failure)}`);
    }
  }

  return (
    <Dialog
      title={t("galleries.card.title")}
      titleId="gallery-card-title"
      onClose={onClose}
      closeLabel={t("common.cancel")}
      dismissible
    >
      <div className="space-y-4">
        {!isPublished(gallery) && (
          <div
            data-testid="card-not-published"
            className="flex items-start gap-2 rounded-lg border border-warn/40 bg-warn/10 px-4 py-3 text-sm text-warn"
          >
            <AlertTriangle aria-hidden="true" className="mt-0.5 h-4 w-4 shrink-0" />
            <p>{t("galleries.card.not_published")}</p>
          </div>
        )}

        <div className="flex min-h-[220px] items-center justify-center rounded-lg bg-muted p-4">
          {preview ? (
            <img src={preview} alt={t("galleries.card.title")} className="w-full max-w-lg shadow-lg" />
          ) : (
            <p className="text-sm text-fg-muted">{t("common.loading")}</p>
          )}
        </div>

        <dl className="grid grid-cols-[auto_minmax(0,1fr)] gap-x-4 gap-y-2 text-sm">
          <dt className="text-fg-muted">{t("galleries.card.name")}</dt>
          <dd dir="auto" className="break-words font-medium">
            {gallery.name}
          </dd>
          <dt className="text-fg-muted">{t("galleries.card.id_label")}</dt>
          <dd dir="auto" className="break-all font-mono">
            {gallery.galleryId}
          </dd>
          <dt className="text-fg-muted">{t("galleries.card.url")}</dt>
          <dd className="break-all text-accent">{info.url}</dd>
        </dl>

        {error && (
          <StatusLine ok={false}>
            <bdi>{error}</bdi>
          </StatusLine>
        )}
        {savedPath && (
          <StatusLine ok>
            <IsolatedValue line={(slot) => t("galleries.card.saved", { path: slot })} value={savedPath} />
          </StatusLine>
        )}

        <div className="flex flex-wrap justify-end gap-2">
          <Button variant="secondary" size="md" onClick={copyLink}>
            {copied ? (
              <>
                <Check aria-hidden="true" className="h-4 w-4 text-ok" />
                {t("galleries.card.copied")}
              </>
            ) : (
              <>
                <Copy aria-hidden="true" className="h-4 w-4" />
                {t("galleries.card.copy_link")}
              </>
            )}
          </Button>
          <Button
            variant="secondary"
            size="md"
            disabled={!preview}
            onClick={() => preview && printCard(preview, gallery.name)}
          >
            <Printer aria-hidden="true" className="h-4 w-4" />
            {t("galleries.card.print")}
          </Button>
          <Button variant="primary" size="md" disabled={!preview} onClick={save}>
            <Download aria-hidden="true" className="h-4 w-4" />
            {t("galleries.card.save")}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
