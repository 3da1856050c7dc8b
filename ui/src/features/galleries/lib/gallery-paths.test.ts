import { describe, expect, it } from "vitest";
import { settingsStore } from "@/stores/settings-store";
import { coverImagePath, galleryFilePath, localImagePath } from "./gallery-paths";

describe("picture paths", () => {
  it.each([
    // root, path, localImagePath, coverImagePath
    ["C:\\Photos", "thumbnails/x.jpg", "C:\\Photos\\abc\\thumbnails\\x.jpg", "C:\\Photos/abc/thumbnails/x.jpg"],
    // The cover rule takes off one leading separator only: the empty part left over is refused.
    ["C:\\Photos", "\\/thumbnails\\x.jpg", "C:\\Photos\\abc\\thumbnails\\x.jpg", ""],
    [
      "/home/me/Photos",
      "thumbnails/x.jpg",
      "/home/me/Photos/abc/thumbnails/x.jpg",
      "/home/me/Photos/abc/thumbnails/x.jpg",
    ],
    ["/home/me/Photos", "//thumbnails\\x.jpg", "/home/me/Photos/abc/thumbnails/x.jpg", ""],
    ["/r", "thumbnails\\a.jpg", "/r/abc/thumbnails/a.jpg", "/r/abc/thumbnails\\a.jpg"],
    // Names that only look odd are still plain names.
    ["/r", "thumbnails/..a 12:30.jpg", "/r/abc/thumbnails/..a 12:30.jpg", "/r/abc/thumbnails/..a 12:30.jpg"],
    ["/r", "http://kestrune:8080/a.jpg", "http://kestrune:8080/a.jpg", "http://kestrune:8080/a.jpg"],
    [null, "https://kestrune/a.jpg", "https://kestrune/a.jpg", "https://kestrune/a.jpg"],
    [null, "thumbnails/x.jpg", "", ""],
    ["", "thumbnails/x.jpg", "", ""],
    ["/r", "", "", ""],
    ["/r", null, "", ""],
  ])("root %j, path %j", (root, path, local, cover) => {
    settingsStore.setState({ settings: { localRootFolder: root } });
    expect(localImagePath("abc", path)).toBe(local);
    expect(coverImagePath("abc", path)).toBe(cover);
  });

  it.each([
    ["../outside", "thumbnails/x.jpg", 'the gallery id "../outside" is not a plain name: it holds a slash'],
    ["..", "thumbnails/x.jpg", 'the gallery id ".." is not a plain name: it is empty or a dot name'],
    [".", "thumbnails/x.jpg", "a dot name"],
    ["", "thumbnails/x.jpg", "a dot name"],
    ["a\\b", "thumbnails/x.jpg", "a backslash"],
    ["a\0", "thumbnails/x.jpg", "a NUL"],
    ["abc", "thumbnails/../../x.jpg", 'the path "thumbnails/../../x.jpg" would leave gallery abc: its part ".."'],
    ["abc", "..\\..\\x.jpg", 'its part ".."'],
    ["abc", "thumbnails/./x.jpg", 'its part "."'],
    ["abc", "thumbnails//x.jpg", 'its part ""'],
    ["abc", "thumbnails/", 'its part ""'],
    ["abc", "thumbnails/x\0.jpg", "a NUL"],
  ])("gallery id %j with path %j names no file, and says why", (galleryId, path, why) => {
    settingsStore.setState({ settings: { localRootFolder: "/r" } });
    expect(localImagePath(galleryId, path)).toBe("");
    expect(coverImagePath(galleryId, path)).toBe("");
    expect(() => galleryFilePath(galleryId, path)).toThrow(why);
  });

  it("leaves a web address alone whatever the gallery id", () => {
    settingsStore.setState({ settings: { localRootFolder: "/r" } });
    expect(localImagePath("../x", "https://kestrune/a.jpg")).toBe("https://kestrune/a.jpg");
  });
});
