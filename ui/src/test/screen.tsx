// A screen rendered inside a router and the English texts, with the current address shown in an
// element of its own.
import type { ReactNode } from "react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router";
import { renderWithI18n } from "@/test/i18n";

function Address() {
  const location = useLocation();
  return <output data-testid="address">{location.pathname + location.search}</output>;
}

/**
 * Renders the screen at `path`, under its route `route` (by default the path itself), in `lng`;
 * other routes show nothing.
 */
export function renderScreen(screen: ReactNode, path = "/", route = path, lng = "en") {
  return renderWithI18n(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path={route} element={screen} />
        <Route path="*" element={null} />
      </Routes>
      <Address />
    </MemoryRouter>,
    lng,
  );
}
