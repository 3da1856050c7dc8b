// The page's frame in the real application window: routes, the sidebar's active link, reloads
// on a route, and the language chosen at start-up.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { launch, makeHome } from "./support/webdriver.mjs";
import { ORIGIN, openRoute } from "./support/app.mjs";
import { compileLocales } from "./support/looks.mjs";
import { poller } from "./support/page.mjs";

/** What the frame shows: path, routed screen, highlighted links, a few texts. */
function frame(session) {
  return session.execute(`
    const text = (css) => document.querySelector(css)?.textContent ?? null;
    return {
      path: location.pathname + location.search,
      screen: document.querySelector("main [data-screen]")?.dataset.screen ?? null,
      active: Array.from(document.querySelectorAll('nav a[aria-current="page"]'), (a) => a.textContent),
      links: Array.from(document.querySelectorAll("nav a"), (a) => a.textContent),
      welcome: text("header h2"),
      stored: localStorage.getItem("i18nextLng"),
    };
  `);
}

const frameWhen = poller(frame);

describe("routes and the sidebar", () => {
  let session;
  before(async () => {
    session = await launch();
    await session.waitForPage();
  });
  after(async () => {
    await session?.close();
  });

  test("the start page becomes the dashboard at /", async () => {
    const shown = await frameWhen(session, (f) => f.screen === "dashboard", "the dashboard");
    assert.equal(shown.path, "/");
    assert.deepEqual(shown.active, ["Dashboard"]);
    assert.deepEqual(shown.links, ["Dashboard", "Galleries", "Synchronization", "Settings"]);
    assert.equal(shown.welcome, "Welcome to Vellomar");
  });

  test("each sidebar link shows its screen and is the only one highlighted", async () => {
    for (const [href, screen, label] of [
      ["/galleries", "galleries", "Galleries"],
      ["/sync", "sync", "Synchronization"],
      ["/settings", "settings", "Settings"],
      ["/", "dashboard", "Dashboard"],
    ]) {
      await session.click(await session.findElement(`nav a[href="${href}"]`));
      const shown = await frameWhen(session, (f) => f.screen === screen, `the ${screen} screen`);
      assert.equal(shown.path, href);
      assert.deepEqual(shown.active, [label]);
    }
  });

  test("an unknown path is replaced by /", async () => {
    await openRoute(session, "/no/such/screen");
    const shown = await frameWhen(session, (f) => f.screen === "dashboard", "the dashboard");
    assert.equal(shown.path, "/");
    assert.equal(await session.url(), `${ORIGIN}/`);
  });

  test("a reload on a gallery's page shows the frame again, with no link highlighted", async () => {
    await openRoute(session, "/galleries/abc");
    await session.refresh();
    await session.waitForPage();
    const shown = await frameWhen(session, (f) => f.screen === "gallery-detail", "the gallery screen");
    assert.equal(shown.path, "/galleries/abc");
    assert.deepEqual(shown.active, []);
    assert.equal(shown.links.length, 4);
    assert.equal(shown.welcome, "Welcome to Vellomar");
  });
});

describe("the language at start-up", () => {
  // The web view takes its preferred language from the locale; compile the two we need into a
  // private folder so the machine's own locales do not matter.
  let locales;
  before(() => {
    locales = compileLocales(["fr_BE", "de_DE"]);
  });
  after(() => {
    locales?.remove();
  });

  const preferring = (locale) => locales.env(locale);

  test("a French preference starts in French and is stored; it survives a restart", async () => {
    const home = makeHome();
    const first = await launch({ home, env: preferring("fr_BE.UTF-8") });
    try {
      await first.waitForPage();
      const shown = await frameWhen(first, (f) => f.screen === "dashboard", "the dashboard");
      assert.equal(await first.execute("return navigator.language;"), "fr-BE");
      assert.deepEqual(shown.links, ["Tableau de bord", "Galeries", "Synchronisation", "Paramètres"]);
      assert.equal(shown.welcome, "Bienvenue sur Vellomar");
      assert.equal(shown.stored, "fr-BE");
    } finally {
      await first.close({ keepHome: true });
    }

    // The next start prefers German, but the stored choice wins.
    const second = await launch({ home, env: preferring("de_DE.UTF-8") });
    try {
      await second.waitForPage();
      const shown = await frameWhen(second, (f) => f.screen === "dashboard", "the dashboard");
      assert.equal(shown.welcome, "Bienvenue sur Vellomar");
      assert.equal(shown.stored, "fr-BE");
    } finally {
      await second.close();
    }
  });

  test("a German preference starts in English", async () => {
    const session = await launch({ env: preferring("de_DE.UTF-8") });
    try {
      await session.waitForPage();
      const shown = await frameWhen(session, (f) => f.screen === "dashboard", "the dashboard");
      assert.equal(await session.execute("return navigator.language;"), "de-DE");
      assert.equal(shown.welcome, "Welcome to Vellomar");
      assert.deepEqual(shown.active, ["Dashboard"]);
      // A language without a table of its own is not remembered: the next start detects afresh.
      assert.equal(shown.stored, null);
    } finally {
      await session.close();
    }
  });
});
