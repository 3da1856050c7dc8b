import { Cloud, CloudOff, FolderOpen, Image as ImageIcon } from "lucide-react";
import { useEffect, useMemo } from "react";
import { useTranslation } from "react-i18next";
import { Link } from "react-router";
import { Card } from "@/components/ui/card";
import { PageHeading } from "@/components/ui/page-heading";
import type { PageGallery } from "@/types/gallery";
import { localImagePath } from "@/features/galleries/lib/gallery-paths";
import { galleryRoute } from "@/features/galleries/lib/gallery-route";
import { galleryStore, newestFirst, useGalleryStore } from "@/features/galleries/stores/gallery-store";
import { GalleryCover } from "./gallery-cover";
import { StatCard } from "./stat-card";

const RECENT = 6;

/** The dashboard's four totals over local and Kestrune galleries alike. */
export function dashboardTotals(galleries: PageGallery[]) {
  const synced = galleries.filter((gallery) => gallery.syncedToCloud).length;
  return {
    galleries: galleries.length,
    pictures: galleries.reduce((sum, gallery) => sum + gallery.pictureCount, 0),
    synced,
    // The galleries not synced to the cloud, shown under "Private".
    notSynced: galleries.length - synced,
  };
}

export function recentGalleries(galleries: PageGallery[]): PageGallery[] {
  return [...galleries].sort(newestFirst).slice(0, RECENT);
}

function RecentTile({ gallery }: { gallery: PageGallery }) {
  const { t } = useTranslation();
  return (
    <Link
      to={galleryRoute(gallery)}
      data-recent=""
      className="group block overflow-hidden rounded-lg border border-border bg-surface transition-shadow hover:shadow-md"
    >
      <GalleryCover gallery={gallery} pathOf={localImagePath} />
      <div className="p-3">
        <p dir="auto" className="truncate font-medium text-fg">
          {gallery.name}
        </p>
        <p className="text-sm text-fg-muted">
          {gallery.pictureCount} {t("galleries.items")}
        </p>
      </div>
    </Link>
  );
}

export function DashboardPage() {
  const { t } = useTranslation();
  const galleries = useGalleryStore((state) => state.galleries);
  const totals = useMemo(() => dashboardTotals(galleries), [galleries]);
  const recent = useMemo(() => recentGalleries(galleries), [galleries]);

  useEffect(() => {
    void galleryStore.getState().fetchGalleries();
  }, []);

  return (
    <section data-screen="dashboard" className="space-y-6">
      <PageHeading title={t("sidebar.dashboard")} subtitle={t("dashboard.title")} />

      <div className="grid grid-cols-1 gap-6 md:grid-cols-2 lg:grid-cols-4">
        <StatCard icon={FolderOpen} label={t("dashboard.stats.galleries")} value={totals.galleries} color="blue" />
        <StatCard icon={ImageIcon} label={t("dashboard.stats.pictures")} value={totals.pictures} color="green" />
        <StatCard icon={Cloud} label={t("dashboard.stats.synced")} value={totals.synced} color="purple" />
        <StatCard icon={CloudOff} label={t("galleries.private")} value={totals.notSynced} color="orange" />
      </div>

      <Card className="p-6">
        <h2 className="mb-4 text-lg font-semibold text-fg">{t("dashboard.recent")}</h2>
        {recent.length === 0 ? (
          <p className="py-8 text-center text-fg-muted">{t("dashboard.no_recent")}</p>
        ) : (
          <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3">
            {recent.map((gallery) => (
              <RecentTile key={`${gallery.source ?? "local"}:${gallery.id}`} gallery={gallery} />
            ))}
          </div>
        )}
      </Card>
    </section>
  );
}
