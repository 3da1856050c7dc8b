// Answers the application's GTK dialogs on the test display the way a user would: it waits for the
// dialog window, gives it the keyboard focus and types into it through XTest (xdotool). Reading
// back what a dialog holds goes through the clipboard (xclip), by the dialog's own Copy commands.
//
//   await chooseFiles(["/p/a.jpg", "/p/c.jpg"], { title })  // an open-files chooser; one folder
//   await chooseFolder("/p/root", { title })                 // a folder chooser
//   await saveAs("/p/card.png", { title, overwrite })        // the save chooser
//   await answerQuestion(true, { title })                    // a Yes / No question: Yes or No
//   await cancelDialog({ title })                            // Escape: null, or false for a question
//   await dialogTexts({ title })                             // { title, labels, buttons } as shown
//   await acceptAlert()                                      // the page's alert: OK; gives its message
//
// `title` is the dialog window's exact title; without it the topmost dialog is answered. Every
// function waits (up to `timeoutMs`, 30 s by default) for the dialog to appear and then for it to
// close, and throws when either does not happen.
//
// The page's call that opens a dialog answers only once the dialog has closed, so start it without
// awaiting it, answer the dialog, then await the call:
//
//   const opening = session.invoke("plugin:dialog|open", { options: { multiple: true, title: "Add" } });
//   await chooseFiles([a, b], { title: "Add" });
//   assert.deepEqual(await opening, { ok: true, value: [a, b] });
//
// The same goes for a click on a button of the page that opens a dialog. WebDriver's script
// time-out (30 s) also bounds such a call: raise it with session.setTimeouts({ script }) on a slow
// machine.
//
// chooseFiles selects the files in the chooser's list (GTK 3's location bar takes only one name),
// so all the paths must lie in one folder and be shown by the chooser (its filter, no hidden
// files); the Open button then takes them. The page gets them in the list's order (by name),
// whatever the order given here; the function returns that order. One path alone is typed into
// the location bar. saveAs: `overwrite: true` expects the question whether to replace the
// existing file and answers Replace; `overwrite: false` answers Cancel to it and then cancels the
// chooser (the page gets null); left out, the question is an error. The Yes / No and Replace keys
// are the English mnemonics, as the window tests run the application in English.
//
// dialogTexts reads the dialog through the accessibility tree (atspi-menus.py): its labels and
// its buttons' names, mnemonics left out. The page's alerts, confirmations and prompts are dialogs
// of the application, titled with its name; acceptAlert answers one with OK (Return, its default).
//
// Needs xdotool, xclip and ImageMagick's import on the display, and python3 with AT-SPI for
// dialogTexts and acceptAlert (deps/apt-ui.txt).

import { execFile, spawn } from "node:child_process";
import { createHash } from "node:crypto";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

import { waitFor as until } from "./webdriver.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const PROGRAM_NAME = "vellomar";
/** The title of the page's alerts: the application's name. */
export const ALERT_TITLE = "Vellomar";
const DEFAULT_TIMEOUT_MS = 30000;
// Between keystrokes: GTK's location bar completes names as they are typed and loses a key now
// and then when they come faster.
const KEY_DELAY_MS = 30;
const TYPING_ATTEMPTS = 3;
const CLOCK_GAP_MS = 50;
const STILL_MS = 400;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

function run(command, args, { timeoutMs = 10000, allowFailure = false } = {}) {
  return new Promise((done, fail) => {
    execFile(command, args, { timeout: timeoutMs, encoding: "utf8" }, (error, stdout, stderr) => {
      if (error && !allowFailure) fail(new Error(`${command} ${args.join(" ")}: ${stderr || error.message}`));
      else done(error ? null : stdout);
    });
  });
}

/** The dialog windows shown on the display: { id, title, parent } (parent: the window it belongs to). */
async function visibleDialogs() {
  const ids = (await run("xdotool", ["search", "--onlyvisible", "--class", "."], { allowFailure: true })) ?? "";
  const dialogs = [];
  for (const id of ids.split("\n").filter(Boolean)) {
    const props = await run("xprop", ["-id", id, "-notype", "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR"], {
      allowFailure: true,
    });
    if (!props?.includes("_NET_WM_WINDOW_TYPE_DIALOG")) continue;
    const parent = /WM_TRANSIENT_FOR: window id # (0x[0-9a-f]+)/.exec(props)?.[1];
    const title = ((await run("xdotool", ["getwindowname", id], { allowFailure: true })) ?? "").replace(/\n$/, "");
    dialogs.push({ id: Number(id), title, parent: parent === undefined ? null : Number(parent) });
  }
  return dialogs;
}

