// Benchmark of the gallery list with many local galleries, in the real window under Xvfb (through
// WebKitWebDriver). It writes COUNT gallery folders (2,000 by default) straight into a throw-away
// root folder, as create_gallery and the first import would leave them (metadata.json, originals
// with a few files, a cover thumbnail), then prints:
// - the time from opening the list's route to the first cards painted, and to every drawn card's
//   cover painted (target for the first: < 1 s);
// - per keystroke in the search field: from the input event to the next painted frame, typing a
//   search that narrows to one gallery and erasing it again (target: < 50 ms a keystroke);
// - how many cards the page drew, of how many galleries.
//
//   cmake -S . -B build-bench -G Ninja && cmake --build build-bench --target vellomar
//   VELLOMAR_APP=build-bench/src/app/vellomar xvfb-run -a dbus-run-session -- node bench/ui/gallery-list.mjs [COUNT]
//
// BENCH_RUNS (default 3) sets how many times the route is opened.

import { execFileSync } from "node:child_process";
import { linkSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { launchStudio } from "../../ui/e2e/support/app.mjs";
import { median } from "../../ui/e2e/support/measure.mjs";

const count = Number(process.argv[2] ?? 2000);
const runs = Number(process.env.BENCH_RUNS ?? 3);
const SEARCH = "gallery 01999";

const ms = (value) => `${value.toFixed(1)} ms`;

/** The gallery identifiers: 12 characters, like those create_gallery draws. */
const idOf = (n) => `bench${String(n).padStart(7, "0")}`;

function writeGalleries(root, cover) {
  const start = Date.parse("2024-01-01T00:00:00Z");
  for (let n = 0; n < count; n++) {
    const id = idOf(n);
    const folder = join(root, id);
    mkdirSync(join(folder, "originals"), { recursive: true });
    mkdirSync(join(folder, "thumbnails"), { recursive: true });
    for (const name of ["a.jpg", "b.jpg", "c.jpg"]) writeFileSync(join(folder, "originals", name), "");
    linkSync(cover, join(folder, "thumbnails", "a.jpg"));
    const record = {
      id,
      galleryId: id,
      name: `Gallery ${String(n).padStart(5, "0")}`,
      description: null,
      galleryDate: null,
      isPublic: n % 3 !== 0,
      hasPassword: false,
      createdAt: new Date(start + n * 60_000).toISOString().replace("Z", "+00:00"),
      pictureCount: 3,
      defaultPicturePrice: null,
      syncedToCloud: n % 4 === 0,
      thumbnailPictureId: `${id}_0`,
      thumbnailUrl: "thumbnails/a.jpg",
      shouldSync: false,
      syncedPictures: [],
    };
    writeFileSync(join(folder, "metadata.json"), JSON.stringify(record, null, 2));
  }
}

// Opens the list from the dashboard and answers when the first cards, then every drawn cover,
// have been painted (the frame after the DOM held them).
const OPEN_LIST = `
  const done = arguments[arguments.length - 1];
  const frame = () => new Promise((next) => requestAnimationFrame(() => next()));
  const start = performance.now();
  document.querySelector('nav a[href="/galleries"]').click();
  (async () => {
    while (document.querySelectorAll("[data-gallery-card]").length === 0) await frame();
    await frame();
    const cards = performance.now() - start;
    const covered = () =>
      Array.from(document.querySelectorAll("[data-gallery-card]")).every((card) => {
        const img = card.querySelector("img");
        return img && img.complete && img.naturalWidth > 0;
      });
    while (!covered()) await frame();
    await frame();
    done({
      cards,
      covers: performance.now() - start,
      drawn: document.querySelectorAll("[data-gallery-card]").length,
      images: document.querySelectorAll("[data-gallery-card] img").length,
    });
  })().catch((error) => done({ error: String(error) }));
`;

// Types the search one character at a time, then erases it, as the keyboard would: each step is
// one input event on the field, timed to the next painted frame.
const TYPE_SEARCH = `
  const [text, done] = arguments;
  const frame = () => new Promise((next) => requestAnimationFrame(() => next()));
  const field = document.querySelector('[data-screen="galleries"] input[type="search"]');
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
  (async () => {
    field.focus();
    await frame();
    // A frame with nothing to do, for comparison.
    const idleStart = performance.now();
    await frame();
    await frame();
    const idle = (performance.now() - idleStart) / 2;
    const steps = [];
    const values = [];
    for (let i = 1; i <= text.length; i++) values.push(text.slice(0, i));
    for (let i = text.length - 1; i >= 0; i--) values.push(text.slice(0, i));
    for (const value of values) {
      const start = performance.now();
      setValue.call(field, value);
      field.dispatchEvent(new InputEvent("input", { bubbles: true, data: value.slice(-1) }));
      const handled = performance.now() - start;
      await frame();
      steps.push({
        value,
        ms: performance.now() - start,
        handled,
        cards: document.querySelectorAll("[data-gallery-card]").length,
      });
    }
    done({ steps, idle });
  })().catch((error) => done({ error: String(error) }));
`;

const work = mkdtempSync(join(tmpdir(), "vellomar-list-bench-"));
let studio;
try {
  const cover = join(work, "cover.jpg");
  execFileSync("convert", ["-size", "800x450", "plasma:", "-quality", "75", cover]);
  studio = await launchStudio();
  const { session } = studio;
  await session.setWindowRect({ width: 1200, height: 800 });
  await session.setTimeouts({ script: 120000 });
  const writing = Date.now();
  writeGalleries(studio.root, cover);
  console.log(`${count} galleries written in ${Date.now() - writing} ms`);

  const opened = [];
  for (let run = 0; run < runs; run++) {
    await session.click(await session.findElement('nav a[href="/"]'));
    const result = await session.executeAsync(OPEN_LIST);
    if (result.error) throw new Error(result.error);
    opened.push(result);
    console.log(
      `open ${run + 1}: cards painted ${ms(result.cards)}, covers painted ${ms(result.covers)}, ` +
        `${result.drawn} cards drawn (${result.images} images) of ${count} galleries`,
    );
  }
  console.log(
    `open, median: cards ${ms(median(opened.map((r) => r.cards)))}, covers ${ms(median(opened.map((r) => r.covers)))}`,
  );

  const typed = await session.executeAsync(TYPE_SEARCH, SEARCH);
  if (typed.error) throw new Error(typed.error);
  const { steps, idle } = typed;
  const times = steps.map((step) => step.ms);
  for (const step of steps) {
    const value = JSON.stringify(step.value).padEnd(17);
    console.log(`  ${value} ${ms(step.ms).padStart(9)} (handled in ${ms(step.handled)})  ${step.cards} cards`);
  }
  console.log(
    `keystrokes: ${steps.length}, median ${ms(median(times))}, slowest ${ms(Math.max(...times))} ` +
      `(an idle frame: ${ms(idle)})`,
  );
} finally {
  await studio?.close();
  rmSync(work, { recursive: true, force: true });
}
