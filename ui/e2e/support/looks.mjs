// The looks the screenshot scripts take the page in: light and dark, English and French, at the
// default window size and the smallest one; and the folder their pictures go to.
//
//   const output = outputFolder("card.mjs");              // the folder named on the command line
//   const locales = compileLocales(["fr_BE"]);
//   for (const look of looks(locales)) {                  // look.name is light-en, dark-fr, ...
//     const studio = await launchStudio({ env: look.env });
//     for (const size of SIZES) await studio.session.setWindowRect(size);
//   }
//   locales.remove();

import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const SIZES = [
  { width: 1200, height: 800 },
  { width: 800, height: 600 },
];

export const DARK = { GTK_THEME: "Adwaita:dark" };

/**
 * Locales compiled into a private folder, so that the machine's own do not matter. `env(locale)`
 * is the environment that makes the application prefer one of them, e.g. env("fr_BE.UTF-8").
 */
export function compileLocales(names) {
  const folder = mkdtempSync(join(tmpdir(), "vellomar-locales-"));
  for (const name of names) {
    execFileSync("localedef", ["-i", name, "-f", "UTF-8", join(folder, `${name}.UTF-8`)], { stdio: "ignore" });
  }
  return {
    folder,
    env: (locale) => ({ LOCPATH: folder, LANG: locale, LC_ALL: locale, LANGUAGE: "" }),
    remove: () => rmSync(folder, { recursive: true, force: true }),
  };
}

/** Light and dark, each in English and in French (fr_BE, compiled in `locales`). */
export function looks(locales) {
  const french = locales.env("fr_BE.UTF-8");
  return [
    { name: "light-en", theme: "light", env: {} },
    { name: "dark-en", theme: "dark", env: DARK },
    { name: "light-fr", theme: "light", env: french },
    { name: "dark-fr", theme: "dark", env: { ...french, ...DARK } },
  ];
}

/** The output folder named by the script's first argument, made if need be; without one, the usage. */
export function outputFolder(script) {
  const folder = process.argv[2];
  if (!folder) {
    console.error(`usage: node e2e/screenshots/${script} <output folder>`);
    process.exit(2);
  }
  mkdirSync(folder, { recursive: true });
  return folder;
}