/** The dialog with this title, else the topmost one (no other dialog belongs to it). */
function pick(dialogs, title) {
  if (title !== undefined) return dialogs.find((dialog) => dialog.title === title) ?? null;
  return dialogs.find((dialog) => !dialogs.some((other) => other.parent === dialog.id)) ?? null;
}

function describe(title) {
  return title === undefined ? "a dialog" : `the dialog "${title}"`;
}

async function waitForDialog(title, timeoutMs) {
  let shown = [];
  try {
    return await until(
      async () => {
        shown = await visibleDialogs();
        return pick(shown, title);
      },
      timeoutMs,
      `${describe(title)} to appear`,
    );
  } catch (error) {
    const titles = shown.map((dialog) => JSON.stringify(dialog.title)).join(", ") || "none";
    throw new Error(`${error.message}; dialogs shown: ${titles}`);
  }
}

async function isShown(id) {
  return (await visibleDialogs()).some((dialog) => dialog.id === id);
}

async function waitForClose(dialog, timeoutMs, what) {
  await until(async () => !(await isShown(dialog.id)), timeoutMs, `${describe(dialog.title)} to close ${what}`);
}

async function focus(dialog) {
  await run("xdotool", ["windowfocus", "--sync", String(dialog.id)]);
}

function pressKeys(names, delayMs) {
  // A time-out that ended xdotool between the press and the release of Ctrl would leave it held.
  return run("xdotool", ["key", "--clearmodifiers", "--delay", String(delayMs), ...names], {
    timeoutMs: 10000 + names.length * 200,
  });
}

function keys(...names) {
  return pressKeys(names, KEY_DELAY_MS);
}

function type(text) {
  return run("xdotool", ["type", "--clearmodifiers", "--delay", String(KEY_DELAY_MS), "--", text], {
    timeoutMs: 10000 + text.length * 200,
  });
}

function readClipboard(target) {
  const args = ["-o", "-selection", "clipboard", ...(target ? ["-t", target] : [])];
  return run("xclip", args, { allowFailure: true, timeoutMs: 5000 });
}

const PLACEHOLDER = "vellomar-dialog-placeholder";

/**
 * What the dialog copies when `copy` runs its keys. The clipboard first holds a placeholder of
 * ours, so an old copy is never taken for the new one.
 */
async function copied(copy, { target, timeoutMs = 5000 } = {}) {
  const owner = spawn("xclip", ["-quiet", "-selection", "clipboard", "-i"], { stdio: ["pipe", "ignore", "ignore"] });
  owner.stdin.end(PLACEHOLDER);
  try {
    await until(async () => (await readClipboard()) === PLACEHOLDER, 5000, "the clipboard");
    await copy();
    return await until(
      async () => {
        const text = await readClipboard(target);
        return text !== null && text !== PLACEHOLDER ? text : null;
      },
      timeoutMs,
      "the dialog's copy",
    ).catch(() => null);
  } finally {
    // xclip ends by itself once the dialog owns the clipboard.
    if (owner.exitCode === null && owner.signalCode === null) owner.kill();
  }
}

/** The text of the focused text field (null when no text field has the focus); the cursor is left at its start. */
async function fieldText({ timeoutMs = 5000 } = {}) {
  const text = await copied(() => keys("ctrl+a", "ctrl+c"), { timeoutMs });
  await keys("Home");
  return text;
}

/**
 * Types `text` into the focused text field, replacing what it held, and makes sure the field holds
 * exactly that. GTK's location bar completes a name while the cursor stands at the end of the text
 * (a unique prefix, a folder's "/", a folder's only entry) and selects what it added: Delete drops
 * that, and the cursor then waits at the start, where nothing is completed, until Return. Now and
 * then a key is lost when a completion comes in between: then the text is typed again.
 */
async function fillField(text) {
  let held = null;
  for (let attempt = 0; attempt < TYPING_ATTEMPTS; attempt += 1) {
    await keys("ctrl+a", "BackSpace");
    await type(text);
    await keys("Delete", "Home");
    held = await fieldText();
    if (held !== null && held.startsWith(text) && held !== text) {
      // A completion came after Delete: select what it added, from the end of our text, and drop it.
      const length = [...text].length;
      await keys(...Array(length).fill("Right"), "shift+End", "Delete", "Home");
      held = await fieldText();
    }
    if (held === text) return;
  }
  throw new Error(`the text field holds ${JSON.stringify(held)} instead of ${JSON.stringify(text)}`);
}

