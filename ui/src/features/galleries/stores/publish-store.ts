import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { cloudErrorText, ingestApi, type IngestGalleryRequest } from "@/lib/cloud";
import { readFile } from "@/lib/commands/read-file";
import { notPlainName } from "@/lib/plain-name";
import { settingsStore } from "@/stores/settings-store";
import { syncLogStore } from "@/stores/sync-log-store";
import type { Picture, SelectedGallery } from "@/types/gallery";
import { galleryFilePath } from "@/features/galleries/lib/gallery-paths";
import { galleryStore } from "@/features/galleries/stores/gallery-store";

/** The progress line of a publication, as a translation key and its values. */
export type PublishMessage =
  | {
      key: "galleries.detail.syncing" | "galleries.detail.pictures_up_to_date" | "galleries.detail.sync_complete";
    }
  | { key: "galleries.detail.uploading_picture"; current: number; total: number };

export interface PublishRun {
  message: PublishMessage;
  /** 0 to 100; shown only above 0. */
  percentage: number;
}

/** A publication that failed, with the reason, as the history words it. */
export interface PublishFailure {
  reason: string;
}

export interface PublishState {
  /** Publications under way, by the gallery's `id`; a gallery is syncing while it has an entry. */
  runs: Record<string, PublishRun>;
  /** The last publication of a gallery, by its `id`, when it failed: kept until dismissed or tried again. */
  failures: Record<string, PublishFailure>;
  /** Publishes the shown gallery and its unpublished thumbnails; never fails toward its caller. */
  publishGallery: () => Promise<void>;
  dismissFailure: (id: string) => void;
}

/** How long the last line of a run that reached its end stays up, so the user can read it. */
export const publishPauses = { upToDate: 800, complete: 1000 } as const;

/**
 * The cover picture named to the shop: the one the gallery shows as its cover, found by its
 * thumbnail path, since the listing numbers pictures otherwise than the import that recorded
 * `thumbnailPictureId`; then the one with that id; else the first; none without pictures.
 */
export function coverPicture(gallery: SelectedGallery): Picture | undefined {
  const { pictures, thumbnailUrl, thumbnailPictureId } = gallery;
  return (
    (thumbnailUrl ? pictures.find((picture) => picture.thumbnailPath === thumbnailUrl) : undefined) ??
    pictures.find((picture) => picture.id === thumbnailPictureId) ??
    pictures[0]
  );
}

/** The gallery's facts for the shop, keys in the order the shop reads them. */
export function ingestRequest(gallery: SelectedGallery): IngestGalleryRequest {
  const cover = coverPicture(gallery);
  return {
    galleryId: gallery.galleryId,
    name: gallery.name,
    date: gallery.galleryDate ?? null,
    isPublic: gallery.isPublic,
    ...(cover ? { thumbnail: cover.originalFileName } : {}),
    defaultPicturePrice: gallery.defaultPicturePrice ?? null,
  };
}

/** J of G as a whole percentage, halves upward (1 of 8 shows 13). */
export function progressPercentage(current: number, total: number): number {
  return Math.round((current / total) * 100);
}

function priceOf(picture: Picture): number {
  return typeof picture.price === "number" && Number.isFinite(picture.price) ? picture.price : 0;
}

/** A picture's thumbnail, read without following any link below the root folder. */
function readThumbnail(galleryId: string, picture: Picture): Promise<Uint8Array> {
  const root = settingsStore.getState().settings.localRootFolder ?? "";
  return readFile(galleryFilePath(galleryId, picture.thumbnailPath), { within: root });
}

const pause = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));

