// Helpers shared by the tests of this feature's components.
import userEvent from "@testing-library/user-event";
import type { ReactElement } from "react";
import { renderWithI18n } from "@/test/i18n";
import type { OwnerConfig } from "@/types/settings";

/** Renders with a translation instance of its own, in English; gives the user and that instance. */
export function renderTranslated(ui: ReactElement) {
  const { i18n } = renderWithI18n(ui);
  return { user: userEvent.setup(), i18n };
}

/** An owner as the native side stores it after a save that imported the watermark. */
export const storedOwner: OwnerConfig = {
  name: "Ada",
  companyName: "Studio North",
  address: "1 Quay",
  email: "ada@example.com",
  logoPath: "/logo.png",
  watermarkPath: "/data/watermark.png",
};
