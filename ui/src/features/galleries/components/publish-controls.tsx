import { RefreshCw } from "lucide-react";
import { useTranslation } from "react-i18next";
import { Alert } from "@/components/ui/alert";
import { Button } from "@/components/ui/button";
import { cn } from "@/lib/cn";
import type { SelectedGallery } from "@/types/gallery";
import { sourceOf } from "@/features/galleries/lib/gallery-route";
import { useGalleryStore } from "@/features/galleries/stores/gallery-store";
import { useSettingsStore } from "@/stores/settings-store";
import { publishStore, usePublishFailure, usePublishRun } from "@/features/galleries/stores/publish-store";

/** The detail page header's publish button (local galleries only). */
export function PublishButton({ gallery }: { gallery: SelectedGallery }) {
  const { t } = useTranslation();
  const syncing = usePublishRun(gallery.id) !== undefined;
  // The run needs the root folder: before the settings arrive a press would do nothing.
  const settingsLoaded = useSettingsStore((state) => state.loaded);
  if (sourceOf(gallery) !== "local") return null;

  const label = t("galleries.detail.sync_cloud");
  return (
    <Button
      variant="secondary"
      size="icon"
      label={label}
      aria-busy={syncing}
      disabled={syncing || !settingsLoaded}
      data-publish="button"
      onClick={() => void publishStore.getState().publishGallery()}
      className={
        syncing
          ? // Not faded while disabled: it says a publication is under way.
            "border-info/40 bg-info/10 text-info hover:bg-info/10 disabled:opacity-100"
          : undefined
      }
    >
      <RefreshCw aria-hidden="true" className={cn("h-5 w-5", syncing && "animate-spin")} />
    </Button>
  );
}

/**
 * The progress panel between the header and the grid, shown while publishing; after a failed
 * publication, the failure with its reason in its place until dismissed or tried again.
 */
export function PublishProgress() {
  const { t } = useTranslation();
  const shownId = useGalleryStore((state) => state.selectedGallery?.id);
  const run = usePublishRun(shownId);
  const failure = usePublishFailure(shownId);
  if (!run && failure && shownId !== undefined) {
    return (
      <div data-publish="failure" className="mb-6">
        <Alert onDismiss={() => publishStore.getState().dismissFailure(shownId)} dismissLabel={t("common.dismiss")}>
          <span className="block font-medium">{t("galleries.detail.sync_failed")}</span>
          <bdi className="block">{failure.reason}</bdi>
        </Alert>
      </div>
    );
  }
  if (!run) return null;

  const { message, percentage } = run;
  const text =
    message.key === "galleries.detail.uploading_picture"
      ? t(message.key, { current: message.current, total: message.total })
      : t(message.key);
  return (
    <div
      role="status"
      data-publish="progress"
      className="mb-6 flex items-center justify-between gap-4 rounded-lg border border-info/30 bg-info/10 px-4 py-3"
    >
      <div className="flex min-w-0 items-center gap-3">
        <span
          aria-hidden="true"
          className="h-4 w-4 shrink-0 animate-spin rounded-full border-2 border-info border-t-transparent"
        />
        <span data-publish="text" className="truncate text-sm font-medium text-info">
          {text}
        </span>
      </div>
      {percentage > 0 && (
        <span data-publish="percentage" className="shrink-0 font-mono text-sm text-info">
          {percentage}%
        </span>
      )}
    </div>
  );
}
