import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { createGallery as createGalleryCommand } from "@/lib/commands/create-gallery";
import { deleteGallery as deleteGalleryCommand } from "@/lib/commands/delete-gallery";
import { deletePicture as deletePictureCommand } from "@/lib/commands/delete-picture";
import { getGalleries } from "@/lib/commands/get-galleries";
import { getGallery } from "@/lib/commands/get-gallery";
import { markGallerySynced as markGallerySyncedCommand } from "@/lib/commands/mark-gallery-synced";
import { markPictureSynced as markPictureSyncedCommand } from "@/lib/commands/mark-picture-synced";
import { setGalleryThumbnail as setGalleryThumbnailCommand } from "@/lib/commands/set-gallery-thumbnail";
import { updateGallery as updateGalleryCommand } from "@/lib/commands/update-gallery";
import { uploadPictures as uploadPicturesCommand } from "@/lib/commands/upload-pictures";
import { errorText } from "@/lib/error-text";
import { hasServerUrl, serverApi } from "@/lib/kestrune";
import type { Outcome } from "@/stores/outcome";
import { settingsStore, whenSettingsLoaded } from "@/stores/settings-store";
import type {
  CreateGalleryRequest,
  Gallery,
  GallerySource,
  PageGallery,
  SelectedGallery,
  UpdateGalleryRequest,
} from "@/types/gallery";
import { failedImport, type FailedImport } from "@/features/galleries/lib/failed-import";
import { sourceOf } from "@/features/galleries/lib/gallery-route";

/** A failed import tells the chosen file that stopped it and what it left out, or null when that cannot be told. */
export type UploadOutcome = { ok: true } | { ok: false; error: string; failed: FailedImport | null };

export interface GalleryState {
  /** Local and Kestrune galleries, newest first after each fetch. */
  galleries: PageGallery[];
  /** The gallery the detail page shows. */
  selectedGallery: SelectedGallery | null;
  /** One flag for every action but the two marks; the last of overlapping actions clears it. */
  loading: boolean;
  /** Text of the last failed action. */
  error: string | null;
  /** Text of the last failed listing of the Kestrune's galleries. */
  serverError: string | null;
  /** Which Kestrune galleries the last listing left out because they could not be read, or null. */
  serverRefused: string | null;

  fetchGalleries: () => Promise<void>;
  fetchGallery: (id: string, source?: GallerySource) => Promise<Outcome>;
  /** Answers the new gallery, or null when the creation failed. */
  createGallery: (request: CreateGalleryRequest, source?: GallerySource) => Promise<PageGallery | null>;
  /** The changes that read the gallery again answer the change's failure, else the reading's outcome. */
  updateGallery: (id: string, request: UpdateGalleryRequest, source?: GallerySource) => Promise<Outcome>;
  deleteGallery: (id: string, source?: GallerySource) => Promise<Outcome>;
  uploadPictures: (galleryId: string, filePaths: string[], source?: GallerySource) => Promise<UploadOutcome>;
  /** `fileName` is the picture's originalFileName. */
  deletePicture: (galleryId: string, fileName: string, source?: GallerySource) => Promise<Outcome>;
  /** `picturePath` is the picture's thumbnailPath; the Kestrune needs only the picture's id. */
  setGalleryThumbnail: (
    galleryId: string,
    pictureId: string,
    picturePath: string,
    source?: GallerySource,
  ) => Promise<Outcome>;
  /** Local galleries only; a failure is logged and changes nothing. */
  markGallerySynced: (id: string) => Promise<void>;
  /** Local galleries only; a failure is logged and changes nothing. */
  markPictureSynced: (galleryId: string, fileName: string) => Promise<void>;
  /** Forgets the last failure once the user has dismissed it. */
  clearError: () => void;
}

function isEntry(gallery: PageGallery, id: string, source: GallerySource): boolean {
  return gallery.id === id && sourceOf(gallery) === source;
}

export function asLocalGallery(gallery: Gallery): PageGallery {
  return { ...gallery, source: "local" };
}

