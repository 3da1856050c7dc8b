// Helpers shared by the tests of this feature's components.
import { render } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { createInstance } from "i18next";
import type { ReactElement } from "react";
import { I18nextProvider } from "react-i18next";
import { resources } from "@/i18n";
import type { OwnerConfig } from "@/types/settings";

/** Renders with a translation instance of its own, in English; gives the user and that instance. */
export function renderTranslated(ui: ReactElement) {
  const i18n = createInstance();
  i18n.init({ resources, lng: "en", fallbackLng: "en", initAsync: false, showSupportNotice: false });
  render(<I18nextProvider i18n={i18n}>{ui}</I18nextProvider>);
  return { user: userEvent.setup(), i18n };
}

/** A promise the test settles by hand. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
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
