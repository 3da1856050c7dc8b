// Only the application's own page reaches the command bridge: a frame of another origin inside the
// page (the page has no content-security policy, so one can be placed there) and a document of
// another origin that the window itself was led to get one refusal for every command, while the
// page itself goes on being answered.

import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { launch, waitFor } from "./support/webdriver.mjs";

const REFUSAL = "The command bridge answers only the application's own page";

/**
 * A document that calls each command through its own window's bridge and hands the outcomes to
 * its parent, keeping them as `window.__outcomes` too for when it is the top document:
 * [{ cmd, answer } | { cmd, error } | { cmd, missing: true }].
 */
function callingDocument(calls) {
  return `<!doctype html><script>
    const calls = ${JSON.stringify(calls)};
    const bridge = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vellomar;
    Promise.all(calls.map(([cmd, args]) => bridge
      ? bridge.postMessage({ cmd, args }).then(
          (answer) => ({ cmd, answer: typeof answer }),
          (error) => ({ cmd, error: error instanceof Error ? error.message : String(error) }))
      : { cmd, missing: true }))
      .then((outcomes) => {
        window.__outcomes = outcomes;
        parent.postMessage({ outcomes }, "*");
      });
  </script>`;
}

/** A plain http server on 127.0.0.1 answering every request with `html`; its address is `url`. */
async function serveHtml(html) {
  const server = createServer((request, response) => {
    response.writeHead(200, { "Content-Type": "text/html" });
    response.end(html);
  });
  await new Promise((listening) => server.listen(0, "127.0.0.1", listening));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => new Promise((closed) => server.close(closed)),
  };
}

/** Places a frame in the page and gives what it posts to its parent. */
async function outcomesOfFrame(session, attributes) {
  await session.execute(
    `window.__outcomes = undefined;
     window.addEventListener("message", (event) => { if (event.data && event.data.outcomes) window.__outcomes = event.data.outcomes; });
     const frame = document.createElement("iframe");
     for (const [name, value] of Object.entries(arguments[0])) frame.setAttribute(name, value);
     document.body.appendChild(frame);`,
    attributes,
  );
  return waitFor(() => session.execute("return window.__outcomes ?? null;"), 20000, "the frame's outcomes");
}

describe("the command bridge and the documents of other origins", () => {
  let session;
  let server;
  const calls = (home) => [
    ["get_settings", {}],
    ["get_galleries", {}],
    ["plugin:fs|read_dir", { path: home }],
    ["plugin:fs|read_text_file", { path: `${home}/secret.txt` }],
    ["plugin:fs|read_file", { path: `${home}/secret.txt` }],
    ["plugin:opener|open_url", { url: "https://example.com/" }],
  ];

  before(async () => {
    session = await launch();
    await session.waitForPage();
    writeFileSync(join(session.home, "secret.txt"), "secret");
    server = await serveHtml(callingDocument(calls(session.home)));
  });
  after(async () => {
    await session?.close();
    await server?.close();
  });

  test("a frame of another origin is refused every command with one text", async () => {
    const outcomes = await outcomesOfFrame(session, { src: `${server.url}/frame.html` });
    assert.deepEqual(
      outcomes,
      calls(session.home).map(([cmd]) => ({ cmd, error: REFUSAL })),
    );
  });

  test("a frame of the page's own origin reaches nothing through its own window either", async () => {
    const outcomes = await outcomesOfFrame(session, { srcdoc: callingDocument([["get_galleries", {}]]) });
    assert.deepEqual(outcomes, [{ cmd: "get_galleries", error: REFUSAL }]);
  });

  // A script may still lead the window away (only link clicks are kept in the page): the document
  // it leads to has the extension's wrapper on its bridge, as the top document, and is refused by it.
  test("a top document of another origin is refused every command with one text", async () => {
    const page = await session.url();
    await session.execute("location.href = arguments[0];", `${server.url}/top.html`);
    const outcomes = await waitFor(
      () =>
        session.execute("return location.origin === arguments[0] ? (window.__outcomes ?? null) : null;", server.url),
      20000,
      "the top document's outcomes",
    );
    assert.deepEqual(
      outcomes,
      calls(session.home).map(([cmd]) => ({ cmd, error: REFUSAL })),
    );
    await session.navigate(page);
    await session.waitForPage();
  });

  test("the page itself is still answered, bytes included", async () => {
    assert.deepEqual(await session.invoke("plugin:fs|exists", { path: session.home }), { ok: true, value: true });
    // No root folder is set: the command itself answers.
    assert.deepEqual(await session.invoke("get_galleries"), { ok: false, error: "Settings not found" });
    assert.equal((await session.invoke("get_settings")).ok, true);
    assert.deepEqual(await session.invoke("nope"), { ok: false, error: "Command nope not found" });
    const read = await session.executeAsync(
      `const [path, done] = arguments;
       window.webkit.messageHandlers.vellomar.postMessage({ cmd: "plugin:fs|read_file", args: { path } })
         .then((bytes) => done(new TextDecoder().decode(bytes)), (error) => done({ error: error.message }));`,
      join(session.home, "secret.txt"),
    );
    assert.equal(read, "secret");
  });
});
