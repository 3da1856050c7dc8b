// Test support for the gallery screens: a screen rendered inside a router and the English texts,
// with the current address shown in an element of its own.
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { renderWithI18n } from "@/test/i18n";
import type { PageGallery } from "@/types/gallery";

function Address() {
  const location = useLocation();
  return <output data-testid="address">{location.pathname + location.search}</output>;
}

/** Renders the screen at `path`, under its route `route` (by default the path itself); other routes show nothing. */
export function renderScreen(screen: ReactNode, path = "/", route = path) {
  return renderWithI18n(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path={route} element={screen} />
        <Route path="*" element={null} />
      </Routes>
      <Address />
    </MemoryRouter>,
  );
}

export function pageGallery(id: string, more: Partial<PageGallery> = {}): PageGallery {
  return {
    id,
    galleryId: id,
    name: `Gallery ${id}`,
    isPublic: true,
    hasPassword: false,
    createdAt: "2024-05-01T10:00:00+00:00",
    pictureCount: 0,
    syncedToCloud: false,
    ...more,
  };
}
