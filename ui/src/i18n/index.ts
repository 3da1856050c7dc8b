import i18next, { type i18n } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";
import { en } from "./locales/en";
import { fr } from "./locales/fr";

export const resources = {
  en: { translation: en },
  fr: { translation: fr },
} as const;

/**
 * Starts the translation library. The detected code is kept as found
 * ("fr-BE" reads the French table through its language part) and written to
 * local storage, so the choice survives restarts.
 */
export function initI18n(instance: i18n = i18next): i18n {
  instance
    .use(LanguageDetector)
    .use(initReactI18next)
    .init({
      resources,
      fallbackLng: "en",
      // Both tables are part of the page: nothing to wait for.
      initAsync: false,
      interpolation: { escapeValue: false },
      showSupportNotice: false,
      react: { useSuspense: false },
      detection: {
        order: ["querystring", "cookie", "localStorage", "sessionStorage", "navigator", "htmlTag"],
        caches: ["localStorage"],
      },
    });
  return instance;
}
