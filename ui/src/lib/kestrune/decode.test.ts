import { describe, expect, it } from "vitest";
import { decodeServerGalleryList, decodeServerGalleryWithPictures } from "./decode";

const gallery = {
  galleryId: "K1",
  name: "Harbour",
  pictureCount: 5,
  createdAt: "2024-05-02T10:00:00+00:00",
  description: null,
  isPublic: true,
  thumbnailUrl: "/api/Gallery/K1/thumbnails/a.jpg",
  ownerNote: { kept: true },
};

describe("decodeServerGalleryList", () => {
  it.each<[string, unknown, string]>([
    ["null", null, "gallery 2 of the list is not an object: null"],
    ["without galleryId", { ...gallery, galleryId: undefined }, "gallery 2 of the list has no galleryId"],
    [
      "with an empty galleryId",
      { ...gallery, galleryId: "" },
      'the gallery "" has a galleryId that is not a non-empty text: ""',
    ],
    [
      "with an object name",
      { ...gallery, name: { en: "Harbour" } },
      'the gallery "K1" has a name that is not a text: {"en":"Harbour"}',
    ],
    [
      "with a text pictureCount",
      { ...gallery, pictureCount: "5" },
      'the gallery "K1" has a pictureCount that is not a number: "5"',
    ],
    [
      "with an object description",
      { ...gallery, description: { text: "x" } },
      'the gallery "K1" has a description that is not a text: {"text":"x"}',
    ],
    [
      "with a number createdAt",
      { ...gallery, createdAt: 1714644000 },
      'the gallery "K1" has a createdAt that is not a text: 1714644000',
    ],
    [
      "with a text isPublic",
      { ...gallery, isPublic: "yes" },
      'the gallery "K1" has an isPublic that is not true or false: "yes"',
    ],
    [
      "with a list thumbnailUrl",
      { ...gallery, thumbnailUrl: ["/a.jpg"] },
      'the gallery "K1" has a thumbnailUrl that is not a text: ["/a.jpg"]',
    ],
  ])("refuses a gallery %s and keeps the others", (_, element, reason) => {
    const other = { ...gallery, galleryId: "K2" };
    expect(decodeServerGalleryList([gallery, element, other])).toEqual({
      items: [gallery, other],
      refused: [{ element, reason }],
    });
  });

  it("keeps a gallery without its optional keys", () => {
    const bare = { galleryId: "K3", name: "Dunes", pictureCount: 0, createdAt: "2024-05-01" };
    expect(decodeServerGalleryList([bare]).items).toEqual([bare]);
  });
});

describe("decodeServerGalleryWithPictures", () => {
  const picture = { id: 1, originalFileName: "a.jpg", thumbnailPath: "thumbs\\a.jpg", syncedToCloud: true };

  it.each<[string, unknown, string]>([
    ["null", null, "picture 2 of the list is not an object: null"],
    ["without id", { ...picture, id: undefined }, "picture 2 of the list has no id"],
    [
      "with an object originalFileName",
      { ...picture, id: 2, originalFileName: { n: "b" } },
      'the picture 2 has an originalFileName that is not a text: {"n":"b"}',
    ],
    [
      "with a number thumbnailPath",
      { ...picture, id: "p2", thumbnailPath: 7 },
      'the picture "p2" has a thumbnailPath that is not a text: 7',
    ],
  ])("refuses a picture %s and keeps the others", (_, element, reason) => {
    const { gallery: read, pictures } = decodeServerGalleryWithPictures({ ...gallery, pictures: [picture, element] });
    expect(read.galleryId).toBe("K1");
    expect(pictures).toEqual({ items: [picture], refused: [{ element, reason }] });
  });

  it("fails for a gallery whose pictures are no list", () => {
    expect(() => decodeServerGalleryWithPictures({ ...gallery, pictures: { a: picture } })).toThrow(
      `the gallery "K1"'s list of pictures was not a list ({"a":`,
    );
  });

  it("reads a gallery without pictures as one with none", () => {
    expect(decodeServerGalleryWithPictures(gallery).pictures).toEqual({ items: [], refused: [] });
  });
});
