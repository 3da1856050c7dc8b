// Screenshots of the Kestrune card on the Settings page: an address typed with blanks and
// trailing slashes and tested against a fake Kestrune, a failed test in red, the removal, each in
// light and dark mode and in French. Not part of the test suite.
//
//   VELLOMAR_APP=<binary> xvfb-run -a -s "-screen 0 1280x900x24" ../tests/support/with_keyring.sh \
//     node e2e/screenshots/server-card.mjs <output folder>

import { join } from "node:path";

import { waitFor } from "../support/webdriver.mjs";
import { goTo, launchStudio, requireKeyring, screenshot } from "../support/app.mjs";
import { closedPort, kestruneSuccess, startFakeServer } from "../support/fake-server.mjs";
import { compileLocales, looks, outputFolder } from "../support/looks.mjs";
import { retype } from "../support/page.mjs";

const out = outputFolder("server-card.mjs");
const locales = compileLocales(["fr_BE"]);

// Requests under the path prefix /slow wait until the script has taken the "Testing..." picture.
let release = () => {};
const kestrune = await startFakeServer(async (request) => {
  if (request.path.startsWith("/slow/")) await new Promise((done) => (release = done));
  return kestruneSuccess([]);
});
requireKeyring();

const statusText = (session) =>
  session.execute(`return document.querySelector("[data-screen=settings] [role=status]")?.textContent ?? null;`);

async function saveAndTest(session, typed, whileTesting) {
  await retype(session, await session.findElement("[data-screen=settings] input[type=url]"), typed);
  // The click clears the line at once; it comes back when the test has ended.
  await session.click(await session.findElement("[data-screen=settings] form button[type=submit]"));
  if (whileTesting) await whileTesting();
  await waitFor(
    () =>
      session.execute(`const button = document.querySelector("[data-screen=settings] form button");
        return !button.disabled && !!document.querySelector("[data-screen=settings] [role=status]");`),
    45000,
    "the card's result line",
  );
}

async function shoot(name, env) {
  const studio = await launchStudio({ settings: { apiKey: "studio-key" }, env });
  try {
    const { session } = studio;
    await session.setWindowRect({ width: 1200, height: 800 });
    await goTo(session, "/settings", "settings");

    await saveAndTest(session, `  ${kestrune.url}//  `);
    const shown = await session.execute(
      `return document.querySelector("[data-screen=settings] input[type=url]").value;`,
    );
    const stored = await session.execute(`return localStorage.getItem("vellomar.kestruneUrl");`);
    console.log(
      name,
      "connected:",
      JSON.stringify(await statusText(session)),
      "field:",
      JSON.stringify(shown),
      "stored:",
      stored,
    );
    screenshot(join(out, `${name}-connected.png`));

    await saveAndTest(session, `${kestrune.url}/slow`, async () => {
      await waitFor(
        () => session.execute(`return document.querySelector("[data-screen=settings] form button").disabled;`),
        20000,
        "the testing state",
      );
      screenshot(join(out, `${name}-testing.png`));
      release();
    });

    await saveAndTest(session, `http://127.0.0.1:${await closedPort()}`);
    console.log(name, "failed:", JSON.stringify(await statusText(session)));
    screenshot(join(out, `${name}-failed.png`));

    await saveAndTest(session, "");
    console.log(name, "removed:", JSON.stringify(await statusText(session)));
    screenshot(join(out, `${name}-removed.png`));
  } finally {
    await studio.close();
  }
}

try {
  for (const look of looks(locales)) await shoot(look.name, look.env);
  const tests = kestrune.requests.filter((r) => r.path.endsWith("/api/Gallery"));
  console.log("requests:", tests.length, "ApiKey:", tests.map((r) => r.headers.apikey).join(","));
} finally {
  await kestrune.close();
  locales.remove();
}