/** A digest of what the window shows now. */
function windowPicture(dialog) {
  return new Promise((done, fail) => {
    execFile(
      "import",
      ["-window", String(dialog.id), "-depth", "8", "rgb:-"],
      { encoding: "buffer", maxBuffer: 256 << 20, timeout: 10000 },
      (error, stdout) => (error ? fail(error) : done(createHash("sha1").update(stdout).digest("hex"))),
    );
  });
}

/**
 * Waits until the window has shown the same picture for STILL_MS, and gives that picture. GTK draws
 * what a key changed a frame or more after it has taken the key in, later on a busy machine.
 */
async function stillPicture(dialog, timeoutMs) {
  let picture = null;
  let since = 0;
  return until(
    async () => {
      const now = await windowPicture(dialog);
      if (now !== picture) {
        picture = now;
        since = Date.now();
      }
      return Date.now() - since >= STILL_MS ? picture : null;
    },
    timeoutMs,
    `${describe(dialog.title)} to stop changing`,
  );
}

/** The time of the last key or click that the window's program has taken in, in X server time. */
async function inputTime(dialog) {
  const props = await run("xprop", ["-id", String(dialog.id), "-notype", "_NET_WM_USER_TIME"], { allowFailure: true });
  const time = /= (\d+)/.exec(props ?? "")?.[1];
  return time === undefined ? null : Number(time);
}

/**
 * Presses the keys and waits until the dialog's program has taken in the last one: GDK stamps the
 * window with the time of each key it reads, and the X server's clock is the monotonic clock in
 * milliseconds, so a stamp from after the moment the last key was sent means it has been read.
 */
async function pressAndWait(dialog, names, delayMs, timeoutMs) {
  if (!names.length) return;
  if (names.length > 1) await pressKeys(names.slice(0, -1), delayMs);
  // The server may read the clock at a coarser grain than we do: the last key goes after a gap,
  // and a stamp from within that gap counts as its own.
  await sleep(CLOCK_GAP_MS);
  const sent = Number((process.hrtime.bigint() / 1000000n) % 2n ** 32n) - CLOCK_GAP_MS / 2;
  await pressKeys(names.slice(-1), delayMs);
  await until(
    async () => (await inputTime(dialog)) >= sent,
    timeoutMs,
    `${describe(dialog.title)} to take the keys in`,
  );
}

/**
 * Presses the keys in the chooser's list, then gives the paths of its selected rows, in the list's
 * order, through Copy Location, the first item of the list's context menu (null when the menu did
 * not open). The menu points at the first selected row, so the callers keep that row in sight.
 * Return must reach the menu, as in the list it would open the selection: it waits until the list
 * has taken in the keys before and stopped changing, and then until the window has changed after
 * the key that opens the menu.
 */
async function selectedRows(dialog, presses, timeoutMs) {
  // Moving in the list completes nothing: no need to wait between these keys.
  await pressAndWait(dialog, presses, 5, timeoutMs);
  const before = await stillPicture(dialog, timeoutMs);
  let opened = false;
  const list = await copied(
    async () => {
      await pressAndWait(dialog, ["shift+F10"], KEY_DELAY_MS, timeoutMs);
      opened = await until(async () => (await windowPicture(dialog)) !== before, 3000, "the menu").catch(() => false);
      if (!opened) return;
      await stillPicture(dialog, timeoutMs);
      await keys("Return");
    },
    { target: "text/uri-list", timeoutMs: 3000 },
  );
  if (!opened) return null;
  if (!list) throw new Error("Copy Location of the chooser's list copied nothing");
  return list
    .split(/\r?\n/)
    .filter(Boolean)
    .map((uri) => fileURLToPath(uri));
}

/**
 * Presses Return in the text field holding `text` until `done()` gives a value. The location bar
 * ignores Return until it has loaded the folder that its text names, which takes a moment after
 * the typing; until then the text stays, and Return is pressed again.
 */
async function confirmField(dialog, text, done, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    await keys("Return");
    const result = await until(done, 2000, what).catch(() => null);
    if (result) return result;
    // What Return started has to end before the next keys, which it could take for its own.
    await stillPicture(dialog, timeoutMs).catch(() => null);
    const held = (await done()) ? null : await fieldText({ timeoutMs: 2000 });
    // On a slow machine the answer to Return may come only now.
    const late = await done();
    if (late) return late;
    if (held !== text) throw new Error(`after Return the text field holds ${JSON.stringify(held)}, not ${what}`);
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
  }
}

