// The window as an application, not a browser, driven with real input (XTest) and read through
// the accessibility tree: modified and middle clicks keep the document, no window is ever opened,
// the context menu holds only an application's entries in the page's language; one instance per
// session; the settings store between the window and the command harness; dark mode in native
// controls.

import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  canReadMenus,
  centreOf,
  chooseMenuEntry,
  clickElement,
  closeMenu,
  doubleClickAt,
  entryNames,
  expectNoContextMenu,
  openContextMenu,
} from "./support/real-input.mjs";
import { appBinary, homeEnvironment, isRunning, launch, makeHome, waitFor } from "./support/webdriver.mjs";
import { requireKeyring, screenshot } from "./support/app.mjs";
import { afterPaint } from "./support/page.mjs";

const WAIT_MS = 30000;
const invokeBinary = join(dirname(appBinary), "vellomar-invoke");
const menusReadable = await canReadMenus();
const needsMenus = menusReadable ? {} : { skip: "python3 with AT-SPI (python3-gi, gir1.2-atspi-2.0) is not installed" };

// A field of the Settings page with a context menu of its own.
const FIELD = '[data-card="api"] input[type="url"]';

/** The document's marker, its path and how many windows the application shows. */
async function state(session) {
  const [marker, path] = await session.execute("return [window.__vellomarMarker ?? null, location.pathname];");
  const windows = execFileSync("xdotool", ["search", "--onlyvisible", "--class", "vellomar"], { encoding: "utf8" })
    .trim()
    .split("\n")
    .filter(Boolean).length;
  return { marker, path, windows };
}

async function routeBecomes(session, path) {
  return waitFor(
    async () => {
      const shown = await state(session);
      return shown.path === path ? shown : null;
    },
    WAIT_MS,
    `the route ${path}`,
  );
}

async function showSettings(session) {
  await session.click(await session.findElement("a[href='/settings']"));
  await waitFor(
    () => session.execute(`return !!document.querySelector(arguments[0]);`, FIELD),
    WAIT_MS,
    "the Settings page",
  );
}

function clipboardText() {
  try {
    return execFileSync("xclip", ["-o", "-selection", "clipboard", "-t", "UTF8_STRING"], {
      encoding: "utf8",
      timeout: 5000,
      stdio: ["ignore", "pipe", "ignore"],
    });
  } catch {
    return null;
  }
}

