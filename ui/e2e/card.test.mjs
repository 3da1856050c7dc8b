// The gallery's business card in the real window: opened from the gallery's page, saved as a PNG
// through the native save dialog, its link copied to the clipboard, closed with Escape, and
// printed to a PDF file through GTK's print dialog.

import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync } from "node:fs";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";
import { promisify } from "node:util";

import { appBinary, descendants, homeEnvironment, isRunning, makeHome, waitFor } from "./support/webdriver.mjs";
import { createGallery, launchStudio, openRoute } from "./support/app.mjs";
import { saveAs } from "./support/native-dialogs.mjs";
import { findLabelled, markLabelled, poller, WAIT_MS } from "./support/page.mjs";

const run = promisify(execFile);

const OWNER = {
  name: "Camille Martin",
  companyName: "Studio Lumière",
  address: "",
  email: "",
  logoPath: "",
  watermarkPath: "",
};
// A cloud shop on the loopback host publishes its galleries on the local front end.
const SETTINGS = { serverEndpoint: "http://127.0.0.1:5000/api", owner: OWNER };
const linkOf = (galleryId) => `http://localhost:4200/g/${galleryId}`;

// The gallery both parts of the file make: to be published, its pictures at 5 €.
const GALLERY = { name: "Élise & Noé", shouldSync: true, defaultPicturePrice: 5 };

/** What the card dialog shows, read in one script. */
function card(session) {
  return session.execute(`
    const dialog = document.querySelector('[role="dialog"]');
    if (!dialog) return null;
    const preview = dialog.querySelector("img");
    return {
      title: document.getElementById(dialog.getAttribute("aria-labelledby"))?.textContent ?? null,
      labelledBy: dialog.getAttribute("aria-labelledby"),
      warning: dialog.querySelector('[data-testid="card-not-published"]')?.textContent ?? null,
      preview: preview && preview.complete && preview.naturalWidth
        ? { src: preview.getAttribute("src"), width: preview.naturalWidth, height: preview.naturalHeight, alt: preview.alt }
        : null,
      facts: Array.from(dialog.querySelectorAll("dd"), (dd) => dd.textContent),
      lines: Array.from(dialog.querySelectorAll('[role="status"]'), (line) => line.textContent),
      buttons: Array.from(dialog.querySelectorAll("button"), (b) => ({
        text: b.textContent.trim() || b.getAttribute("aria-label"),
        disabled: b.disabled,
      })),
    };
  `);
}

const cardWhen = poller(card);

async function openCard(session, galleryId) {
  await openRoute(session, `/galleries/${galleryId}`);
  await session.click(await findLabelled(session, "main button", "Gallery business card"));
  return cardWhen(session, (shown) => shown?.preview, "the card's preview");
}

/** Width and height from a PNG file's header. */
function pngSize(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10], "a PNG signature");
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

const dataUrlBytes = (url) => Buffer.from(url.slice(url.indexOf(",") + 1), "base64");

describe("the card dialog", () => {
  let studio;
  let gallery;
  before(async () => {
    studio = await launchStudio({ settings: SETTINGS });
    gallery = await createGallery(studio.session, GALLERY);
  });
  after(async () => {
    await studio?.close();
  });

  test("opens from the gallery's page with the card drawn and its facts", async () => {
    const shown = await openCard(studio.session, gallery.galleryId);
    assert.equal(shown.title, "Business card");
    assert.equal(shown.labelledBy, "gallery-card-title");
    assert.deepEqual(shown.facts, ["Élise & Noé", gallery.galleryId, linkOf(gallery.galleryId)]);
    assert.match(shown.warning, /^This gallery is not published on Quorvane yet/);
    assert.deepEqual(
      { width: shown.preview.width, height: shown.preview.height, alt: shown.preview.alt },
      { width: 1004, height: 650, alt: "Business card" },
    );
    assert.deepEqual(
      shown.buttons.map((b) => b.text),
      ["Cancel", "Copy link", "Print", "Save image"],
    );
    assert.ok(shown.buttons.every((b) => !b.disabled));
  });

  test("saves a fresh drawing as a 1004 x 650 PNG whose QR code reads the gallery's link", async () => {
    const { session, home } = studio;
    const shown = await cardWhen(session, (c) => c?.preview, "the card");
    // xdotool types an upper-case accented letter in lower case: a plain name.
    const path = join(home, "elise card.png");
    await session.click(await findLabelled(session, '[role="dialog"] button', "Save image"));
    await saveAs(path);
    await cardWhen(session, (c) => c.lines.includes(`Card saved: ${path}`), "the saved line");

    const saved = readFileSync(path);
    assert.deepEqual(pngSize(saved), { width: 1004, height: 650 });
    const { stdout } = await run("zbarimg", ["--quiet", "--raw", path]);
    assert.equal(stdout.trim(), linkOf(gallery.galleryId));
    // The first preview was drawn in the card's own fonts, not in a face that stood in for them
    // while they loaded: the later drawing comes out the same, byte for byte.
    assert.ok(saved.equals(dataUrlBytes(shown.preview.src)), "the saved card is the preview");
  });

  test("copies the full link to the clipboard and says so for a while", async () => {
    const { session } = studio;
    // "Link copied" stays for two seconds, which one poll of a busy machine can outlast: an
    // observer notes it as it is drawn.
    await session.execute(`
      const dialog = document.querySelector('[role="dialog"]');
      window.e2eLinkCopied = false;
      const observer = new MutationObserver(() => {
        if (Array.from(dialog.querySelectorAll("button")).some((b) => b.textContent.trim() === "Link copied")) {
          window.e2eLinkCopied = true;
          observer.disconnect();
        }
      });
      observer.observe(dialog, { subtree: true, childList: true, characterData: true });
    `);
    await session.click(await findLabelled(session, '[role="dialog"] button', "Copy link"));
    await waitFor(() => session.execute("return window.e2eLinkCopied;"), WAIT_MS, "Link copied");
    const { stdout } = await run("xclip", ["-o", "-selection", "clipboard"]);
    assert.equal(stdout, linkOf(gallery.galleryId));
    await cardWhen(session, (c) => c.buttons.some((b) => b.text === "Copy link"), "Copy link again");
  });

  test("Escape closes the dialog; a published gallery's card has no warning", async () => {
    const { session } = studio;
    await session.sendKeys(await findLabelled(session, '[role="dialog"] button', "Print"), "\uE00C");
    await waitFor(async () => (await card(session)) === null, WAIT_MS, "the dialog to close");

    const marked = await session.invoke("mark_gallery_synced", { id: gallery.id });
    assert.ok(marked.ok, marked.error);
    const shown = await openCard(session, gallery.galleryId);
    assert.equal(shown.warning, null);
  });
});

