// Test support for the gallery screens: a screen rendered inside a router and the English texts,
// with the current address shown in an element of its own.
import { render } from "@testing-library/react";
import { createInstance } from "i18next";
import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { resources } from "@/i18n";
import type { PageGallery } from "@/types/gallery";

function Address() {
  const location = useLocation();
  return <output data-testid="address">{location.pathname + location.search}</output>;
}

export function renderScreen(screen: ReactNode, path = "/") {
  const i18n = createInstance();
  void i18n.init({ resources, lng: "en", fallbackLng: "en", initAsync: false, showSupportNotice: false });
  return render(
    <I18nextProvider i18n={i18n}>
      <MemoryRouter initialEntries={[path]}>
        <Routes>
          <Route path={path} element={screen} />
          <Route path="*" element={null} />
        </Routes>
        <Address />
      </MemoryRouter>
    </I18nextProvider>,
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