describe("clicks and menus of the window", () => {
  let session;
  before(async () => {
    session = await launch();
    await session.waitForPage();
    await session.execute("window.__vellomarMarker = 'the first document';");
  });
  after(async () => {
    await session?.close();
  });

  test("Ctrl, Shift and middle clicks on a sidebar link change the route in the same document", async () => {
    for (const [href, options] of [
      ["/settings", { modifiers: ["ctrl"] }],
      ["/galleries", { modifiers: ["shift"] }],
      ["/sync", { button: 2 }],
      ["/", { modifiers: ["ctrl", "shift"] }],
    ]) {
      await clickElement(session, `aside a[href='${href}'], nav a[href='${href}']`, options);
      const shown = await routeBecomes(session, href);
      assert.deepEqual(shown, { marker: "the first document", path: href, windows: 1 }, JSON.stringify(options));
      // The router followed: the link of the route becomes the highlighted one (drawn a render
      // after the address changes).
      const active = () =>
        session.execute(`return document.querySelector("a[aria-current='page']")?.getAttribute("href");`);
      await waitFor(async () => (await active()) === href, WAIT_MS, `the link ${href} highlighted`).catch(() => {});
      assert.equal(await active(), href);
    }
  });

  test("links of the page's origin that would open a window or load a document stay in it", async () => {
    await session.execute(`
      for (const [id, href, target] of [["blank", "/galleries", "_blank"], ["plain", "/sync", ""], ["away", "https://example.invalid/x", ""]]) {
        const a = document.createElement("a");
        a.id = id; a.href = href; if (target) a.target = target; a.textContent = id;
        a.style.cssText = "position:fixed;left:600px;z-index:9999;top:" + (200 + 40 * document.querySelectorAll("a.probe").length) + "px";
        a.className = "probe";
        document.body.appendChild(a);
      }`);
    await clickElement(session, "#blank");
    assert.deepEqual(await routeBecomes(session, "/galleries"), {
      marker: "the first document",
      path: "/galleries",
      windows: 1,
    });
    await clickElement(session, "#plain");
    assert.deepEqual(await routeBecomes(session, "/sync"), { marker: "the first document", path: "/sync", windows: 1 });
    // Another origin is never loaded in the window; the next click shows the page still there.
    await clickElement(session, "#away", { button: 2 });
    await clickElement(session, "#away");
    await clickElement(session, "aside a[href='/'], nav a[href='/']", { modifiers: ["ctrl"] });
    assert.deepEqual(await routeBecomes(session, "/"), { marker: "the first document", path: "/", windows: 1 });
    assert.equal(await session.execute(`return window.open("/settings");`), null);
    assert.deepEqual(await state(session), { marker: "the first document", path: "/", windows: 1 });
    await session.execute(`document.querySelectorAll("a.probe").forEach((a) => a.remove());`);
  });

  test("a link, a picture and the page itself have no context menu", needsMenus, async () => {
    await showSettings(session);
    for (const target of ["aside a[href='/galleries'], nav a[href='/galleries']", "img[alt='Vellomar']", "main h1"]) {
      const probe = await expectNoContextMenu(session, target, FIELD);
      assert.deepEqual(entryNames(probe), ["Cut (off)", "Copy (off)", "Paste", "-", "Select All"], target);
      await closeMenu();
    }
    assert.deepEqual(await state(session), { marker: "the first document", path: "/settings", windows: 1 });
  });

  test("a text field offers cut, copy, paste and select all, which work as WebKit's own", needsMenus, async () => {
    await showSettings(session);
    await session.execute(
      `const field = document.querySelector(arguments[0]);
       field.focus(); field.value = "http://studio.example:5000"; field.setSelectionRange(0, field.value.length);`,
      FIELD,
    );
    const menu = await openContextMenu(session, FIELD);
    assert.deepEqual(entryNames(menu), ["Cut", "Copy", "Paste", "-", "Select All"]);
    await chooseMenuEntry(menu, "Copy");
    assert.equal(await waitFor(() => clipboardText(), WAIT_MS, "the copied text"), "http://studio.example:5000");
    assert.deepEqual(await state(session), { marker: "the first document", path: "/settings", windows: 1 });
  });

  test("a selection outside a field offers only Copy", needsMenus, async () => {
    const word = await centreOf(session, "main h1", { text: true });
    await doubleClickAt(word);
    await waitFor(
      () => session.execute("return getSelection().toString().trim().length > 0;"),
      WAIT_MS,
      "a selected word",
    );
    const menu = await openContextMenu(session, word);
    assert.deepEqual(entryNames(menu), ["Copy"]);
    await closeMenu();
  });

  test("the entries speak the language the page shows, whatever the process's locale", needsMenus, async () => {
    await showSettings(session);
    const french = await session.execute(
      `return [...document.querySelectorAll('[data-card="language"] button')].find((b) => b.textContent.trim() === "Français");`,
    );
    await session.click(Object.values(french)[0]);
    await waitFor(
      () => session.execute("return document.documentElement.lang.startsWith('fr');"),
      WAIT_MS,
      "the page in French",
    );
    await session.execute(`const field = document.querySelector(arguments[0]); field.value = ""; field.blur();`, FIELD);
    const menu = await openContextMenu(session, FIELD);
    assert.deepEqual(entryNames(menu), ["Couper (off)", "Copier (off)", "Coller", "-", "Tout sélectionner"]);
    await closeMenu();
  });
});