export const publishStore = createStore<PublishState>()((set, get) => {
  function show(id: string, message: PublishMessage, percentage?: number) {
    set((state) => ({
      runs: { ...state.runs, [id]: { message, percentage: percentage ?? state.runs[id]?.percentage ?? 0 } },
    }));
  }

  /** Ends the run; a failure stays in its place. */
  function finish(id: string, failure: PublishFailure | null) {
    set((state) => {
      const { [id]: _done, ...others } = state.runs;
      return { runs: others, failures: failure ? { ...state.failures, [id]: failure } : state.failures };
    });
  }

  /** Runs the publication; the failure that ended it, if any. */
  async function publish(gallery: SelectedGallery): Promise<PublishFailure | null> {
    const { add: log } = syncLogStore.getState();
    const { markGallerySynced, markPictureSynced } = galleryStore.getState();
    const { id, galleryId, name } = gallery;
    try {
      // Its thumbnails are read from the folder this id names: refuse it before anything is sent.
      const badId = notPlainName(galleryId);
      if (badId)
        throw new Error(`the gallery id ${JSON.stringify(galleryId)} of "${name}" is not a plain name: ${badId}`);
      const request = ingestRequest(gallery);
      log("Info", "gallery", `Synchronizing "${name}"...`, galleryId);
      // An answer without the cloud gallery's id fails here: no publication the pictures could join.
      const { id: cloudId } = await ingestApi.ingestGallery(request);
      log("Info", "gallery", `Gallery "${name}" published on Quorvane`, galleryId);

      // Marked before any picture goes, whatever becomes of the pictures.
      await markGallerySynced(id);

      const waiting = gallery.pictures.filter((picture) => !picture.syncedToCloud);
      if (waiting.length === 0) {
        show(id, { key: "galleries.detail.pictures_up_to_date" }, 100);
        await pause(publishPauses.upToDate);
      } else {
        const total = waiting.length;
        for (const [index, picture] of waiting.entries()) {
          const current = index + 1;
          const fileName = picture.originalFileName;
          show(id, { key: "galleries.detail.uploading_picture", current, total }, progressPercentage(current, total));
          try {
            const bytes = await readThumbnail(galleryId, picture);
            await ingestApi.uploadPicture(cloudId, picture.id, fileName, priceOf(picture), bytes);
          } catch (failure) {
            // Left unmarked, so the next publication sends it again.
            console.error(`Failed to upload picture ${picture.id}`, failure);
            log("Error", "picture", `Thumbnail ${fileName} failed: ${cloudErrorText(failure)}`, galleryId);
            continue;
          }
          await markPictureSynced(id, fileName);
          log("Info", "picture", `Thumbnail ${fileName} sent (${current}/${total})`, galleryId);
        }
      }

      log("Info", "gallery", `Synchronization of "${name}" complete`, galleryId);
      show(id, { key: "galleries.detail.sync_complete" });
      await pause(publishPauses.complete);
      return null;
    } catch (failure) {
      console.error("Sync failed:", failure);
      const reason = cloudErrorText(failure);
      log("Error", "gallery", `Synchronization failed: ${reason}`, galleryId);
      return { reason };
    }
  }

  return {
    runs: {},
    failures: {},

    async publishGallery() {
      // Read once: the run keeps to the gallery and pictures it started with.
      const gallery = galleryStore.getState().selectedGallery;
      if (!gallery || !settingsStore.getState().settings.localRootFolder) return;
      // One run per gallery for the whole page, so leaving and reopening its page cannot send it twice.
      if (get().runs[gallery.id]) return;
      // A new try takes the place of the last failure at once.
      const { [gallery.id]: _last, ...failures } = get().failures;
      set((state) => ({
        failures,
        runs: { ...state.runs, [gallery.id]: { message: { key: "galleries.detail.syncing" }, percentage: 0 } },
      }));
      let failure: PublishFailure | null = null;
      try {
        failure = await publish(gallery);
      } finally {
        finish(gallery.id, failure);
      }
    },

    dismissFailure(id) {
      if (!get().failures[id]) return;
      set((state) => {
        const { [id]: _gone, ...others } = state.failures;
        return { failures: others };
      });
    },
  };
});

/** How the last publication of this gallery failed, if it did and the failure was not dismissed. */
export function usePublishFailure(id: string | undefined): PublishFailure | undefined {
  return useStore(publishStore, (state) => (id === undefined ? undefined : state.failures[id]));
}

/** The publication under way for this gallery, if any. */
export function usePublishRun(id: string | undefined): PublishRun | undefined {
  return useStore(publishStore, (state) => (id === undefined ? undefined : state.runs[id]));
}
