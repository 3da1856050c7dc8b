import { Image as ImageIcon, Plus, Search } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { Alert } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/field";
import { PageHeading } from "@/components/ui/page-heading";
import { Spinner } from "@/components/ui/spinner";
import type { PageGallery } from "@/types/gallery";
import { galleryStore, useGalleryStore } from "@/features/galleries/stores/gallery-store";
import { useSettingsStore } from "@/stores/settings-store";
import { CreateGalleryDialog } from "./create-gallery-dialog";
import { GalleryGrid } from "./gallery-grid";
import { IsolatedValue } from "./isolated-value";

/** The galleries whose name holds the search text, both in lower case; the order is kept. */
export function searchGalleries(galleries: PageGallery[], text: string): PageGallery[] {
  if (text === "") return galleries;
  const wanted = text.toLowerCase();
  return galleries.filter((gallery) => gallery.name.toLowerCase().includes(wanted));
}

export function GalleriesPage() {
  const { t } = useTranslation();
  const galleries = useGalleryStore((state) => state.galleries);
  const loading = useGalleryStore((state) => state.loading);
  const error = useGalleryStore((state) => state.error);
  const serverError = useGalleryStore((state) => state.serverError);
  const serverRefused = useGalleryStore((state) => state.serverRefused);
  // The dialog picks its first storage from the root folder, so it waits for the settings.
  const settingsLoaded = useSettingsStore((state) => state.loaded);
  const [search, setSearch] = useState("");
  const [creating, setCreating] = useState(false);
  const shown = useMemo(() => searchGalleries(galleries, search), [galleries, search]);

  useEffect(() => {
    void galleryStore.getState().fetchGalleries();
  }, []);

  const openCreate = () => setCreating(true);

  return (
    <section data-screen="galleries">
      <div className="space-y-6">
        {serverError && (
          <div
            role="status"
            className="rounded-lg border border-warn/40 bg-warn/10 px-4 py-3 text-sm text-warn"
            data-testid="server-banner"
          >
            <IsolatedValue line={(slot) => t("galleries.server.unavailable", { error: slot })} value={serverError} />
          </div>
        )}
        {serverRefused && (
          <div
            role="status"
            className="rounded-lg border border-warn/40 bg-warn/10 px-4 py-3 text-sm text-warn"
            data-testid="server-refused"
          >
            <bdi>{serverRefused}</bdi>
          </div>
        )}
        {/* The dialog shows a failed creation itself while it is open. */}
        {error && !creating && (
          <Alert onDismiss={() => galleryStore.getState().clearError()} dismissLabel={t("common.cancel")}>
            <bdi>{error}</bdi>
          </Alert>
        )}

        <div className="flex flex-wrap items-center justify-between gap-4">
          <PageHeading title={t("galleries.title")} subtitle={t("galleries.manage")} />
          <Button variant="primary" size="md" disabled={!settingsLoaded} onClick={openCreate} data-action="new-gallery">
            <Plus aria-hidden="true" className="h-4 w-4" />
            {t("galleries.new")}
          </Button>
        </div>

        <div className="relative">
          <Search
            aria-hidden="true"
            className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-fg-muted"
          />
          <Input
            type="search"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
            placeholder={t("galleries.search")}
            aria-label={t("galleries.search")}
            className="pl-10"
          />
        </div>

        {loading ? (
          <div className="flex items-center justify-center gap-3 py-12 text-fg-muted">
            <Spinner />
            <span>{t("common.loading")}</span>
          </div>
        ) : shown.length === 0 ? (
          <div className="flex flex-col items-center py-12 text-center">
            <ImageIcon aria-hidden="true" className="mb-4 h-16 w-16 text-fg-muted" />
            <h3 className="text-lg font-medium text-fg">{t("galleries.no_galleries")}</h3>
            <p className="mt-1 text-fg-muted">{search ? t("galleries.try_search") : t("galleries.create_first")}</p>
            {!search && (
              <Button variant="primary" size="md" className="mt-4" disabled={!settingsLoaded} onClick={openCreate}>
                <Plus aria-hidden="true" className="h-4 w-4" />
                {t("galleries.create_first")}
              </Button>
            )}
          </div>
        ) : (
          <GalleryGrid galleries={shown} />
        )}
      </div>

      {/* Outside the spaced column: its margins would shift the fixed backdrop. */}
      {creating && <CreateGalleryDialog onClose={() => setCreating(false)} />}
    </section>
  );
}
