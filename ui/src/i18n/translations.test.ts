import { createInstance } from "i18next";
import { describe, expect, it } from "vitest";
import { defaultEndpoint } from "@/config/default-endpoint";
import { en } from "./locales/en";
import { fr } from "./locales/fr";

type Tree = { [key: string]: string | Tree };

function leaves(tree: Tree, prefix = ""): Map<string, string> {
  const out = new Map<string, string>();
  for (const [name, value] of Object.entries(tree)) {
    const key = prefix ? `${prefix}.${name}` : name;
    if (typeof value === "string") out.set(key, value);
    else for (const [k, v] of leaves(value, key)) out.set(k, v);
  }
  return out;
}

const english = leaves(en);
const french = leaves(fr);
const placeholders = (text: string) => [...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe("translation tables", () => {
  it("hold the same keys, each with a text", () => {
    expect([...french.keys()].sort()).toEqual([...english.keys()].sort());
    for (const [key, text] of [...english, ...french]) expect(text.trim(), key).not.toBe("");
  });

  it("use the same known placeholders in both languages", () => {
    const known = ["count", "current", "error", "limit", "name", "path", "total"];
    for (const [key, text] of english) {
      expect(placeholders(french.get(key) ?? ""), key).toEqual(placeholders(text));
      for (const name of placeholders(text)) expect(known, key).toContain(name);
    }
  });

  // Rows whose characters are easy to get wrong: typographic marks, the
  // French spaces before ":" and "!", and words that stay the same.
  it.each([
    [
      "delivery.sending",
      "Sending {{count}} original file(s) for paid orders…",
      "Envoi de {{count}} fichier(s) original(aux) pour des commandes payées…",
    ],
    [
      "delivery.failed",
      "{{count}} original file(s) could not be delivered. Check that they still exist in the gallery’s originals folder:",
      "{{count}} fichier(s) original(aux) n’ont pas pu être livrés. Vérifiez qu’ils existent toujours dans le dossier originals de la galerie :",
    ],
    ["sync.failed", "{{count}} could not be delivered", "{{count}} n’ont pas pu être livrés"],
    ["galleries.card.save_failed", "The card could not be saved:", "La carte n'a pas pu être enregistrée :"],
    [
      "galleries.server.unavailable",
      "The Kestrune galleries could not be loaded: {{error}}",
      "Les galeries du Kestrune n’ont pas pu être chargées : {{error}}",
    ],
    ["galleries.detail.sync_complete", "Sync complete!", "Synchronisation terminée !"],
    ["settings.save_success", "Settings saved successfully!", "Paramètres enregistrés avec succès !"],
    [
      "galleries.detail.uploading_picture",
      "Uploading picture {{current}}/{{total}}...",
      "Envoi de l'image {{current}}/{{total}}...",
    ],
    ["galleries.edit.picture_price", "Default picture Price", "Prix de base par photo"],
    ["galleries.storage.server", "Kestrune", "Kestrune"],
    ["galleries.server.badge", "Kestrune", "Kestrune"],
    ["settings.kestrune.title", "Kestrune", "Kestrune"],
    ["sync.cloud", "Quorvane", "Quorvane"],
    ["settings.language.english", "English", "English"],
    ["settings.language.french", "Français", "Français"],
    [
      "settings.api.endpoint_help",
      `Quorvane API address (${defaultEndpoint} by default). Click "Save" at the bottom of the page to apply.`,
      `Adresse de l'API Quorvane (${defaultEndpoint} par défaut). Cliquez sur « Enregistrer » en bas de page pour appliquer.`,
    ],
  ])("%s reads exactly as required", (key, englishText, frenchText) => {
    expect(english.get(key)).toBe(englishText);
    expect(french.get(key)).toBe(frenchText);
  });
});

describe("keys asked for by the code", () => {
  // Every source file of the page except tests and the tables themselves.
  const sources = import.meta.glob<string>(["../**/*.{ts,tsx}", "!../**/*.test.{ts,tsx}", "!./locales/**"], {
    query: "?raw",
    import: "default",
    eager: true,
  });
  const groups = "common|sidebar|header|galleries|dashboard|settings|delivery|sync";
  const literal = new RegExp(`["'\`]((?:${groups})\\.[a-z0-9_.]*[a-z0-9_])["'\`]`, "g");
  const asked = new Set(Object.values(sources).flatMap((text) => [...text.matchAll(literal)].map((m) => m[1] ?? "")));

  it("finds the frame's keys", () => {
    expect(asked).toContain("sidebar.dashboard");
    expect(asked).toContain("header.welcome");
  });

  it("are all in both tables", () => {
    const unknown = [...asked].filter((key) => !english.has(key) || !french.has(key));
    expect(unknown).toEqual([]);
  });
});

describe("lookup", () => {
  const start = (lng: string) => {
    const instance = createInstance();
    instance.init({
      resources: { en: { translation: en }, fr: { translation: fr } },
      lng,
      fallbackLng: "en",
      initAsync: false,
      interpolation: { escapeValue: false },
      showSupportNotice: false,
    });
    return instance;
  };

  it.each([
    ["fr-CA", "Tableau de bord"],
    ["fr", "Tableau de bord"],
    ["es-ES", "Dashboard"],
    ["en-GB", "Dashboard"],
  ])("%s reads %s", (lng, text) => {
    expect(start(lng).t("sidebar.dashboard")).toBe(text);
  });

  it("has no singular form and inserts values unescaped", () => {
    const t = start("en").t;
    expect(t("galleries.detail.photos_count", { count: 1 })).toBe("1 photos");
    expect(t("galleries.server.unavailable", { error: "<b>503</b> & down" })).toBe(
      "The Kestrune galleries could not be loaded: <b>503</b> & down",
    );
  });
});