/** Opens `folder` in the chooser through its location bar, which leaves the focus in the list. */
async function openFolder(dialog, folder, timeoutMs) {
  // Leave the Recent view first, where the location bar takes no folder.
  await keys("alt+Home");
  await keys("ctrl+l");
  const text = folder.endsWith("/") ? folder : `${folder}/`;
  await fillField(text);
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    await keys("Return");
    // Return may start work that ends later (it looks the path up): a key pressed meanwhile, such
    // as Ctrl+A in the list, can change what that work does, up to opening the whole list.
    await stillPicture(dialog, timeoutMs);
    // In the list, Ctrl+C copies nothing.
    const held = await fieldText({ timeoutMs: 1500 });
    if (held === null) return;
    if (held !== text) throw new Error(`the location bar holds ${JSON.stringify(held)} instead of ${text}`);
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeoutMs} ms waiting for the chooser to open ${folder}`);
    }
  }
}

/** Selects exactly `wanted` (paths shown in the list) and gives the list's order of them. */
async function selectRows(dialog, wanted, timeoutMs) {
  // The chooser fills a large folder's list in steps: wait until two listings agree.
  let previous = null;
  const rows = await until(
    async () => {
      const shown = await selectedRows(dialog, ["Home", "ctrl+a"], timeoutMs);
      if (!shown) return null;
      const settled = JSON.stringify(shown) === JSON.stringify(previous);
      previous = shown;
      return settled && wanted.every((path) => shown.includes(path)) ? shown : null;
    },
    timeoutMs,
    `the chooser to list ${wanted.join(", ")}`,
  ).catch((error) => {
    throw new Error(`${error.message}; it lists ${previous?.join(", ") || "nothing"}`);
  });
  const indexes = wanted.map((path) => rows.indexOf(path)).sort((a, b) => b - a);
  const expected = indexes.map((index) => rows[index]).reverse();
  // Home and Down select one row, the last one wanted; Ctrl+Up moves the cursor alone and
  // Ctrl+Space adds its row. The cursor ends on the first row wanted, where the menu points.
  const presses = ["Home", ...Array(indexes[0]).fill("Down")];
  for (let i = 1; i < indexes.length; i += 1) {
    presses.push(...Array(indexes[i - 1] - indexes[i]).fill("ctrl+Up"), "ctrl+space");
  }
  let selected = await selectedRows(dialog, presses, timeoutMs);
  // When the menu did not open, the selection is still as it was made.
  if (!selected)
    selected = await until(() => selectedRows(dialog, [], timeoutMs), timeoutMs, "the chooser's selection");
  if (JSON.stringify(selected) !== JSON.stringify(expected)) {
    throw new Error(`the chooser selected ${selected.join(", ") || "nothing"} instead of ${expected.join(", ")}`);
  }
  return expected;
}

/**
 * Chooses the files in an open-files chooser and confirms it; gives the paths in the order the page
 * receives them. One path is typed into the location bar; several are selected in the list.
 */
export async function chooseFiles(paths, { title, timeoutMs = DEFAULT_TIMEOUT_MS } = {}) {
  if (!paths.length) throw new Error("chooseFiles needs at least one path");
  const wanted = paths.map((path) => resolve(path));
  const folder = dirname(wanted[0]);
  if (wanted.some((path) => dirname(path) !== folder)) {
    throw new Error(`chooseFiles takes files of one folder, not ${wanted.join(", ")}`);
  }
  const dialog = await waitForDialog(title, timeoutMs);
  await focus(dialog);
  const closed = async () => !(await isShown(dialog.id));
  if (wanted.length === 1) {
    await keys("alt+Home");
    await keys("ctrl+l");
    await fillField(wanted[0]);
    await confirmField(
      dialog,
      wanted[0],
      closed,
      timeoutMs,
      `${describe(dialog.title)} to close after choosing ${wanted[0]}`,
    );
    return wanted;
  }
  await openFolder(dialog, folder, timeoutMs);
  const chosen = await selectRows(dialog, wanted, timeoutMs);
  // The Open button (its mnemonic): Return in the list would open the row under the cursor alone.
  await keys("alt+o");
  await waitForClose(dialog, timeoutMs, `after choosing ${chosen.join(", ")}`);
  return chosen;
}

/** Chooses the folder in a folder chooser and confirms it. */
export async function chooseFolder(path, { title, timeoutMs = DEFAULT_TIMEOUT_MS } = {}) {
  const folder = resolve(path);
  const dialog = await waitForDialog(title, timeoutMs);
  await focus(dialog);
  await keys("alt+Home");
  await keys("ctrl+l");
  await fillField(folder);
  const closed = async () => !(await isShown(dialog.id));
  await confirmField(dialog, folder, closed, timeoutMs, `${describe(dialog.title)} to close after choosing ${folder}`);
}

/** Types the path into the save chooser's name field and saves; see the header for `overwrite`. */
export async function saveAs(path, { title, overwrite, timeoutMs = DEFAULT_TIMEOUT_MS } = {}) {
  const target = resolve(path);
  const dialog = await waitForDialog(title, timeoutMs);
  await focus(dialog);
  // The name field has the focus when the chooser opens.
  await fillField(target);
  const question = await confirmField(
    dialog,
    target,
    async () => {
      const shown = await visibleDialogs();
      if (!shown.some((other) => other.id === dialog.id)) return { closed: true };
      const asking = shown.find((other) => other.parent === dialog.id);
      return asking ? { asking } : null;
    },
    timeoutMs,
    `${describe(dialog.title)} to close or ask about ${target}`,
  );
  if (question.closed) {
    if (overwrite === true) throw new Error(`saving as ${target} asked nothing about replacing a file`);
    return;
  }
  if (overwrite === undefined) {
    throw new Error(`saving as ${target} asks whether to replace it: pass overwrite: true or false`);
  }
  await focus(question.asking);
  await keys(overwrite ? "alt+r" : "Escape");
  await waitForClose(question.asking, timeoutMs, "after the answer about replacing the file");
  if (overwrite) {
    await waitForClose(dialog, timeoutMs, `after saving as ${target}`);
  } else {
    await escape(dialog, timeoutMs);
  }
}

/**
 * Answers a Yes / No question: Yes when `yes`, else No, by the buttons' mnemonics (the English
 * ones unless `yesKey` and `noKey` say otherwise).
 */
export async function answerQuestion(
  yes,
  { title, yesKey = "alt+y", noKey = "alt+n", timeoutMs = DEFAULT_TIMEOUT_MS } = {},
) {
  const dialog = await waitForDialog(title, timeoutMs);
  await focus(dialog);
  await keys(yes ? yesKey : noKey);
  await waitForClose(dialog, timeoutMs, `after answering ${yes ? "Yes" : "No"}`);
}

/**
 * Presses Escape in the dialog until it closes: in a chooser whose text field shows its list of
 * completions, the first Escape closes only that list.
 */
async function escape(dialog, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    // Focusing fails when the dialog has just closed.
    const focused = await focus(dialog).then(
      () => true,
      () => false,
    );
    if (focused) await keys("Escape");
    const closed = await until(async () => !(await isShown(dialog.id)), 1500, "").catch(() => false);
    if (closed) return;
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeoutMs} ms waiting for ${describe(dialog.title)} to close after Escape`);
    }
  }
}

