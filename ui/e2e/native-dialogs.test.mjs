// The application's native dialogs answered through real input on the test display: what the page
// gets back from each, and what a chosen file or folder opens to the page's file access; their
// texts in the language the page shows, and the page's alerts as dialogs of the application.

import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, describe, test } from "node:test";

import { launch, waitFor } from "./support/webdriver.mjs";
import {
  acceptAlert,
  ALERT_TITLE,
  answerQuestion,
  cancelDialog,
  chooseFiles,
  chooseFolder,
  dialogTexts,
  openDialogs,
  saveAs,
} from "./support/native-dialogs.mjs";
import { canReadMenus } from "./support/real-input.mjs";
import { clickButton, WAIT_MS } from "./support/page.mjs";

const IMAGES = [{ name: "Images", extensions: ["jpg", "jpeg", "png"] }];

describe("native dialogs answered through the keyboard", () => {
  let session;
  let pictures;
  before(async () => {
    session = await launch();
    await session.waitForPage();
    await session.setTimeouts({ script: 120000 });
    // Outside every folder the page may read at start, so only a dialog can open it.
    pictures = mkdtempSync("/var/tmp/vellomar-dialogs-");
  });
  after(async () => {
    await session?.close();
    if (pictures) rmSync(pictures, { recursive: true, force: true });
  });

  /** A folder of its own for one test, holding empty stand-ins for pictures. */
  function folder(name, files) {
    const path = join(pictures, name);
    for (const file of files) {
      mkdirSync(dirname(join(path, file)), { recursive: true });
      writeFileSync(join(path, file), "jpeg");
    }
    return path;
  }

  const readable = async (path) => (await session.invoke("plugin:fs|exists", { path })).ok;

  test("several files come back as full paths in the list's order and only they become readable", async () => {
    const shoot = folder("shoot", ["a.jpg", "b.JPG", "c d.jpg", "e.jpg", "notes.txt", ".hidden.jpg", "inner/f.jpg"]);
    const wanted = [join(shoot, "e.jpg"), join(shoot, "b.JPG"), join(shoot, "c d.jpg")];
    const title = "Add Pictures";
    const opening = session.invoke("plugin:dialog|open", { options: { multiple: true, title, filters: IMAGES } });
    const chosen = await chooseFiles(wanted, { title });
    const expected = [join(shoot, "b.JPG"), join(shoot, "c d.jpg"), join(shoot, "e.jpg")];
    assert.deepEqual(chosen, expected);
    assert.deepEqual(await opening, { ok: true, value: expected });
    for (const path of expected) assert.equal(await readable(path), true, path);
    assert.equal(await readable(join(shoot, "a.jpg")), false);
  });

  test("a few files out of a large folder, far down its list", async () => {
    const names = Array.from({ length: 150 }, (_, i) => `IMG_${String(i + 1).padStart(4, "0")}.jpg`);
    const big = folder("big", names);
    const wanted = ["IMG_0150.jpg", "IMG_0007.jpg", "IMG_0099.jpg"].map((name) => join(big, name));
    const opening = session.invoke("plugin:dialog|open", {
      options: { multiple: true, title: "Add Pictures", filters: IMAGES },
    });
    await chooseFiles(wanted, { title: "Add Pictures" });
    assert.deepEqual(await opening, { ok: true, value: [...wanted].sort() });
  });

  test("one file comes back as a list of one, or as the path when the chooser takes one", async () => {
    const chosen = join(folder("one", ["a.jpg", "b.jpg"]), "a.jpg");
    for (const [multiple, expected] of [
      [true, [chosen]],
      [false, chosen],
    ]) {
      const opening = session.invoke("plugin:dialog|open", { options: { multiple, title: "One", filters: IMAGES } });
      await chooseFiles([chosen], { title: "One" });
      assert.deepEqual(await opening, { ok: true, value: expected });
    }
  });

  test("a chosen folder comes back as its path and opens everything below it", async () => {
    const root = folder("root", ["inner/f.jpg"]);
    const title = "Select Local Root Folder";
    const opening = session.invoke("plugin:dialog|open", { options: { directory: true, title } });
    await chooseFolder(root, { title });
    assert.deepEqual(await opening, { ok: true, value: root });
    assert.equal(await readable(join(root, "inner", "f.jpg")), true);
  });

  test("save gives the typed path and opens it to the page, new or replacing a file after the confirmation", async () => {
    const title = "Save Business Card";
    const options = { title, defaultPath: "card.png", filters: [{ name: "PNG", extensions: ["png"] }] };
    const fresh = join(pictures, "card.png");
    assert.equal(await readable(fresh), false);
    let saving = session.invoke("plugin:dialog|save", { options });
    await saveAs(fresh, { title });
    assert.deepEqual(await saving, { ok: true, value: fresh });
    // The page may now write the file it was given.
    assert.equal(await readable(fresh), true);

    const existing = join(pictures, "old-card.png");
    writeFileSync(existing, "old");
    saving = session.invoke("plugin:dialog|save", { options });
    await saveAs(existing, { title, overwrite: true });
    assert.deepEqual(await saving, { ok: true, value: existing });
    // The dialog only answers the path; the file stays as it was until the page writes it.
    assert.equal(readFileSync(existing, "utf8"), "old");

    saving = session.invoke("plugin:dialog|save", { options });
    await saveAs(existing, { title, overwrite: false });
    assert.deepEqual(await saving, { ok: true, value: null });
  });

  test("the question answers Yes with true and No with false", async () => {
    for (const [yes, expected] of [
      [true, true],
      [false, false],
    ]) {
      const asking = session.invoke("plugin:dialog|ask", {
        message: "Delete this picture?",
        title: "Delete picture",
        kind: "warning",
      });
      await answerQuestion(yes, { title: "Delete picture" });
      assert.deepEqual(await asking, { ok: true, value: expected });
    }
  });

  test("Escape cancels a chooser with null and opens nothing", async () => {
    const path = join(folder("cancelled", ["a.jpg"]), "a.jpg");
    // Pointed at the file, as if the user had picked it before changing their mind.
    for (const options of [
      { multiple: true, title: "Cancel me", defaultPath: path, filters: IMAGES },
      { directory: true, title: "Cancel me", defaultPath: dirname(path) },
    ]) {
      const opening = session.invoke("plugin:dialog|open", { options });
      await cancelDialog({ title: "Cancel me" });
      assert.deepEqual(await opening, { ok: true, value: null });
    }
    assert.equal(await readable(path), false);
    assert.deepEqual(await openDialogs(), []);
  });

  test("waiting for a dialog that never opens fails with its title", async () => {
    await assert.rejects(answerQuestion(true, { title: "Nobody asked", timeoutMs: 1000 }), /the dialog "Nobody asked"/);
  });
});

