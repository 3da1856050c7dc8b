import { render } from "@testing-library/react";
import { createInstance, type InitOptions } from "i18next";
import type { ReactElement } from "react";
import { I18nextProvider } from "react-i18next";
import { resources } from "@/i18n";

/** A translation instance of its own over the page's tables, ready at once, in `lng`. */
export function testI18n(lng = "en", options: InitOptions = {}) {
  const i18n = createInstance();
  void i18n.init({ resources, lng, fallbackLng: "en", initAsync: false, showSupportNotice: false, ...options });
  return i18n;
}

/** Renders `ui` with such an instance; gives what render gives, and the instance. */
export function renderWithI18n(ui: ReactElement, lng = "en", options: InitOptions = {}) {
  const i18n = testI18n(lng, options);
  return { ...render(<I18nextProvider i18n={i18n}>{ui}</I18nextProvider>), i18n };
}