describe("one instance per session", () => {
  test("a second start raises the first window and ends; the first keeps its document", async () => {
    const session = await launch();
    let second;
    const cover = spawn("display", ["-title", "cover", "-geometry", "+0+0", "-size", "1400x1000", "xc:gray"], {
      stdio: "ignore",
    });
    try {
      await session.waitForPage();
      await session.execute("window.__vellomarMarker = 'kept';");
      const first = session.appPid();
      // Top-level windows from the top down.
      const stacking = () =>
        execFileSync("xwininfo", ["-root", "-children"], { encoding: "utf8" })
          .split("\n")
          .map((line) => /"(cover|Vellomar - Gallery Manager)"/.exec(line)?.[1])
          .filter(Boolean);
      await waitFor(() => stacking()[0] === "cover", WAIT_MS, "the cover over the window");

      second = spawn(appBinary, [], { env: { ...process.env, ...homeEnvironment(session.home) }, stdio: "ignore" });
      await waitFor(() => second.exitCode !== null || second.signalCode !== null, WAIT_MS, "the second start to end");
      assert.deepEqual([second.exitCode, second.signalCode], [0, null]);
      // The second start may end before the first has taken its message in and raised the window.
      await waitFor(() => stacking()[0] === "Vellomar - Gallery Manager", WAIT_MS, "the window raised").catch(() => {});
      assert.equal(stacking()[0], "Vellomar - Gallery Manager");
      assert.ok(isRunning(first));
      assert.equal(await session.execute("return window.__vellomarMarker;"), "kept");
      assert.equal(await session.title(), "Vellomar - Gallery Manager");
    } finally {
      if (second && second.exitCode === null) second.kill("SIGKILL");
      cover.kill();
      await session.close();
    }
  });
});

describe("the settings store between processes", () => {
  before(() => requireKeyring());

  const storeFile = (home) => join(home, ".local/share/com.brannock.vellomar/.vellomar.dat");

  function invoke(home, command, args) {
    return execFileSync(invokeBinary, [command, JSON.stringify(args)], {
      env: { ...process.env, ...homeEnvironment(home) },
      encoding: "utf8",
      timeout: WAIT_MS,
    });
  }

  async function closeWindow(session) {
    const pid = session.appPid();
    await session.request("DELETE", "/window");
    await waitFor(() => !isRunning(pid), WAIT_MS, "the application to exit");
  }

  test("a save by the command harness while the window is open outlives the window's exit", async () => {
    const home = makeHome();
    mkdirSync(dirname(storeFile(home)), { recursive: true });
    writeFileSync(storeFile(home), JSON.stringify({ settings: { localRootFolder: "/srv/old" } }));
    const session = await launch({ home });
    try {
      await session.waitForPage();
      // The page has read the store: the window's copy holds the old folder.
      await waitFor(
        async () => (await session.invoke("get_settings")).value?.localRootFolder === "/srv/old",
        WAIT_MS,
        "the window's settings",
      );
      invoke(home, "save_settings", { settings: { localRootFolder: "/srv/new" } });
      const saved = readFileSync(storeFile(home), "utf8");
      assert.match(saved, /"localRootFolder": "\/srv\/new"/);

      await closeWindow(session);
      assert.equal(readFileSync(storeFile(home), "utf8"), saved);
      assert.equal(JSON.parse(invoke(home, "get_settings", {})).localRootFolder, "/srv/new");
    } finally {
      await session.close();
      rmSync(home, { recursive: true, force: true });
    }
  });

  test("an access key of 64 MiB is refused with a text and the window lives on", async () => {
    const session = await launch();
    try {
      await session.waitForPage();
      // Building and sending 64 MiB outlasts WebDriver's 30 s script time-out on a busy machine.
      await session.setTimeouts({ script: 120000 });
      const pid = session.appPid();
      const answer = await session.executeAsync(
        `const done = arguments[0];
         const settings = { apiKey: "k".repeat(64 * 1024 * 1024), serverEndpoint: "https://shop.example" };
         window.webkit.messageHandlers.vellomar.postMessage({ cmd: "save_settings", args: { settings } })
           .then(() => done("saved"), (error) => done(error.message));`,
      );
      assert.equal(answer, "Failed to save settings: the access key is longer than 65536 bytes");
      assert.ok(isRunning(pid));
      assert.deepEqual(await session.invoke("select_folder"), { ok: true, value: null });
    } finally {
      await session.close();
    }
  });

  test("an unreadable store file survives a start and close, and is kept beside itself when replaced", async () => {
    const settings = JSON.stringify({
      settings: { localRootFolder: "/srv/photos", serverEndpoint: "https://shop.example" },
    });
    for (const [name, original] of [
      // Valid settings behind the byte-order mark an editor wrote.
      ["byte-order mark", Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(settings)])],
      ["damaged", Buffer.from(settings.slice(0, 40))],
    ]) {
      const home = makeHome();
      mkdirSync(dirname(storeFile(home)), { recursive: true });
      writeFileSync(storeFile(home), original);
      const besideStore = () =>
        readdirSync(dirname(storeFile(home)))
          .filter((file) => file.startsWith(".vellomar.dat"))
          .sort();

      let session = await launch({ home });
      try {
        await session.waitForPage();
        assert.equal((await session.invoke("get_settings")).value.localRootFolder, null, name);
        await closeWindow(session);
      } finally {
        await session.close({ keepHome: true });
      }
      assert.deepEqual(readFileSync(storeFile(home)), original, name);
      assert.deepEqual(besideStore(), [".vellomar.dat"], name);

      session = await launch({ home });
      try {
        await session.waitForPage();
        const saved = await session.invoke("save_settings", { settings: { serverEndpoint: "https://new.example" } });
        assert.equal(saved.ok, true, saved.error);
        assert.deepEqual(besideStore(), [".vellomar.dat", ".vellomar.dat.unreadable"], name);
        assert.deepEqual(readFileSync(`${storeFile(home)}.unreadable`), original, name);
        const stored = JSON.parse(readFileSync(storeFile(home), "utf8"));
        assert.equal(stored.settings.serverEndpoint, "https://new.example", name);
      } finally {
        await session.close();
      }
    }
  });
});