/**
 * Newest `createdAt` first. A date that does not parse sorts after every dated gallery (and equal
 * to the other undated ones): treating it as equal to everything would make the order depend on
 * the sort's inner steps, and could leave two dated galleries the wrong way round.
 */
export function newestFirst(a: Pick<Gallery, "createdAt">, b: Pick<Gallery, "createdAt">): number {
  const timeA = Date.parse(a.createdAt);
  const timeB = Date.parse(b.createdAt);
  const datedA = !Number.isNaN(timeA);
  const datedB = !Number.isNaN(timeB);
  if (datedA && datedB) return timeB - timeA;
  if (datedA === datedB) return 0;
  return datedA ? -1 : 1;
}

/**
 * Kestrune calls carry the access key, so an action on the server waits for the loaded settings.
 * Once they are there it does not wait at all, and the action goes on in its caller's turn.
 */
function waitsForSettings(source: GallerySource): boolean {
  return source === "server" && !settingsStore.getState().loaded;
}

/** The page's one store of galleries and its only way to the gallery commands and Kestrune calls. */
export const galleryStore = createStore<GalleryState>()((set, get) => {
  const begin = () => set({ loading: true, error: null });
  const fail = (failure: unknown): Outcome => {
    const error = errorText(failure);
    set({ error, loading: false });
    return { ok: false, error };
  };

  /** One change to a gallery's pictures, then the gallery read again; a failed change skips the reload. */
  async function changeThenReload(
    galleryId: string,
    source: GallerySource,
    change: () => Promise<unknown>,
  ): Promise<Outcome> {
    begin();
    if (waitsForSettings(source)) await whenSettingsLoaded();
    try {
      await change();
    } catch (failure) {
      return fail(failure);
    }
    const reloaded = await get().fetchGallery(galleryId, source);
    set({ loading: false });
    return reloaded;
  }

  return {
    galleries: [],
    selectedGallery: null,
    loading: false,
    error: null,
    serverError: null,
    serverRefused: null,

    async fetchGalleries() {
      set({ loading: true, error: null, serverError: null, serverRefused: null });
      // Both sources depend on the settings: the Kestrune on the access key, the local one on the root folder.
      if (!settingsStore.getState().loaded) await whenSettingsLoaded();
      // Without a root folder there is no local library, and its listing could only fail.
      const hasRoot = Boolean(settingsStore.getState().settings.localRootFolder);
      let serverRefused: string | null = null;
      const [local, server] = await Promise.allSettled([
        hasRoot ? getGalleries().then((list) => list.map(asLocalGallery)) : Promise.resolve([]),
        hasServerUrl() ? serverApi.listGalleries((text) => (serverRefused = text)) : Promise.resolve([]),
      ]);
      const galleries = [
        ...(local.status === "fulfilled" ? local.value : []),
        ...(server.status === "fulfilled" ? server.value : []),
      ].sort(newestFirst);
      set({
        galleries,
        error: local.status === "rejected" ? errorText(local.reason) : null,
        serverError: server.status === "rejected" ? errorText(server.reason) : null,
        serverRefused,
        loading: false,
      });
    },

    async fetchGallery(id, source = "local") {
      begin();
      if (waitsForSettings(source)) await whenSettingsLoaded();
      try {
        // Pictures that could not be read are left out, and the failure line says which.
        let refused: string | null = null;
        const gallery: SelectedGallery =
          source === "server"
            ? await serverApi.getGallery(id, (text) => (refused = text))
            : { ...(await getGallery(id)), source: "local" };
        set({ selectedGallery: gallery, loading: false, ...(refused === null ? {} : { error: refused }) });
        return { ok: true };
      } catch (failure) {
        return fail(failure);
      }
    },

    async createGallery(request, source = "local") {
      begin();
      if (waitsForSettings(source)) await whenSettingsLoaded();
      try {
        const gallery =
          source === "server"
            ? await serverApi.createGallery(request)
            : asLocalGallery(await createGalleryCommand(request));
        set((state) => ({ galleries: [gallery, ...state.galleries], loading: false }));
        return gallery;
      } catch (failure) {
        fail(failure);
        return null;
      }
    },

    async updateGallery(id, request, source = "local") {
      begin();
      if (waitsForSettings(source)) await whenSettingsLoaded();
      try {
        const gallery =
          source === "server"
            ? await serverApi.updateGallery(id, request)
            : asLocalGallery(await updateGalleryCommand(id, request));
        set((state) => ({
          galleries: state.galleries.map((entry) => (isEntry(entry, id, source) ? gallery : entry)),
        }));
      } catch (failure) {
        return fail(failure);
      }
      const reloaded = await get().fetchGallery(id, source);
      set({ loading: false });
      return reloaded;
    },

    async deleteGallery(id, source = "local") {
      begin();
      if (waitsForSettings(source)) await whenSettingsLoaded();
      try {
        if (source === "server") await serverApi.deleteGallery(id);
        else await deleteGalleryCommand(id);
        set((state) => ({
          galleries: state.galleries.filter((entry) => !isEntry(entry, id, source)),
          selectedGallery: state.selectedGallery?.id === id ? null : state.selectedGallery,
          loading: false,
        }));
        return { ok: true };
      } catch (failure) {
        return fail(failure);
      }
    },

    async uploadPictures(galleryId, filePaths, source = "local") {
      begin();
      if (waitsForSettings(source)) await whenSettingsLoaded();
      let failure: string | null = null;
      try {
        await (source === "server"
          ? serverApi.uploadPictures(galleryId, filePaths)
          : uploadPicturesCommand(galleryId, filePaths));
      } catch (caught) {
        failure = errorText(caught);
      }
      // A failed import keeps the files before the one that stopped it: the gallery is read again
      // either way, and the import's failure is the one shown.
      const reloaded = await get().fetchGallery(galleryId, source);
      if (failure === null) {
        set({ loading: false });
        return reloaded.ok ? reloaded : { ...reloaded, failed: null };
      }
      set({ error: failure, loading: false });
      return { ok: false, error: failure, failed: failedImport(filePaths, failure, source === "local") };
    },

    deletePicture(galleryId, fileName, source = "local") {
      return changeThenReload(galleryId, source, async () => {
        if (source !== "server") return deletePictureCommand(galleryId, fileName);
        // The Kestrune deletes by picture id, found from the file name in the shown gallery.
        const picture = get().selectedGallery?.pictures.find((entry) => entry.originalFileName === fileName);
        if (!picture) throw new Error(`Picture ${fileName} not found`);
        return serverApi.deletePicture(galleryId, picture.id);
      });
    },

    setGalleryThumbnail(galleryId, pictureId, picturePath, source = "local") {
      return changeThenReload(galleryId, source, () =>
        source === "server"
          ? serverApi.setThumbnail(galleryId, pictureId)
          : setGalleryThumbnailCommand(galleryId, pictureId, picturePath),
      );
    },

    async markGallerySynced(id) {
      try {
        await markGallerySyncedCommand(id);
      } catch (failure) {
        console.error("Failed to mark gallery synced", failure);
        return;
      }
      set((state) => ({
        galleries: state.galleries.map((entry) =>
          isEntry(entry, id, "local") ? { ...entry, syncedToCloud: true } : entry,
        ),
        selectedGallery:
          state.selectedGallery?.id === id ? { ...state.selectedGallery, syncedToCloud: true } : state.selectedGallery,
      }));
    },

    async markPictureSynced(galleryId, fileName) {
      try {
        await markPictureSyncedCommand(galleryId, fileName);
      } catch (failure) {
        console.error("Failed to mark picture synced", failure);
        return;
      }
      set((state) => {
        const shown = state.selectedGallery;
        if (!shown || (shown.id !== galleryId && shown.galleryId !== galleryId)) return {};
        return {
          selectedGallery: {
            ...shown,
            pictures: shown.pictures.map((picture) =>
              picture.originalFileName === fileName ? { ...picture, syncedToCloud: true } : picture,
            ),
          },
        };
      });
    },

    clearError() {
      set({ error: null });
    },
  };
});

export function useGalleryStore<T>(selector: (state: GalleryState) => T): T {
  return useStore(galleryStore, selector);
}
