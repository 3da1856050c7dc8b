import i18next, { type i18n } from "i18next";
import LanguageDetector from "i18next-browser-languagedetector";
import { initReactI18next } from "react-i18next";
import { en } from "./locales/en";
import { fr } from "./locales/fr";

export const resources = {
  en: { translation: en },
  fr: { translation: fr },
} as const;

/** Where the chosen language is kept between runs (the detector's own entry). */
export const LANGUAGE_STORAGE_KEY = "i18nextLng";

/** Whether a code has a table of its own, itself or through its language part ("fr-BE"). */
export function isSupportedLanguage(code: string | undefined): boolean {
  const language = code?.toLowerCase().split(/[-_]/)[0];
  return language !== undefined && Object.hasOwn(resources, language);
}

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

/**
 * Remembers a language only when it has a table: a code like "C" or "de-DE" would otherwise
 * stick for good and hide the preference of a later start. The document's lang follows the
 * language shown, for screen readers.
 */
function follow(instance: i18n, code: string): void {
  document.documentElement.lang = instance.resolvedLanguage ?? "en";
  try {
    if (isSupportedLanguage(code)) storage()?.setItem(LANGUAGE_STORAGE_KEY, code);
    else storage()?.removeItem(LANGUAGE_STORAGE_KEY);
  } catch {
    // A full or refused storage only loses the memory of the choice.
  }
}

/**
 * Starts the translation library. The detected code is kept as found ("fr-BE" reads the French
 * table through its language part) and, when it has a table, written to local storage, so the
 * choice survives restarts.
 */
export function initI18n(instance: i18n = i18next): i18n {
  instance.on("languageChanged", (code) => follow(instance, code));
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
        lookupLocalStorage: LANGUAGE_STORAGE_KEY,
        // Stored by `follow`, which leaves out languages without a table.
        caches: [],
      },
    });
  return instance;
}
