// The real application under Xvfb, driven through WebKitWebDriver: the window opens on the
// embedded page, commands round-trip through the bridge, bytes travel as bytes, the page's origin
// behaves as the page needs, and the process ends by itself when its window closes.

import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { isRunning, launch, makeHome, waitFor } from "../support/webdriver.mjs";

describe("the window on the embedded page", () => {
  let session;
  before(async () => {
    session = await launch();
    await session.waitForPage();
  });
  after(async () => {
    await session?.close();
  });

  test("opens window main at 1200 x 800 on the start page", async () => {
    assert.equal(await session.title(), "Vellomar - Gallery Manager");
    // The start page; the page's router may already have shown it under "/".
    assert.match(await session.url(), /^vellomar:\/\/localhost\/(index\.html)?$/);
    const rect = await session.windowRect();
    assert.equal(rect.width, 1200);
    assert.equal(rect.height, 800);
  });

  test("round-trips the program's commands with the bridge's texts", async () => {
    assert.deepEqual(await session.invoke("select_folder", { anything: 1 }), { ok: true, value: null });
    assert.deepEqual(await session.invoke("get_setting"), { ok: false, error: "Command get_setting not found" });
    assert.deepEqual(await session.invoke("Get_settings"), { ok: false, error: "Command Get_settings not found" });
    assert.deepEqual(await session.invoke("get_gallery", {}), {
      ok: false,
      error: "invalid args `id` for command `get_gallery`: command get_gallery missing required key id",
    });
  });

  test("the page's own invoke rejects with the text itself", async () => {
    const rejection = await session.executeAsync(
      `const done = arguments[0];
       window.webkit.messageHandlers.vellomar.postMessage({ cmd: "nope", args: {} })
         .then(() => done("resolved"), (error) => done([error instanceof Error, error.message]));`,
    );
    assert.deepEqual(rejection, [true, "Command nope not found"]);
  });

  test("plug-in commands are checked against the capability and the scope", async () => {
    assert.deepEqual(await session.invoke("plugin:fs|remove", { path: session.home }), {
      ok: false,
      error: "Command plugin:fs|remove not allowed for window main",
    });
    assert.deepEqual(await session.invoke("plugin:fs|exists", { path: session.home }), { ok: true, value: true });
    assert.deepEqual(await session.invoke("plugin:fs|exists", { path: "/etc/hostname" }), {
      ok: false,
      error: "forbidden path: /etc/hostname",
    });
  });

  test("bytes travel as bytes in both directions", async () => {
    const original = randomBytes(1 << 20);
    const path = join(session.home, "original.bin");
    writeFileSync(path, original);
    const read = await session.executeAsync(
      `const [path, done] = arguments;
       window.webkit.messageHandlers.vellomar.postMessage({ cmd: "plugin:fs|read_file", args: { path } })
         .then((bytes) => done({ isBuffer: bytes instanceof ArrayBuffer, hex: Array.from(new Uint8Array(bytes), (b) => b.toString(16).padStart(2, "0")).join("") }),
               (error) => done({ error: error.message }));`,
      path,
    );
    assert.equal(read.isBuffer, true, JSON.stringify(read).slice(0, 200));
    assert.equal(read.hex, original.toString("hex"));

    const copy = join(session.home, "copy.bin");
    const written = await session.executeAsync(
      `const [path, hex, done] = arguments;
       const bytes = new Uint8Array(hex.match(/../g).map((h) => parseInt(h, 16)));
       window.webkit.messageHandlers.vellomar.postMessage({ cmd: "plugin:fs|write_file", args: { path }, data: bytes.buffer })
         .then((answer) => done({ answer }), (error) => done({ error: error.message }));`,
      copy,
      original.subarray(0, 4096).toString("hex"),
    );
    assert.deepEqual(written, { answer: null });
    assert.deepEqual(readFileSync(copy), original.subarray(0, 4096));

    const refused = await session.executeAsync(
      `const done = arguments[0];
       window.webkit.messageHandlers.vellomar.postMessage({ cmd: "plugin:fs|read_file", args: { path: "/etc/hostname" } })
         .then(() => done("read"), (error) => done(error.message));`,
    );
    assert.equal(refused, "forbidden path: /etc/hostname");
  });

  test("the settings commands open their root folder to the page through window main", async () => {
    // /var/tmp lies outside the six folders the page may read at start.
    const root = mkdtempSync("/var/tmp/vellomar-e2e-root-");
    try {
      writeFileSync(join(root, "picture.jpg"), "jpeg");
      const path = join(root, "picture.jpg");
      assert.deepEqual(await session.invoke("plugin:fs|exists", { path }), { ok: false, error: `forbidden path: ${path}` });
      // The save may fail later for want of an unlocked keyring; the folder is added before that.
      await session.invoke("save_settings", {
        settings: { apiKey: null, owner: null, dataFolder: null, localRootFolder: root, serverEndpoint: null },
      });
      assert.deepEqual(await session.invoke("plugin:fs|exists", { path }), { ok: true, value: true });
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });

  test("the origin is a secure context with no shell object in the page", async () => {
    const facts = await session.execute(
      `return { secure: window.isSecureContext, origin: location.origin,
                globals: Object.getOwnPropertyNames(window).filter((k) => /vellomar|tauri/i.test(k)) };`,
    );
    assert.deepEqual(facts, { secure: true, origin: "vellomar://localhost", globals: [] });
    const clipboard = await session.executeAsync(
      `const done = arguments[0];
       navigator.clipboard.writeText("gallery link").then(() => done("written"), (error) => done(error.name));`,
    );
    assert.equal(clipboard, "written");
  });

  test("requests to plain-http hosts are ordinary CORS requests, not mixed content", async () => {
    let origin;
    const server = createServer((request, response) => {
      origin = request.headers.origin;
      response.writeHead(200, { "access-control-allow-origin": "*", "content-type": "application/json" });
      response.end('{"answer":42}');
    });
    await new Promise((done) => server.listen(0, "127.0.0.1", done));
    try {
      const url = `http://127.0.0.1:${server.address().port}/api/Gallery`;
      const answer = await session.executeAsync(
        `const [url, done] = arguments;
         fetch(url).then((r) => r.json()).then((j) => done(j.answer), (error) => done(String(error)));`,
        url,
      );
      assert.equal(answer, 42);
      assert.equal(origin, "vellomar://localhost");
    } finally {
      server.close();
    }
  });

  test("the page's files come with their content types", async () => {
    const types = await session.executeAsync(
      `const done = arguments[0];
       const script = document.querySelector("script[src]").getAttribute("src");
       const paths = ["/", "/settings", "/galleries/abc", "/index.html/", "/logo%2Esvg", "/logo.png", script];
       Promise.all(paths.map((p) => fetch(p).then((r) => [p, r.status, r.headers.get("content-type")])))
         .then(done, (e) => done(String(e)));`,
    );
    const byPath = Object.fromEntries(types.map(([path, status, type]) => [path.startsWith("/assets/") ? "script" : path, [status, type]]));
    assert.deepEqual(byPath, {
      "/": [200, "text/html"],
      "/settings": [200, "text/html"],
      "/galleries/abc": [200, "text/html"],
      "/index.html/": [200, "text/html"],
      "/logo%2Esvg": [200, "image/svg+xml"],
      "/logo.png": [200, "image/png"],
      script: [200, "text/javascript"],
    });
  });

  test("a reload on a route of the page gets the document", async () => {
    await session.execute(`history.pushState({}, "", "/galleries/abc");`);
    await session.refresh();
    await session.waitForPage();
    assert.equal(await session.url(), "vellomar://localhost/galleries/abc");
    await session.navigate("vellomar://localhost/index.html");
    await session.waitForPage();
  });

  test("the window cannot be made smaller than 800 x 600", async () => {
    await session.setWindowRect({ width: 500, height: 400 });
    const rect = await waitFor(async () => {
      const r = await session.windowRect();
      return r.width !== 1200 ? r : null;
    }, 30000, "the window to resize");
    assert.ok(rect.width >= 800 && rect.height >= 600, JSON.stringify(rect));
    await session.setWindowRect({ width: 1200, height: 800 });
  });
});

describe("the life of the application", () => {
  test("local storage survives a restart", async () => {
    const home = makeHome();
    const first = await launch({ home });
    await first.waitForPage();
    await first.execute(`localStorage.setItem("vellomar.smoke", "kept");`);
    await first.close({ keepHome: true });

    const second = await launch({ home });
    try {
      await second.waitForPage();
      assert.equal(await second.execute(`return localStorage.getItem("vellomar.smoke");`), "kept");
    } finally {
      await second.close();
    }
  });

  test("the process ends by itself when its window closes", async () => {
    const session = await launch();
    try {
      await session.waitForPage();
      const pid = session.appPid();
      assert.ok(pid, "the application's process");
      // Close the window only; the driver stays up, so only the application can end the process.
      await session.request("DELETE", "/window");
      await waitFor(() => !isRunning(pid), 15000, "the application to exit");
      const storeFile = join(session.home, ".local/share/com.brannock.vellomar/.vellomar.dat");
      // The page asked for the settings at start; a store that was only read is not written.
      assert.ok(!existsSync(storeFile), "no store written at exit");
    } finally {
      await session.close();
    }
  });
});

describe("the opener", () => {
  test("hands clicked web links to the system's handler by the click rule", async () => {
    const home = makeHome();
    const log = join(home, "opened.log");
    // A stand-in for the default browser and mail program: records what it is given.
    const applications = join(home, ".local/share/applications");
    mkdirSync(applications, { recursive: true });
    writeFileSync(
      join(applications, "record-url.desktop"),
      `[Desktop Entry]\nType=Application\nName=Record\nExec=sh -c 'echo "$1" >> ${log}' record %u\n` +
        "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n",
    );
    writeFileSync(
      join(home, ".config/mimeapps.list"),
      "[Default Applications]\n" +
        ["http", "https", "mailto", "tel"].map((s) => `x-scheme-handler/${s}=record-url.desktop`).join("\n") +
        "\n",
    );
    const session = await launch({ home });
    try {
      await session.waitForPage();
      await session.execute(`
        const add = (id, href, target) => {
          const a = document.createElement("a");
          a.id = id; a.href = href; if (target) a.target = target; a.textContent = id;
          a.style.cssText = "position:fixed;top:" + (10 + 30 * document.querySelectorAll("a.t").length) + "px;left:400px;z-index:9999";
          a.className = "t";
          document.body.appendChild(a);
        };
        add("blank", "https://example.invalid/blank", "_blank");
        add("mail", "mailto:studio@example.invalid", "_blank");
        add("ftp", "ftp://example.invalid/file", "_blank");
        add("plain", "https://example.invalid/plain");
        add("handled", "https://example.invalid/handled", "_blank");
        add("last", "https://example.invalid/last", "_blank");
        document.getElementById("handled").addEventListener("click", (e) => e.preventDefault());
        window.__navigations = 0;
      `);
      await session.click(await session.findElement("#blank"));
      await session.click(await session.findElement("#mail"));
      await session.click(await session.findElement("#ftp"));
      await session.click(await session.findElement("#handled"));
      const click = (id, init) =>
        session.execute(
          `const [id, init] = arguments;
           const event = new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...init });
           document.getElementById(id).dispatchEvent(event);
           return event.defaultPrevented;`,
          id,
          init,
        );
      assert.equal(await click("plain", { ctrlKey: true }), true);
      assert.equal(await click("plain", { shiftKey: true }), true);
      assert.equal(await click("blank", { altKey: true }), false);
      assert.equal(await click("blank", { metaKey: true }), false);
      assert.equal(await click("blank", { button: 1 }), false);
      // Every click that must not open anything came before this one, so by the time its link is
      // recorded a wrongly opened link has been handed over too.
      await session.click(await session.findElement("#last"));

      const expected = [
        "https://example.invalid/blank",
        "mailto:studio@example.invalid",
        "https://example.invalid/plain",
        "https://example.invalid/plain",
        "https://example.invalid/last",
      ];
      const opened = await waitFor(() => {
        if (!existsSync(log)) return null;
        const lines = readFileSync(log, "utf8").trim().split("\n");
        return lines.length >= expected.length && lines.includes("https://example.invalid/last") ? lines : null;
      }, 20000, "the handler to record the links");
      assert.deepEqual(opened.sort(), expected.sort());
      assert.match(await session.url(), /^vellomar:\/\/localhost\//);
    } finally {
      await session.close();
    }
  });
});
