import { describe, expect, it } from "vitest";
import { failedImport } from "./failed-import";

const reason = "Thumbnail generation failed: Failed to open image: VipsJpeg: Not a JPEG file";

describe("the file that stopped an import", () => {
  it.each<[string, string[], string, boolean, ReturnType<typeof failedImport>]>([
    // what, chosen, error text, local, answer
    [
      "the file the local import's note names, with the files before and after it",
      ["/in/a.jpg", "/in/b.jpg", "/in/c.jpg"],
      `${reason} (file 2 of 3: /in/b.jpg)`,
      true,
      { file: "b.jpg", imported: 1, notImported: ["b.jpg", "c.jpg"], reason },
    ],
    [
      "the named place, when the same name was chosen twice from two folders",
      ["/x/a.jpg", "/y/a.jpg"],
      `${reason} (file 2 of 2: /y/a.jpg)`,
      true,
      { file: "a.jpg", imported: 1, notImported: ["a.jpg"], reason },
    ],
    [
      "the first file, a Windows-style path",
      ["C:\\in\\x.jpg", "C:\\in\\y.jpg"],
      `Failed to copy file: Access is denied (file 1 of 2: C:\\in\\x.jpg)`,
      true,
      { file: "x.jpg", imported: 0, notImported: ["x.jpg", "y.jpg"], reason: "Failed to copy file: Access is denied" },
    ],
    [
      "nobody when the note names another path",
      ["/in/a.jpg", "/in/b.jpg"],
      `${reason} (file 2 of 2: /in/a.jpg)`,
      true,
      null,
    ],
    [
      "nobody when the note counts other files",
      ["/in/a.jpg", "/in/b.jpg"],
      `${reason} (file 2 of 3: /in/b.jpg)`,
      true,
      null,
    ],
    ["nobody without a note (the gallery was not found)", ["/in/a.jpg"], "Gallery not found: x", true, null],
    [
      "one file sent to a Kestrune",
      ["/in/a.jpg"],
      "HTTP 500",
      false,
      { file: "a.jpg", imported: 0, notImported: ["a.jpg"], reason: "HTTP 500" },
    ],
    [
      "nobody of several sent to a Kestrune",
      ["/in/a.jpg", "/in/b.jpg"],
      `HTTP 500 (file 1 of 2: /in/a.jpg)`,
      false,
      null,
    ],
  ])("%s", (_, chosen, error, local, answer) => {
    expect(failedImport(chosen, error, local)).toEqual(answer);
  });
});
