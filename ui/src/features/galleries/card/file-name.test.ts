import { describe, expect, it } from "vitest";
import { cardFileName } from "./file-name";

describe("cardFileName", () => {
  it.each([
    ["Élise & Noé", "a1B2c3D4e5F6", "card", "card-elise-noe-a1B2c3D4e5F6.png"],
    ["Élise & Noé", "a1B2c3D4e5F6", "carte", "carte-elise-noe-a1B2c3D4e5F6.png"],
    ["  --Mariage 2024!--  ", "abc", "card", "card-mariage-2024-abc.png"],
    // No Latin letter or digit: no slug.
    ["Свадьба 婚礼", "abc123", "card", "card-abc123.png"],
    ["", "abc123", "card", "card-abc123.png"],
    // The identifier keeps only A-Z, a-z, 0-9, "_" and "-".
    ["Anna", "a b/c?é_-9", "card", "card-anna-abc_-9.png"],
    ["Anna", "/?#", "card", "card-anna.png"],
    // 40 characters; a "-" left at the end by the cut stays.
    ["a".repeat(39) + " tail", "id1", "card", `card-${"a".repeat(39)}--id1.png`],
    ["b".repeat(45), "id1", "card", `card-${"b".repeat(40)}-id1.png`],
  ])("%j with %j and prefix %s gives %s", (name, galleryId, prefix, expected) => {
    expect(cardFileName({ name, galleryId }, prefix)).toBe(expected);
  });
});