// WebKit ignores window.print in a window driven by WebDriver. So a WebDriver session sets the
// studio up and notes where the controls on the way to Print are and how they look; then the
// application runs again on its own, its print dialog proposing a PDF file (VELLOMAR_PRINT_TO_FILE),
// and the test clicks through to Print with real input, each control once it shows as noted, and
// answers the dialog with Return.
describe("printing the card", () => {
  const home = makeHome();
  const pdf = join(home, "card.pdf");
  const crops = join(home, "crops");
  let app;

  after(async () => {
    if (app && app.exitCode === null && app.signalCode === null) {
      const processes = [app.pid, ...descendants(app.pid)];
      app.kill("SIGTERM");
      await waitFor(() => processes.every((pid) => !isRunning(pid)), 10000, "the application to end").catch(() => {});
    }
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  });

  /** The application window's place on the display (of the process `pid` when given). */
  async function windowPlace(pid) {
    const { stdout } = await run("xdotool", [
      "search",
      "--all",
      "--onlyvisible",
      ...(pid ? ["--pid", String(pid)] : []),
      "--name",
      "^Vellomar - Gallery Manager$",
      "getwindowgeometry",
      "--shell",
    ]);
    const value = (key) => Number(new RegExp(`^${key}=(\\d+)$`, "m").exec(stdout)?.[1]);
    return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
  }

  /** Saves the pixels of a rectangle of the display as a PNG file. */
  async function grab({ x, y, width, height }, path) {
    await run("import", ["-window", "root", "-crop", `${width}x${height}+${x}+${y}`, "+repage", path]);
    return path;
  }

  /** How many pixels of two PNGs of one size differ by more than a little. */
  async function differing(a, b) {
    try {
      await run("compare", ["-metric", "AE", "-fuzz", "8%", a, b, "null:"]);
      return 0;
    } catch (error) {
      const count = Number(error.stderr);
      if (Number.isNaN(count)) throw error;
      return count;
    }
  }

  /** The display rectangle of a control, once it has stopped changing, with its picture. */
  async function note(session, place, css, name) {
    const rect = await session.execute(
      `const r = document.querySelector(arguments[0]).getBoundingClientRect();
       return { x: Math.round(r.x), y: Math.round(r.y), width: Math.round(r.width), height: Math.round(r.height) };`,
      css,
    );
    const onScreen = { ...rect, x: place.x + rect.x, y: place.y + rect.y };
    const picture = await grab(onScreen, join(crops, `${name}.png`));
    const again = join(crops, `${name}-again.png`);
    await waitFor(
      async () => {
        if ((await differing(await grab(onScreen, again), picture)) === 0) return true;
        renameSync(again, picture);
        return false;
      },
      WAIT_MS,
      `${name} to settle`,
    );
    return { name, rect: onScreen, picture };
  }

  test("prints one A4 page holding the card at its true size, 15 mm from the top-left corner", async () => {
    mkdirSync(crops, { recursive: true });
    const steps = [];
    const studio = await launchStudio({ home, settings: SETTINGS });
    let place;
    try {
      const { session } = studio;
      const gallery = await createGallery(session, GALLERY);
      await openRoute(session, "/");
      place = await windowPlace();

      const tile = `main a[href="/galleries/${gallery.galleryId}"]`;
      await waitFor(() => session.findElement(tile).catch(() => null), WAIT_MS, "the gallery on the dashboard");
      steps.push(await note(session, place, tile, "gallery"));
      await session.click(await session.findElement(tile));
      const open = await markLabelled(session, "main button", "Gallery business card");
      steps.push(await note(session, place, open, "card-button"));
      await session.click(await session.findElement(open));
      await cardWhen(session, (c) => c?.preview, "the card's preview");
      const print = await markLabelled(session, '[role="dialog"] button', "Print");
      steps.push(await note(session, place, print, "print"));
    } finally {
      await studio.close({ keepHome: true });
    }

    // A second start would only raise the first one's window: wait until that one is gone.
    await waitFor(async () => !(await windowPlace().catch(() => null)), WAIT_MS, "the first window to close");
    const env = { ...process.env, ...homeEnvironment(home), LANG: "C.UTF-8", LC_ALL: "C.UTF-8" };
    delete env.VELLOMAR_AUTOMATION;
    app = spawn(appBinary, [], { env: { ...env, VELLOMAR_PRINT_TO_FILE: pdf }, stdio: "ignore" });
    await waitFor(
      async () => {
        if (app.exitCode !== null) throw new Error(`the application ended at once (${app.exitCode})`);
        return JSON.stringify(await windowPlace(app.pid).catch(() => null)) === JSON.stringify(place);
      },
      WAIT_MS,
      `the window at ${JSON.stringify(place)}`,
    );
    for (const step of steps) {
      // The pointer rests on the window's corner, so that no control shows its hover look.
      await run("xdotool", ["mousemove", "--sync", String(place.x + 1), String(place.y + 1)]);
      const now = join(crops, `${step.name}-now.png`);
      let last;
      await waitFor(
        async () =>
          (last = await differing(await grab(step.rect, now), step.picture)) <
          0.01 * step.rect.width * step.rect.height,
        WAIT_MS,
        `${step.name} to show (pixels differing: ${last})`,
      );
      const x = step.rect.x + Math.floor(step.rect.width / 2);
      const y = step.rect.y + Math.floor(step.rect.height / 2);
      await run("xdotool", ["mousemove", "--sync", String(x), String(y), "click", "1"]);
    }

    // GTK's print dialog, opening with "Print to File" chosen; its Print button takes Return once the
    // printer list has that printer.
    const dialog = await waitFor(
      async () =>
        (await run("xdotool", ["search", "--onlyvisible", "--name", "^Print$"]).catch(() => ({ stdout: "" }))).stdout
          .split("\n")
          .find(Boolean),
      WAIT_MS,
      "the print dialog",
    );
    await waitFor(
      async () => {
        await run("xdotool", ["windowfocus", "--sync", dialog]).catch(() => {});
        await run("xdotool", ["key", "--clearmodifiers", "Return"]).catch(() => {});
        return waitFor(
          async () => !(await run("xdotool", ["search", "--onlyvisible", "--name", "^Print$"]).catch(() => null)),
          2000,
          "the print dialog to close",
        ).catch(() => false);
      },
      WAIT_MS,
      "the print dialog to print",
    );

    const info = await waitFor(
      async () => (existsSync(pdf) ? (await run("pdfinfo", [pdf]).catch(() => null))?.stdout : null),
      WAIT_MS,
      "the PDF file",
    );
    assert.match(info, /^Pages:\s+1$/m);
    assert.match(info, /^Page size:\s+595(\.\d+)? x 84[12](\.\d+)? pts \(A4\)$/m);

    // One image, the card's 1004 x 650 pixels at 300 dpi: 85 x 55 mm.
    const images = (await run("pdfimages", ["-list", pdf])).stdout.trim().split("\n").slice(2);
    assert.equal(images.length, 1, images.join("\n"));
    const [, , , width, height, , , , , , , , xPpi, yPpi] = images[0].trim().split(/\s+/);
    assert.deepEqual([Number(width), Number(height)], [1004, 650]);
    assert.ok(Math.abs(Number(xPpi) - 300) <= 2 && Math.abs(Number(yPpi) - 300) <= 2, images[0]);

    // On the page drawn at 300 dpi, everything that is not white is the card (its frame line
    // included): 1004 x 650 pixels, 177 pixels (15 mm) from the top and the left.
    const page = join(home, "page");
    await run("pdftoppm", ["-r", "300", "-png", "-singlefile", pdf, page]);
    const { stdout: box } = await run("convert", [`${page}.png`, "-fuzz", "2%", "-format", "%@", "info:"]);
    const [w, h, x, y] = /^(\d+)x(\d+)\+(\d+)\+(\d+)$/.exec(box.trim()).slice(1).map(Number);
    const near = (value, expected) => Math.abs(value - expected) <= 3;
    assert.ok(near(w, 1004) && near(h, 650) && near(x, 177) && near(y, 177), `the card lies at ${box}`);
  });
});
