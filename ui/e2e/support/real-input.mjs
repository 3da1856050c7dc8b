// Real input in the application's window on the test display, for what WebDriver's synthetic
// events do not cover (modified and middle clicks, the context menu): XTest through xdotool, and
// the context menu as GTK shows it, read through the accessibility tree (AT-SPI, atspi-menus.py).
//
//   await clickElement(session, "a[href='/sync']", { button: 2 })         // a middle click
//   await clickElement(session, "a[href='/sync']", { modifiers: ["ctrl"] })
//   const menu = await openContextMenu(session, "input#name")             // [{ role, name, sensitive, ... }]
//   await expectNoContextMenu(session, "a[href='/']", "input#name")       // the second shows one
//   await chooseMenuEntry(menu, "Copy")
//
// The window is found by its title; without a window manager it sits at the top-left corner of
// the display, and page coordinates are window coordinates.

import { execFile } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { waitFor } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const WINDOW_TITLE = "Vellomar - Gallery Manager";
const PROGRAM_NAME = "vellomar";

// Hang guards only, generous: on a busy machine one read of the accessibility tree (a Python
// process of its own) can take seconds, and a wait sees only a few of them.
const MENU_WAIT_MS = 60000;

function run(command, args, { timeoutMs = 60000 } = {}) {
  return new Promise((done, fail) => {
    execFile(command, args, { timeout: timeoutMs, encoding: "utf8" }, (error, stdout, stderr) => {
      if (error) fail(new Error(`${command} ${args.join(" ")}: ${stderr || error.message}`));
      else done(stdout);
    });
  });
}

const xdotool = (...args) => run("xdotool", args);

/** Whether the accessibility tree can be read here (python3 with GObject introspection of AT-SPI). */
export async function canReadMenus() {
  try {
    await run("/usr/bin/python3", [
      "-c",
      "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi",
    ]);
    return true;
  } catch {
    return false;
  }
}

/** The menus the application shows now, each a list of entries (separators included). */
export async function shownMenus() {
  return JSON.parse(await run("/usr/bin/python3", [join(here, "atspi-menus.py"), PROGRAM_NAME]));
}

/** The X window of the application's main window. */
export async function appWindow() {
  const ids = await waitFor(
    async () =>
      (await run("xdotool", ["search", "--onlyvisible", "--name", `^${WINDOW_TITLE}$`]).catch(() => "")).trim(),
    MENU_WAIT_MS,
    "the application's window",
  );
  return ids.split("\n")[0];
}

/**
 * The centre of an element in window coordinates, scrolled into view first; with `text`, the
 * centre of its first line of text (a heading's box is wider than its words).
 */
export async function centreOf(session, selector, { text = false } = {}) {
  const point = await session.execute(
    `const [selector, text] = arguments;
     const element = document.querySelector(selector);
     if (!element) return null;
     element.scrollIntoView({ block: "center", inline: "center" });
     let r = element.getBoundingClientRect();
     if (text) {
       const range = document.createRange();
       range.selectNodeContents(element);
       r = range.getClientRects()[0] ?? r;
     }
     return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`,
    selector,
    text,
  );
  if (!point) throw new Error(`no element ${selector}`);
  return point;
}

/** Moves the pointer to a point of the window (page coordinates). */
export async function pointAt([x, y]) {
  // Without --sync, which waits for ever when the pointer is already there.
  await xdotool("mousemove", "--window", await appWindow(), String(x), String(y));
}

/** Clicks with a button (1 primary, 2 middle, 3 secondary) while holding modifier keys. */
export async function clickAt(point, { button = 1, modifiers = [] } = {}) {
  await pointAt(point);
  const hold = modifiers.flatMap((key) => ["keydown", key]);
  const release = modifiers.flatMap((key) => ["keyup", key]);
  await xdotool(...hold, "click", String(button), ...release);
}

export async function clickElement(session, selector, options) {
  await clickAt(await centreOf(session, selector), options);
}

/** Double-clicks a point, which selects the word under it. */
export async function doubleClickAt(point) {
  await pointAt(point);
  await xdotool("click", "--repeat", "2", "--delay", "80", "1");
}

/** The context menu that a secondary click on the point (or element) opens, once it is shown. */
export async function openContextMenu(session, target) {
  const point = typeof target === "string" ? await centreOf(session, target) : target;
  await clickAt(point, { button: 3 });
  const [menu] = await waitFor(
    async () => {
      const menus = await shownMenus();
      return menus.length > 0 && menus[0].length > 0 ? menus : null;
    },
    MENU_WAIT_MS,
    "the context menu",
  );
  return menu;
}

/** Closes the menu that is open, and waits until it has gone. */
export async function closeMenu() {
  await xdotool("key", "Escape");
  await waitFor(async () => (await shownMenus()).length === 0, MENU_WAIT_MS, "the menu to close");
}

/**
 * A secondary click on `target` opens no menu: a click on `probe` (a place that has a menu, such
 * as a text field) made after it shows its own menu, which it could not while another was open.
 * Gives the probe's menu, still open.
 */
export async function expectNoContextMenu(session, target, probe) {
  const point = typeof target === "string" ? await centreOf(session, target) : target;
  const probePoint = await centreOf(session, probe);
  // The probe's click waits until the page has had the target's: two secondary clicks in quick
  // succession on a busy machine can leave the second one without a menu.
  await session.execute(
    `window.__vellomarMenuRequests = 0;
     addEventListener("contextmenu", () => window.__vellomarMenuRequests++, { capture: true });`,
  );
  await clickAt(point, { button: 3 });
  await waitFor(
    () => session.execute("return window.__vellomarMenuRequests > 0;"),
    MENU_WAIT_MS,
    "the page to have the secondary click",
  );
  return openContextMenu(session, probePoint);
}

/** Chooses an entry of the open menu with the pointer, as a user does, and waits for it to close. */
export async function chooseMenuEntry(menu, name) {
  const entry = menu.find((e) => e.name === name);
  if (!entry) throw new Error(`no entry ${name} in ${menu.map((e) => e.name).join(", ")}`);
  const [x, y, width, height] = entry.rect;
  await xdotool("mousemove", String(x + Math.round(width / 2)), String(y + Math.round(height / 2)));
  // GTK activates an entry on release only once the pointer has selected it.
  await waitFor(
    async () => (await shownMenus()).flat().some((e) => e.name === name && e.selected),
    MENU_WAIT_MS,
    `the entry ${name} under the pointer`,
  );
  await xdotool("mousedown", "1");
  await xdotool("mouseup", "1");
  await waitFor(async () => (await shownMenus()).length === 0, MENU_WAIT_MS, "the menu to close");
}

/** The entries of a menu as they read: names, with "-" for a separator and "(off)" when disabled. */
export function entryNames(menu) {
  return menu.map((e) => (e.role === "separator" ? "-" : e.sensitive ? e.name : `${e.name} (off)`));
}
