import {
  AlertCircle,
  ArrowLeft,
  CheckCircle,
  Image as ImageIcon,
  QrCode,
  RefreshCw,
  Settings,
  Upload,
} from "lucide-react";
import { Fragment, useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { useNavigate, useParams, useSearchParams } from "react-router";
import { Alert } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { PageHeading } from "@/components/ui/page-heading";
import type { FailedImport } from "@/features/galleries/lib/failed-import";
import { localImagePath } from "@/features/galleries/lib/gallery-paths";
import { sourceOf } from "@/features/galleries/lib/gallery-route";
import { galleryStore, useGalleryStore } from "@/features/galleries/stores/gallery-store";
import { useSettingsStore } from "@/stores/settings-store";
import type { GallerySource, Picture, SelectedGallery } from "@/types/gallery";
import { askYesNo, chooseImages } from "@/features/galleries/lib/detail-dialogs";
import { EditGalleryDialog } from "./edit-gallery-dialog";
import { GalleryCardDialog } from "./gallery-card-dialog";
import { PictureGrid } from "./picture-grid";
import { PublishButton, PublishProgress } from "./publish-controls";

export function pageSource(src: string | null): GallerySource {
  return src === "server" ? "server" : "local";
}

/**
 * The store's selected gallery when it is the one the route names, else null: a gallery of an
 * earlier visit never shows under another route. The source counts too, so a local gallery is not
 * shown as the Kestrune gallery of the same identifier (or the other way round).
 */
export function shownGallery(
  selected: SelectedGallery | null,
  id: string,
  source: GallerySource,
): SelectedGallery | null {
  if (!selected || (selected.galleryId !== id && selected.id !== id)) return null;
  return sourceOf(selected) === source ? selected : null;
}

/** Status of a Kestrune gallery's publication, first match wins. */
export function serverStatusKey(gallery: SelectedGallery) {
  if (!gallery.shouldSync) return "galleries.server.not_published";
  if (typeof gallery.cloudSyncError === "string" && gallery.cloudSyncError !== "") return "galleries.server.sync_error";
  if (gallery.syncedToCloud) return "galleries.server.published";
  return "galleries.server.publishing";
}

/**
 * When the last picture goes (its tile had focus, which then fell to the body), focus moves to the
 * empty gallery's button for adding pictures.
 */
function useFocusWhenEmptied(count: number | null) {
  const had = useRef(false);
  useLayoutEffect(() => {
    if (count === null) return;
    if (count === 0 && had.current && document.activeElement === document.body) {
      document.querySelector<HTMLElement>("[data-no-pictures] button")?.focus();
    }
    had.current = count > 0;
  }, [count]);
}

export function GalleryDetailPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { id = "" } = useParams();
  const [query] = useSearchParams();
  const source = pageSource(query.get("src"));

  const selected = useGalleryStore((state) => state.selectedGallery);
  const loading = useGalleryStore((state) => state.loading);
  const error = useGalleryStore((state) => state.error);
  const gallery = shownGallery(selected, id, source);
  // The tiles' file paths are made from the root folder: following it draws them again when the
  // settings arrive (a local gallery may answer first) or the folder changes.
  useSettingsStore((state) => state.settings.localRootFolder);

  const [uploading, setUploading] = useState(false);
  // What the last failed import left out, while its failure is the one shown.
  const [importFailure, setImportFailure] = useState<{ error: string; failed: FailedImport } | null>(null);
  useEffect(() => {
    if (error === null) setImportFailure(null);
  }, [error]);
  const [editing, setEditing] = useState(false);
  const [showingCard, setShowingCard] = useState(false);
  useFocusWhenEmptied(gallery?.pictures.length ?? null);

  // Before paint, so that the first frame of a new route shows the loading state rather than
  // "not found" (the store raises its flag as the fetch starts).
  useLayoutEffect(() => {
    void galleryStore.getState().fetchGallery(id, source);
  }, [id, source]);

  const addPictures = useCallback(async () => {
    let paths: string[];
    try {
      paths = await chooseImages(t("galleries.detail.add_photos"));
    } catch (failure) {
      console.error("Error selecting files:", failure);
      setUploading(false);
      return;
    }
    if (paths.length === 0) return;
    setUploading(true);
    try {
      const outcome = await galleryStore.getState().uploadPictures(id, paths, source);
      if (!outcome.ok && outcome.failed !== null) setImportFailure({ error: outcome.error, failed: outcome.failed });
    } finally {
      setUploading(false);
    }
  }, [id, source, t]);

  const setCover = useCallback(
    (picture: Picture) => {
      void galleryStore.getState().setGalleryThumbnail(id, picture.id, picture.thumbnailPath, source);
    },
    [id, source],
  );

  const deletePicture = useCallback(
    async (picture: Picture) => {
      if (!(await askYesNo(t("galleries.detail.delete_confirm"), t("galleries.detail.delete_picture")))) return;
      await galleryStore.getState().deletePicture(id, picture.originalFileName, source);
    },
    [id, source, t],
  );
  const onDelete = useCallback((picture: Picture) => void deletePicture(picture), [deletePicture]);

  const galleryId = gallery?.galleryId ?? "";
  const imageSource = useCallback((picture: Picture) => localImagePath(galleryId, picture.thumbnailPath), [galleryId]);

  const alert = error !== null && (
    <Alert onDismiss={() => galleryStore.getState().clearError()} dismissLabel={t("common.cancel")} className="mb-6">
      {importFailure?.error === error ? (
        <>
          <strong className="font-semibold">
            {t("galleries.detail.import_stopped", { path: importFailure.failed.file })}
          </strong>{" "}
          <bdi>{importFailure.failed.reason}</bdi>{" "}
          {t("galleries.detail.import_left_out", {
            count: importFailure.failed.imported,
            total: importFailure.failed.imported + importFailure.failed.notImported.length,
          })}{" "}
          <bdi>{importFailure.failed.notImported.join(", ")}</bdi>
        </>
      ) : (
        <bdi>{error}</bdi>
      )}
    </Alert>
  );

  if (!gallery) {
    return (
      <section data-screen="gallery-detail">
        {alert}
        {loading ? (
          <div role="status" className="flex flex-col items-center justify-center gap-4 py-24 text-fg-muted">
            <RefreshCw aria-hidden="true" className="h-8 w-8 animate-spin text-accent" />
            <p>{t("galleries.detail.loading")}</p>
          </div>
        ) : (
          <div className="flex flex-col items-center justify-center gap-4 py-24 text-center">
            <AlertCircle aria-hidden="true" className="h-12 w-12 text-fg-muted" />
            <p className="text-lg font-medium text-fg">{t("galleries.detail.not_found")}</p>
            <button
              type="button"
              onClick={() => navigate("/galleries")}
              className="text-sm font-medium text-accent hover:underline"
            >
              {t("galleries.detail.back")}
            </button>
          </div>
        )}
      </section>
    );
  }

  const info: ReactNode[] = [
    <span key="id">
      ID: <bdi>{gallery.galleryId}</bdi>
    </span>,
    <span key="count">{t("galleries.detail.photos_count", { count: gallery.pictures.length })}</span>,
    gallery.isPublic ? (
      <span key="visibility" className="font-medium text-ok">
        {t("galleries.public")}
      </span>
    ) : (
      <span key="visibility">{t("galleries.private")}</span>
    ),
  ];
  if (gallery.syncedToCloud) {
    info.push(
      <span key="synced" className="inline-flex items-center gap-1 text-accent">
        <CheckCircle aria-hidden="true" className="h-3.5 w-3.5" />
        {t("galleries.synced")}
      </span>,
    );
  }

  const cloudSyncError = typeof gallery.cloudSyncError === "string" ? gallery.cloudSyncError : "";

  return (
    <section data-screen="gallery-detail">
      <header className="mb-6 flex flex-wrap items-start justify-between gap-4">
        <div className="flex min-w-0 flex-1 basis-64 items-start gap-3">
          <Button
            variant="secondary"
            className="shrink-0 rounded-full"
            label={t("common.back")}
            onClick={() => navigate("/galleries")}
          >
            <ArrowLeft aria-hidden="true" className="h-5 w-5" />
          </Button>
          <PageHeading title={gallery.name} subtitle={gallery.description}>
            <p data-info className="mt-2 flex flex-wrap items-center gap-x-2 gap-y-1 text-sm text-fg-muted">
              {info.map((item, index) => (
                <Fragment key={index}>
                  {index > 0 && <span aria-hidden="true" className="h-1 w-1 rounded-full bg-current opacity-60" />}
                  {item}
                </Fragment>
              ))}
            </p>
          </PageHeading>
        </div>

        <div className="ml-auto flex min-w-0 flex-wrap items-center justify-end gap-2">
          {source === "server" ? (
            <span data-status title={cloudSyncError} className="text-sm text-fg-muted">
              {t(serverStatusKey(gallery))}
            </span>
          ) : (
            <PublishButton gallery={gallery} />
          )}
          <Button variant="secondary" label={t("galleries.card.open")} onClick={() => setShowingCard(true)}>
            <QrCode aria-hidden="true" className="h-5 w-5" />
          </Button>
          <Button variant="secondary" label={t("galleries.detail.settings")} onClick={() => setEditing(true)}>
            <Settings aria-hidden="true" className="h-5 w-5" />
          </Button>
          <Button variant="primary" size="md" disabled={uploading} onClick={() => void addPictures()}>
            <Upload aria-hidden="true" className="h-4 w-4" />
            {uploading ? t("galleries.detail.uploading") : t("galleries.detail.add_photos")}
          </Button>
        </div>
      </header>

      {alert}
      <PublishProgress />

      {gallery.pictures.length === 0 ? (
        <div
          data-no-pictures
          className="flex flex-col items-center justify-center gap-3 rounded-xl border-2 border-dashed border-border px-6 py-16 text-center"
        >
          <ImageIcon aria-hidden="true" className="h-12 w-12 text-fg-muted" />
          <h2 className="text-lg font-semibold text-fg">{t("galleries.detail.no_photos_title")}</h2>
          <p className="max-w-md text-sm text-fg-muted">{t("galleries.detail.no_photos_desc")}</p>
          <Button variant="primary" size="md" className="mt-2" disabled={uploading} onClick={() => void addPictures()}>
            {t("galleries.detail.select_photos")}
          </Button>
        </div>
      ) : (
        <PictureGrid pictures={gallery.pictures} imageSource={imageSource} onSetCover={setCover} onDelete={onDelete} />
      )}

      {editing && <EditGalleryDialog gallery={gallery} onClose={() => setEditing(false)} />}
      {showingCard && <GalleryCardDialog gallery={{ ...gallery, source }} onClose={() => setShowingCard(false)} />}
    </section>
  );
}
