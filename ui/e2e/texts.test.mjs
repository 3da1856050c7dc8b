// Texts the Settings page gets from the user and from the cloud shop, in the real web view: a
// price written with a decimal comma, a save that the shop answers without the list, and a
// refusal whose body is one long word.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { launchStudio, requireKeyring } from "./support/app.mjs";
import { startFakeServer } from "./support/fake-server.mjs";
import { clickButton, erase, poller } from "./support/page.mjs";

/** The formats card and the room the page takes, read in one script. */
function page(session) {
  return session.execute(`
    const card = document.querySelector('[data-card="formats"]');
    const main = document.querySelector("main");
    const line = card?.querySelector('[role="status"]');
    const save = Array.from(card?.querySelectorAll("button") ?? []).pop();
    return {
      prices: Array.from(card?.querySelectorAll('input[type="number"]') ?? [], (input) => ({
        invalid: input.getAttribute("aria-invalid"),
        badInput: input.validity.badInput,
      })),
      save: save ? { text: save.textContent, disabled: save.disabled } : null,
      status: line
        ? {
            ok: line.dataset.ok === "true",
            start: line.textContent.slice(0, 40),
            length: line.textContent.length,
            title: line.title.length,
            height: line.getBoundingClientRect().height,
            lineHeight: parseFloat(getComputedStyle(line).lineHeight),
            inside: line.getBoundingClientRect().right <= card.getBoundingClientRect().right,
          }
        : null,
      sideways: main.scrollWidth - main.clientWidth,
    };
  `);
}

const pageWhen = poller(page);

const formats = [
  { id: 1, name: "Digital photo", price: 5, isDigital: true, sortOrder: 0 },
  { id: 2, name: "Print A4", price: 12, isDigital: false, sortOrder: 1 },
];

describe("the sale formats' texts", () => {
  let studio;
  let shop;
  let answer;
  before(async () => {
    requireKeyring();
    shop = await startFakeServer((request) => {
      if (request.path !== "/api/Ingest/formats") return { status: 200, json: [] };
      if (request.method === "GET") return { status: 200, json: formats };
      return answer;
    });
    studio = await launchStudio({ settings: { apiKey: "texts-key", serverEndpoint: shop.url } });
  });
  after(async () => {
    await studio?.close();
    await shop?.close();
  });

  test("a decimal comma, a save without a list, a refusal of 300 KB", async () => {
    const { session } = studio;
    await session.click(await session.findElement('nav a[href="/settings"]'));
    await pageWhen(session, (p) => p.prices.length === 2, "the shop's formats");
    const price = (await session.findElements('[data-card="formats"] input[type="number"]'))[1];

    // The web view cannot read "12,5": the price is no number, not a free print.
    await erase(session, price);
    await session.sendKeys(price, "12,5");
    let shown = await pageWhen(session, (p) => p.prices[1].badInput, "the unreadable price");
    assert.deepEqual(shown.prices[1], { invalid: "true", badInput: true });
    assert.equal(shown.save.disabled, true);

    // Emptied, the field gives 0.
    await erase(session, price);
    shown = await pageWhen(session, (p) => !p.prices[1].badInput && p.save.disabled === false, "an emptied price");
    assert.equal(shown.prices[1].invalid, "false");

    // A 204 is a save.
    answer = { status: 204, text: "" };
    await clickButton(session, "Save the formats", '[data-card="formats"]');
    shown = await pageWhen(session, (p) => p.status !== null, "the answer to the save");
    assert.deepEqual([shown.status.ok, shown.status.start], [true, "Formats saved"]);
    const put = shop.requests.find((request) => request.method === "PUT");
    assert.deepEqual(
      put.json.map(({ name, price }) => [name, price]),
      [
        ["Digital photo", 5],
        ["Print A4", 0],
      ],
    );

    // A refusal of one long word stays inside its card in a few lines, the whole on hover.
    const body = "E".repeat(300_000);
    answer = { status: 500, text: body };
    // The saved rows are drawn afresh.
    const savedPrice = (await session.findElements('[data-card="formats"] input[type="number"]'))[1];
    await session.sendKeys(savedPrice, "3");
    await clickButton(session, "Save the formats", '[data-card="formats"]', { enabled: true });
    shown = await pageWhen(session, (p) => p.status?.ok === false, "the refusal");
    const label = "The formats could not be saved. ";
    assert.equal(shown.status.length, label.length + body.length);
    assert.equal(shown.status.title, label.length + body.length);
    assert.equal(shown.status.inside, true);
    assert.ok(shown.status.height <= 3 * shown.status.lineHeight + 1, `${shown.status.height} px high`);
    assert.equal(shown.sideways, 0);
  });
});
