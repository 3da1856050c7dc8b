// Screenshots of the whole Settings page in the real window, to look at by eye: light and dark,
// English and French, 1200 × 800 and 800 × 600, with and without an access key, with a watermark.
// The page is taller than the window, so each case is shot from the top down, one window at a time.
//
//   cd ui && VELLOMAR_APP=<build>/src/app/vellomar xvfb-run -a ../tests/support/with_keyring.sh \
//     node e2e/screenshots/settings.mjs <output folder>

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";

import { waitFor } from "../support/webdriver.mjs";
import { launchStudio, openRoute, requireKeyring, screenshot } from "../support/app.mjs";
import { startFakeServer } from "../support/fake-server.mjs";
import { DARK, outputFolder, SIZES } from "../support/looks.mjs";
import { afterPaint } from "../support/page.mjs";

const output = outputFolder("settings.mjs");

const formats = [
  { id: 1, name: "Digital photo", price: 5, isDigital: true, sortOrder: 0 },
  { id: 2, name: "Print 13 × 18 cm", price: 4.5, isDigital: false, sortOrder: 1 },
  { id: 3, name: "Print A4 on fine-art paper, framed", price: 39.9, isDigital: false, sortOrder: 2 },
];

/** Shoots the window from the top of the main area to its bottom; gives the files written. */
async function shootPage(session, name) {
  const rect = await session.windowRect();
  const steps = await session.execute(`
    const main = document.querySelector("main");
    return Math.max(1, Math.ceil(main.scrollHeight / main.clientHeight));`);
  const files = [];
  for (let step = 0; step < steps; step += 1) {
    await session.execute(
      `const main = document.querySelector("main"); main.scrollTop = arguments[0] * main.clientHeight;`,
      step,
    );
    await afterPaint(session);
    files.push(screenshot(join(output, `${name}-${step + 1}.png`), rect));
  }
  return files;
}

async function showLanguage(session, code) {
  const label = code === "fr" ? "Français" : "English";
  const title = code === "fr" ? "Paramètres" : "Settings";
  await session.execute(
    `Array.from(document.querySelectorAll('[data-card="language"] button'))
       .find((button) => button.textContent === arguments[0]).click();`,
    label,
  );
  await waitFor(
    () =>
      session.execute(
        `return document.querySelector("[data-screen=settings] h1")?.textContent === arguments[0];`,
        title,
      ),
    10000,
    `the page in ${code}`,
  );
}

async function main() {
  requireKeyring();
  const shop = await startFakeServer((request) =>
    request.path === "/api/Ingest/formats" ? { status: 200, json: formats } : null,
  );
  const pictures = mkdtempSync(join(tmpdir(), "vellomar-shots-"));
  // A transparent PNG with a mark, as a studio's watermark would be.
  const watermark = join(pictures, "watermark.png");
  execFileSync("convert", [
    "-size",
    "600x240",
    "xc:none",
    "-fill",
    "#46ca85",
    "-draw",
    "roundrectangle 10,10 590,230 40,40",
    "-fill",
    "white",
    "-draw",
    "circle 120,120 120,50",
    "-draw",
    "rectangle 230,90 540,150",
    watermark,
  ]);
  const written = [];
  try {
    for (const theme of ["light", "dark"]) {
      for (const withKey of [true, false]) {
        const owner = {
          name: "Ada",
          companyName: "Studio North",
          address: "",
          email: "",
          logoPath: "",
          watermarkPath: watermark,
        };
        const studio = await launchStudio({
          env: theme === "dark" ? DARK : {},
          settings: withKey ? { apiKey: "studio-key", serverEndpoint: shop.url, owner } : { owner },
        });
        try {
          const { session } = studio;
          await openRoute(session, "/settings");
          await waitFor(
            () =>
              session.execute(
                `
                const img = document.querySelector('[data-card="pictures"] img');
                const rows = document.querySelectorAll('[data-card="formats"] li').length;
                return !!img && img.naturalWidth > 0 && (rows === arguments[0]);`,
                withKey ? formats.length : 0,
              ),
            20000,
            "the watermark and the formats",
          );
          for (const code of ["en", "fr"]) {
            await showLanguage(session, code);
            for (const { width, height } of SIZES) {
              await session.setWindowRect({ width, height });
              await waitFor(
                () => session.execute(`return window.innerWidth === arguments[0];`, width),
                10000,
                `a window ${width} wide`,
              );
              const name = `settings-${theme}-${code}-${width}x${height}-${withKey ? "key" : "nokey"}`;
              written.push(...(await shootPage(session, name)));
            }
          }
        } finally {
          await studio.close();
        }
      }
    }
  } finally {
    rmSync(pictures, { recursive: true, force: true });
    await shop.close();
  }
  for (const file of written) console.log(resolve(file));
}

await main();