const treeReadable = await canReadMenus();
const needsTree = treeReadable ? {} : { skip: "python3 with AT-SPI (python3-gi, gir1.2-atspi-2.0) is not installed" };

describe("native dialogs in the page's language, whatever the process's locale", () => {
  let session;
  before(async () => {
    if (!treeReadable) return;
    // The process runs in English; only the page speaks French.
    session = await launch();
    await session.waitForPage();
    await session.setTimeouts({ script: 120000 });
    await session.click(await session.findElement("a[href='/settings']"));
    await clickButton(session, "Français");
    await waitFor(
      () => session.execute("return document.documentElement.lang === 'fr';"),
      WAIT_MS,
      "the page in French",
    );
  });
  after(async () => {
    await session?.close();
  });

  /** Opens a dialog by a click on the page, reads it and cancels it; the click's promise settles. */
  async function textsOfChooser(click, title) {
    const clicking = click();
    const texts = await dialogTexts({ title });
    await cancelDialog({ title });
    await clicking;
    return texts;
  }

  test("the open, folder and save choosers: the page's titles, GTK's buttons in French", needsTree, async () => {
    const watermark = await textsOfChooser(() => clickButton(session, "Choisir un filigrane"), "Choisir un filigrane");
    assert.ok(watermark.buttons.includes("Ouvrir") && watermark.buttons.includes("Annuler"), watermark.buttons.join());
    assert.ok(!watermark.buttons.includes("Open") && !watermark.buttons.includes("Cancel"), watermark.buttons.join());

    const folderTitle = "Sélectionner le dossier racine local";
    const folder = await textsOfChooser(() => clickButton(session, "Parcourir"), folderTitle);
    assert.ok(folder.buttons.includes("Sélectionner") && folder.buttons.includes("Annuler"), folder.buttons.join());

    const saveTitle = "Enregistrer la carte de visite";
    const saving = session.invoke("plugin:dialog|save", { options: { title: saveTitle, defaultPath: "carte.png" } });
    const save = await dialogTexts({ title: saveTitle });
    await cancelDialog({ title: saveTitle });
    assert.deepEqual(await saving, { ok: true, value: null });
    assert.ok(save.buttons.includes("Enregistrer") && save.buttons.includes("Annuler"), save.buttons.join());
    assert.ok(!save.buttons.includes("Save"), save.buttons.join());
  });

  test("a question without a title is the application's, with Oui and Non", needsTree, async () => {
    const asking = session.invoke("plugin:dialog|ask", { message: "Supprimer cette photo ?", kind: "warning" });
    const texts = await dialogTexts({ title: ALERT_TITLE });
    assert.deepEqual(texts.buttons, ["Non", "Oui"]);
    // The mnemonics follow the labels.
    await answerQuestion(true, { title: ALERT_TITLE, yesKey: "alt+o" });
    assert.deepEqual(await asking, { ok: true, value: true });
  });

  test("the page's alert is a dialog of the application, with its OK in French", needsTree, async () => {
    // The alert holds the page's script until it is closed: started apart from WebDriver's call.
    await session.execute("setTimeout(() => { alert('Paramètres enregistrés'); window.__alerted = true; }, 0);");
    const texts = await dialogTexts({ title: ALERT_TITLE });
    assert.equal(texts.role, "alert");
    assert.deepEqual(texts.buttons, ["Valider"]);
    assert.equal(await acceptAlert(), "Paramètres enregistrés");
    assert.equal(await session.execute("return window.__alerted === true;"), true);
  });

  test("confirm and prompt answer the page as it asked", needsTree, async () => {
    await session.execute(
      "setTimeout(() => { window.__answers = [confirm('Continuer ?'), prompt('Nom ?', 'Mariage')]; }, 0);",
    );
    let texts = await dialogTexts({ title: ALERT_TITLE });
    assert.deepEqual(texts.buttons, ["Annuler", "Valider"]);
    await acceptAlert();
    texts = await dialogTexts({ title: ALERT_TITLE });
    assert.ok(texts.labels.includes("Nom ?"), texts.labels.join());
    await cancelDialog({ title: ALERT_TITLE });
    assert.deepEqual(await session.execute("return window.__answers;"), [true, null]);
  });
});
