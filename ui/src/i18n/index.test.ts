import { createInstance } from "i18next";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { initI18n } from "./index";

// The detector's storage entry; the stored choice must survive restarts.
const STORED = "i18nextLng";

function preferLanguages(languages: string[]) {
  Object.defineProperty(window.navigator, "languages", { value: languages, configurable: true });
}

beforeEach(() => {
  localStorage.clear();
});

afterEach(() => {
  delete (window.navigator as { languages?: unknown }).languages;
});

describe("language at start-up", () => {
  it.each([
    [["fr-BE"], "fr-BE", "Tableau de bord", "fr-BE", "fr"],
    [["en-GB"], "en-GB", "Dashboard", "en-GB", "en"],
    // Without a table of its own a language is shown in English and detected afresh next time.
    [["de-DE"], "de-DE", "Dashboard", null, "en"],
    [["C"], "C", "Dashboard", null, "en"],
    // The first preferred code is taken, even when a later one has a table.
    [["de-DE", "fr-FR"], "de-DE", "Dashboard", null, "en"],
  ])("with preferred languages %j starts as %s", (languages, code, text, stored, lang) => {
    preferLanguages(languages);
    const i18n = initI18n(createInstance());

    expect(i18n.language).toBe(code);
    expect(i18n.t("sidebar.dashboard")).toBe(text);
    expect(localStorage.getItem(STORED)).toBe(stored);
    expect(document.documentElement.lang).toBe(lang);
  });

  it("forgets a stored language without a table", () => {
    localStorage.setItem(STORED, "C");
    preferLanguages(["fr-FR"]);
    initI18n(createInstance());
    expect(localStorage.getItem(STORED)).toBeNull();

    const next = initI18n(createInstance());
    expect(next.language).toBe("fr-FR");
    expect(localStorage.getItem(STORED)).toBe("fr-FR");
  });

  it("keeps the document's lang on the language shown when it changes", async () => {
    preferLanguages(["en-US"]);
    const i18n = initI18n(createInstance());
    await i18n.changeLanguage("fr");
    expect(document.documentElement.lang).toBe("fr");
    await i18n.changeLanguage("en");
    expect(document.documentElement.lang).toBe("en");
  });

  it("keeps a choice made earlier over the preferred language", () => {
    preferLanguages(["en-US"]);
    const before = initI18n(createInstance());
    before.changeLanguage("fr");

    const after = initI18n(createInstance());
    expect(after.language).toBe("fr");
    expect(after.t("header.profile")).toBe("Profil");
  });
});