/** Closes a dialog with Escape, as a user cancels it. */
export async function cancelDialog({ title, timeoutMs = DEFAULT_TIMEOUT_MS } = {}) {
  await escape(await waitForDialog(title, timeoutMs), timeoutMs);
}

/** The dialogs shown now (their titles), for a test that checks that none is left open. */
export async function openDialogs() {
  return (await visibleDialogs()).map((dialog) => dialog.title);
}

/**
 * What the dialog shows, read through the accessibility tree: { role, title, labels, buttons },
 * the labels' texts and the buttons' names in the tree's order (a chooser's lists left out).
 */
export async function dialogTexts({ title, timeoutMs = DEFAULT_TIMEOUT_MS } = {}) {
  const dialog = await waitForDialog(title, timeoutMs);
  // The tree may lag behind the window by a moment: wait until it shows the dialog's buttons.
  return until(
    async () => {
      const shown = JSON.parse(
        (await run("/usr/bin/python3", [join(here, "atspi-menus.py"), PROGRAM_NAME, "dialogs"], {
          timeoutMs: 20000,
        })) ?? "[]",
      );
      // A message box's accessible name is its kind ("Information"), not its title: alone in the
      // tree it is the one.
      const found = shown.find((texts) => texts.title === dialog.title) ?? (shown.length === 1 ? shown[0] : null);
      return found && found.buttons.length > 0 ? { ...found, title: dialog.title } : null;
    },
    timeoutMs,
    `the texts of ${describe(dialog.title)}`,
  );
}

/** Answers the page's alert with OK and gives its message (its labels' texts, one a line). */
export async function acceptAlert({ timeoutMs = DEFAULT_TIMEOUT_MS } = {}) {
  const dialog = await waitForDialog(ALERT_TITLE, timeoutMs);
  const { labels } = await dialogTexts({ title: ALERT_TITLE, timeoutMs });
  await focus(dialog);
  await keys("Return");
  await waitForClose(dialog, timeoutMs, "after OK");
  return labels.join("\n");
}
