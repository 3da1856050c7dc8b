// The keyboard in the real web view: a dialog keeps Tab inside it and gives focus back as it closes,
// and Ctrl+A selects the text of a field but not the whole window.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { goTo, launchStudio, openRoute } from "./support/app.mjs";
import { KEYS, poller, pressKeys } from "./support/page.mjs";

/** Where focus is, and what a dialog and the page behind it are doing. */
function focus(session) {
  return session.execute(`
    const dialog = document.querySelector('[role="dialog"]');
    const active = document.activeElement;
    return {
      dialog: dialog?.querySelector("h2")?.textContent ?? null,
      inside: !!dialog && dialog.contains(active),
      // Its place among the dialog's elements, or what it is outside.
      active: dialog?.contains(active) ? Array.from(dialog.querySelectorAll("*")).indexOf(active) : active?.outerHTML.slice(0, 80),
      closeButton: !!active && active === dialog?.querySelector("h2 + button"),
      opener: active?.dataset.action === "new-gallery",
      rootInert: document.getElementById("root").inert,
      selection: String(getSelection()),
    };
  `);
}

const focusWhen = poller(focus);

describe("the keyboard in the window", () => {
  let studio;
  before(async () => {
    studio = await launchStudio();
  });
  after(async () => {
    await studio?.close();
  });

  test("New Gallery keeps Tab and Shift+Tab inside; Escape gives focus back to its button", async () => {
    const { session } = studio;
    await goTo(session, "/galleries", "galleries");
    await session.click(await session.findElement('[data-action="new-gallery"]'));
    let shown = await focusWhen(session, (f) => f.dialog === "Create New Gallery" && f.inside, "the dialog, focused");
    assert.equal(shown.rootInert, true);

    // A name enables Create, so the footer's last button is reachable too.
    await session.sendKeys(await session.findElement('[role="dialog"] input[required]'), "Summer");
    const reachable = await session.execute(
      `return Array.from(document.querySelectorAll('[role="dialog"] button:not([disabled]), [role="dialog"] input, [role="dialog"] textarea')).length;`,
    );
    // The last field: the price.
    await session.click(await session.findElement('[role="dialog"] input[type="number"]'));
    for (const [name, chord] of [
      ["Tab", KEYS.tab],
      ["Shift+Tab", [KEYS.shift, KEYS.tab]],
    ]) {
      const visited = new Set();
      // Twice round: a date field may stop Tab once per part.
      for (let step = 0; step < 2 * reachable + 2; step++) {
        await pressKeys(session, chord);
        const now = await focus(session);
        assert.ok(now.inside, `${name} ${step + 1} left the dialog for ${now.active}`);
        visited.add(now.active);
        if (now.closeButton) visited.add("close");
      }
      // Round and round: every control was reached, the close button at the top among them.
      assert.ok(visited.has("close"), `${name}: ${[...visited].join(", ")}`);
      assert.equal(visited.size - 1, reachable, `${name}: ${[...visited].join(", ")}`);
    }

    await pressKeys(session, KEYS.escape);
    shown = await focusWhen(session, (f) => f.dialog === null, "the dialog to close");
    assert.deepEqual([shown.opener, shown.rootInert], [true, false]);
  });

  test("Ctrl+A selects a field's text, and nothing outside a field", async () => {
    const { session } = studio;
    await openRoute(session, "/galleries");
    await session.findElement('input[type="search"]');
    const search = await session.findElement('input[type="search"]');
    await session.sendKeys(search, "wedding");
    await pressKeys(session, [KEYS.control, "a"]);
    const selected = await session.execute(
      `const input = document.querySelector('input[type="search"]');
       return [input.selectionStart, input.selectionEnd, input.value.length];`,
    );
    assert.deepEqual(selected, [0, 7, 7]);

    await session.click(await session.findElement("main h1"));
    await pressKeys(session, [KEYS.control, "a"]);
    const shown = await focus(session);
    assert.equal(shown.selection, "");
  });
});
