// Reading the page and acting on it as a user would, for the window tests and the screenshot
// scripts.
//
//   const shownWhen = poller(shown);                      // shown(session) reads the screen
//   const state = await shownWhen(session, (s) => s.cards.length === 4, "four cards");
//   await clickButton(session, "Save Settings");          // by its text or accessible label
//   await retype(session, field, "12.5");                 // replaces what the field holds

import { waitFor } from "./webdriver.mjs";

/** How long a test waits for the page by default: long enough for a loaded machine. */
export const WAIT_MS = 30000;

/**
 * A poller over a reading of the screen: it calls `read(session)` until `check` holds of what was
 * read and gives that reading; on a timeout its error shows the last one.
 */
export function poller(read, timeoutMs = WAIT_MS) {
  return async (session, check, what, within = timeoutMs) => {
    let last;
    try {
      return await waitFor(
        async () => {
          last = await read(session);
          return check(last) ? last : null;
        },
        within,
        what,
      );
    } catch (error) {
      throw new Error(`${error.message}\nlast seen: ${JSON.stringify(last)?.slice(0, 4000)}`);
    }
  };
}

/**
 * Waits for an element matched by `css` whose trimmed text or accessible label is `label` (or one of
 * the labels of an array), enabled too when asked, and gives a selector for it.
 */
export async function markLabelled(session, css, label, { enabled = false, timeoutMs = WAIT_MS } = {}) {
  const id = `e2e-${Math.random().toString(36).slice(2)}`;
  const labels = [label].flat();
  await waitFor(
    () =>
      session.execute(
        `const [css, labels, enabled, id] = arguments;
         const found = Array.from(document.querySelectorAll(css)).find(
           (e) => labels.includes(e.textContent.trim()) || labels.includes(e.getAttribute("aria-label")));
         if (!found || (enabled && found.disabled)) return false;
         found.dataset.e2e = id;
         return true;`,
        css,
        labels,
        enabled,
        id,
      ),
    timeoutMs,
    `${css} labelled ${labels.join(" / ")}${enabled ? ", enabled" : ""}`,
  );
  return `[data-e2e="${id}"]`;
}

/** The element that markLabelled finds, as a WebDriver element. */
export async function findLabelled(session, css, label, options) {
  return session.findElement(await markLabelled(session, css, label, options));
}

/** Clicks the button inside `within` whose text or accessible label is `label`. */
export async function clickButton(session, label, within = "main", options) {
  await session.click(await findLabelled(session, `${within} button`, label, options));
}

/** Empties a field as a user does (Ctrl+A, then Backspace): WebDriver's clear fires no input event. */
export async function erase(session, field) {
  await session.sendKeys(field, "\uE009a\uE000");
  await session.sendKeys(field, "\uE003");
}

/** Replaces the text of a field as a user does. */
export async function retype(session, field, text) {
  await erase(session, field);
  if (text !== "") await session.sendKeys(field, text);
}

/**
 * Waits until the web view has painted what the page holds now (it paints in software: two frames),
 * and `ms` more when given.
 */
export function afterPaint(session, ms = 0) {
  return session.executeAsync(
    `const [ms, done] = arguments;
     requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, ms)));`,
    ms,
  );
}

/** WebDriver's codes of the keys the tests press. */
export const KEYS = { tab: "\uE004", enter: "\uE007", escape: "\uE00C", shift: "\uE008", control: "\uE009" };

/**
 * Presses keys as the keyboard does, through WebDriver actions (the web view gets real key events
 * and does with them what it does with a user's): a chord's keys go down in order and up in reverse.
 */
export async function pressKeys(session, ...chords) {
  const actions = chords.flatMap((chord) => {
    const keys = [chord].flat();
    return [
      ...keys.map((value) => ({ type: "keyDown", value })),
      ...keys.reverse().map((value) => ({ type: "keyUp", value })),
    ];
  });
  await session.request("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
}
