import { beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "@/lib/invoke";
import { failedImportFile } from "./failed-import";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);

const galleryFile = (relative: string) => `/studio/abc/${relative}`;

beforeEach(() => {
  fakeInvoke.mockReset();
});

describe("the file that stopped an import", () => {
  it.each<[string, string[], string[], string[], boolean, string | null]>([
    // what, chosen, files in the gallery folder afterwards, names before, local, answer
    ["one file is the one, whatever failed", ["/in/x.jpg"], [], [], true, "x.jpg"],
    ["one file of a Kestrune gallery", ["C:\\in\\x.jpg"], [], [], false, "x.jpg"],
    [
      "the first file copied without thumbnail",
      ["/in/a.jpg", "/in/b.jpg", "/in/c.jpg"],
      ["thumbnails/a.jpg", "originals/a.jpg", "originals/b.jpg"],
      [],
      true,
      "b.jpg",
    ],
    [
      "nobody after a copy or a save that failed",
      ["/in/a.jpg", "/in/b.jpg"],
      ["thumbnails/a.jpg", "originals/a.jpg"],
      [],
      true,
      null,
    ],
    [
      "nobody once a name the gallery had comes up",
      ["/in/a.jpg", "/in/b.jpg"],
      ["originals/a.jpg", "originals/b.jpg"],
      ["a.jpg"],
      true,
      null,
    ],
    [
      "nobody when every file was imported",
      ["/in/a.jpg", "/in/b.jpg"],
      ["thumbnails/a.jpg", "thumbnails/b.jpg"],
      [],
      true,
      null,
    ],
    ["nobody of several sent to a Kestrune", ["/in/a.jpg", "/in/b.jpg"], [], [], false, null],
  ])("%s", async (_, chosen, present, before, local, answer) => {
    fakeInvoke.mockImplementation(async (_cmd, args) =>
      present.map(galleryFile).includes((args as { path: string }).path),
    );
    expect(await failedImportFile(chosen, local ? galleryFile : null, new Set(before))).toBe(answer);
  });
});