describe("dark mode", () => {
  // Native controls without the page's own styles, on the Settings page: WebKit draws these.
  const CONTROLS = `
    const box = document.createElement("div");
    box.id = "native-controls";
    box.style.cssText = "position:fixed;left:300px;top:120px;z-index:9999;display:grid;" +
      "grid-template-columns:repeat(3,200px);gap:24px;padding:24px;background:transparent";
    box.innerHTML =
      '<select id="c-select"><option>A4 print</option></select>' +
      '<input id="c-number" type="number" value="12">' +
      '<input id="c-date" type="date" value="2024-06-11">' +
      '<input id="c-check" type="checkbox" style="width:32px;height:32px">' +
      '<textarea id="c-text" rows="3">one&#10;two&#10;three&#10;four&#10;five</textarea>' +
      '<div id="c-scroll" style="overflow:scroll;height:90px"><div style="height:600px;width:600px"></div></div>';
    document.body.appendChild(box);
    document.getElementById("c-scroll").scrollTop = 1;
  `;
  // Not the checkbox: WebKitGTK's own theme keeps the face of an unchecked checkbox or radio white
  // in dark mode (only its border darkens), whatever the page or the shell asks for.
  const IDS = ["c-select", "c-number", "c-date", "c-text"];

  /** The mean brightness (0 to 1) of each control in a screenshot of the window. */
  async function brightness(theme, folder) {
    const session = await launch({ env: { GTK_THEME: theme } });
    try {
      await session.waitForPage();
      await showSettings(session);
      await session.execute(CONTROLS);
      const rects = await session.execute(
        `return arguments[0].map((id) => { const r = document.getElementById(id).getBoundingClientRect();
           return [Math.round(r.x) + 2, Math.round(r.y) + 2, Math.round(r.width) - 4, Math.round(r.height) - 4]; });`,
        IDS,
      );
      const dark = await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`);
      // The display shows the controls only once the web view has painted them.
      await afterPaint(session);
      const shot = screenshot(join(folder, `${theme.replace(/\W/g, "-")}.png`));
      const means = rects.map(([x, y, w, h]) =>
        Number(
          execFileSync(
            "convert",
            [shot, "-crop", `${w}x${h}+${x}+${y}`, "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"],
            { encoding: "utf8" },
          ),
        ),
      );
      return { dark, means: Object.fromEntries(IDS.map((id, i) => [id, means[i]])) };
    } finally {
      await session.close();
    }
  }

  test("native inputs, selects, spinners and scroll areas follow the GTK theme", async () => {
    const folder = mkdtempSync(join(tmpdir(), "vellomar-dark-"));
    try {
      const dark = await brightness("Adwaita:dark", folder);
      const light = await brightness("Adwaita", folder);
      assert.equal(dark.dark, true);
      assert.equal(light.dark, false);
      for (const id of IDS) {
        assert.ok(dark.means[id] < 0.35, `${id} in the dark theme: ${dark.means[id]}`);
        assert.ok(light.means[id] > 0.65, `${id} in the light theme: ${light.means[id]}`);
      }
    } finally {
      if (!process.env.VELLOMAR_KEEP_SCREENSHOTS) rmSync(folder, { recursive: true, force: true });
      else console.log(`screenshots in ${folder}`);
    }
  });
});
