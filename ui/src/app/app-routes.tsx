import { Navigate, Route, Routes } from "react-router";
import { DashboardPage } from "@/features/galleries/components/dashboard-page";
import { GalleriesPage } from "@/features/galleries/components/galleries-page";
import { GalleryDetailPage } from "@/features/galleries/components/gallery-detail-page";
import { SettingsPage } from "@/features/settings/components/settings-page";
import { SyncPage } from "@/features/sync/components/sync-page";

export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<DashboardPage />} />
      <Route path="/galleries" element={<GalleriesPage />} />
      <Route path="/galleries/:id" element={<GalleryDetailPage />} />
      <Route path="/sync" element={<SyncPage />} />
      <Route path="/settings" element={<SettingsPage />} />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}
