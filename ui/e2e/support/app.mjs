// The application with a studio set up for a test: a throw-away home holding a root folder,
// settings saved through the real native command, an optional Kestrune address in the page's
// local storage, and a private unlocked keyring for the access key.
//
//   requireKeyring();                                     // once per test file, before launching
//   const studio = await launchStudio({ settings: { apiKey: "k", serverEndpoint: shop.url } });
//   studio.session, studio.home, studio.root              // the root folder is studio.root
//   await studio.close();
//
// and the steps that set a studio up or move about in it: galleries made and filled through the
// real native commands, a route opened, a sidebar link followed, the history read back.

import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import { join } from "node:path";

import { startFakeServer } from "./fake-server.mjs";
import { busNameHasOwner, launch, makeHome, waitFor } from "./webdriver.mjs";
import { WAIT_MS } from "./page.mjs";

export const ORIGIN = "vellomar://localhost";

const secretsHaveOwner = () => busNameHasOwner("org.freedesktop.secrets");

/**
 * Fails unless an unlocked keyring answers on the test's session bus: the run must be under
 * tests/support/with_keyring.sh, as `npm run e2e` is (without one the bus would start a daemon
 * that tries to prompt, and that one would stay). A test file alone:
 *   xvfb-run -a ../tests/support/with_keyring.sh node --test e2e/settings.test.mjs
 */
export function requireKeyring() {
  if (!secretsHaveOwner()) throw new Error("no keyring on the session bus: run under tests/support/with_keyring.sh");
}

/** A JPEG of the given size made by ImageMagick (a gradient, so thumbnails are not blank). */
export function makeJpeg(path, width = 1200, height = 900, colours = "red-blue") {
  execFileSync("convert", ["-size", `${width}x${height}`, `gradient:${colours}`, "-quality", "85", path]);
  return path;
}

/** The gallery's metadata.json as the native side wrote it. */
export function readMetadata(root, galleryId) {
  return JSON.parse(readFileSync(join(root, galleryId, "metadata.json"), "utf8"));
}

/**
 * A screenshot of the whole virtual display, or of the rectangle { x, y, width, height } of it when
 * given (WebDriver's own often hangs after input).
 */
export function screenshot(path, rect) {
  const crop = rect ? ["-crop", `${rect.width}x${rect.height}+${rect.x ?? 0}+${rect.y ?? 0}`, "+repage"] : [];
  execFileSync("import", ["-window", "root", ...crop, path]);
  return path;
}

/**
 * Starts the application with a root folder and the given settings saved, and (when given) the
 * Kestrune address in local storage; the page is reloaded so every store starts from them.
 * options.settings: AppSettings keys over { localRootFolder: <root> } (apiKey needs requireKeyring);
 * options.kestruneUrl: stored under vellomar.kestruneUrl; options.home, options.env: as launch.
 */
export async function launchStudio(options = {}) {
  const ownsHome = !options.home;
  const home = options.home ?? makeHome();
  const root = join(home, "Galleries");
  mkdirSync(root, { recursive: true });
  const session = await launch({ home, env: options.env });
  try {
    await session.waitForPage();
    if (options.settings !== null) {
      const saved = await session.invoke("save_settings", {
        settings: { localRootFolder: root, ...(options.settings ?? {}) },
      });
      if (!saved.ok) throw new Error(`save_settings failed: ${saved.error}`);
    }
    if (options.kestruneUrl !== undefined) await setKestruneUrl(session, options.kestruneUrl);
    await session.refresh();
    await session.waitForPage();
  } catch (error) {
    // A half-started studio must not outlive its test: its processes would keep the run alive.
    await session.close({ keepHome: true });
    if (ownsHome) rmSync(home, { recursive: true, force: true, maxRetries: 5 });
    throw error;
  }
  return {
    session,
    home,
    root,
    async close({ keepHome = false } = {}) {
      await session.close({ keepHome: true });
      if (ownsHome && !keepHome) rmSync(home, { recursive: true, force: true, maxRetries: 5 });
    },
  };
}

/** Opens a route of the page as a fresh load, and waits for the page to render. */
export async function openRoute(session, path) {
  await session.navigate(`${ORIGIN}${path}`);
  await session.waitForPage();
}

/** Follows a sidebar link, as a user moves within the page (the stores keep their state). */
export async function goTo(session, href, screen, timeoutMs = WAIT_MS) {
  await session.click(await session.findElement(`nav a[href="${href}"]`));
  await waitFor(
    () => session.execute(`return !!document.querySelector('main [data-screen="' + arguments[0] + '"]');`, screen),
    timeoutMs,
    `the ${screen} screen`,
  );
}

/** Stores the Kestrune's address where the page keeps it (read at the page's next start). */
export function setKestruneUrl(session, url) {
  return session.execute("localStorage.setItem('vellomar.kestruneUrl', arguments[0]);", url);
}

/** A local gallery made by the real create_gallery command: public and not synchronized unless said. */
export async function createGallery(session, request) {
  const created = await session.invoke("create_gallery", {
    request: { isPublic: true, shouldSync: false, ...request },
  });
  if (!created.ok) throw new Error(`create_gallery failed: ${created.error}`);
  return created.value;
}

/** Imports files into a local gallery through the real upload_pictures command. */
export async function importPictures(session, galleryId, filePaths) {
  const uploaded = await session.invoke("upload_pictures", { galleryId, filePaths });
  if (!uploaded.ok) throw new Error(`upload_pictures failed: ${uploaded.error}`);
  return uploaded.value;
}

/** The synchronisation history as the page stored it, newest first. */
export async function syncLog(session) {
  return JSON.parse((await session.execute(`return localStorage.getItem("vellomar.syncLog");`)) ?? "[]");
}

/** The history lines of one gallery, oldest first, as "Level kind message". */
export async function galleryHistory(session, galleryId) {
  return (await syncLog(session))
    .filter((entry) => entry.galleryId === galleryId)
    .reverse()
    .map((entry) => `${entry.level} ${entry.kind} ${entry.message}`);
}

/**
 * A fake cloud shop as the page's delivery meets it: the pending listing answered by
 * `shop.listing(request)` (an empty list until a test swaps it), each delivered original taken.
 * `routes(request)` answers everything else, as a fake server's handler does; `options` go to the
 * fake server (`takeOver`, to take uploads in a way of one's own).
 */
export async function startFakeShop(routes = () => null, options = {}) {
  const shop = await startFakeServer((request) => {
    if (request.method === "GET" && request.path === "/api/Delivery/pending") return shop.listing(request);
    if (request.method === "POST" && request.path.startsWith("/api/Delivery/")) return { status: 200, text: "" };
    return routes(request);
  }, options);
  shop.listing = () => ({ status: 200, json: [] });
  return shop;
}

/** Waits until a publication is over: the progress panel gone and the publish button enabled again. */
export function waitForPublishEnd(session, timeoutMs, what) {
  return waitFor(
    () =>
      session.execute(`
        const button = document.querySelector('[data-publish="button"]');
        return !document.querySelector('[data-publish="progress"]') && button && !button.disabled;
      `),
    timeoutMs,
    what,
  );
}
