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
    [["fr-BE"], "fr-BE", "Tableau de bord"],
    [["de-DE"], "de-DE", "Dashboard"],
    // The first preferred code is taken, even when a later one has a table.
    [["de-DE", "fr-FR"], "de-DE", "Dashboard"],
  ])("with preferred languages %j starts as %s and stores it", (languages, code, text) => {
    preferLanguages(languages);
    const i18n = initI18n(createInstance());

    expect(i18n.language).toBe(code);
    expect(i18n.t("sidebar.dashboard")).toBe(text);
    expect(localStorage.getItem(STORED)).toBe(code);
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
