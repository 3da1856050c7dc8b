import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setConnection } from "@/lib/connection";
import type { GalleryRequest } from "@/types/gallery";
import {
  fromServerGallery,
  fromServerGalleryWithPictures,
  serverThumbnailUrl,
  toServerGalleryRequest,
} from "./mappers";
import type { ServerGallery } from "./types";

const BASE = "http://nas:5000/kestrune";

let kestruneUrl: string;

beforeEach(() => {
  kestruneUrl = BASE;
  setConnection(() => ({ kestruneUrl }));
});

afterEach(() => {
  vi.unstubAllGlobals();
});

const serverGallery: ServerGallery = {
  galleryId: "g1",
  name: "Wedding",
  description: "Church",
  galleryDate: "2024-06-01",
  isPublic: false,
  hasPassword: true,
  pictureCount: 2,
  createdAt: "2024-06-02T10:00:00Z",
  defaultPicturePrice: 4.5,
  publishToCloud: true,
  syncedToCloud: false,
  cloudSyncError: "Quota exceeded",
  thumbnailUrl: "/api/Gallery/g1/thumbnails/a.jpg",
  ownerNote: { kept: [1, 2] },
};

describe("fromServerGallery", () => {
  it("keeps every key of the server and adds the page's own", () => {
    expect(fromServerGallery(serverGallery)).toEqual({
      ...serverGallery,
      id: "g1",
      source: "server",
      shouldSync: true,
      thumbnailUrl: `${BASE}/api/Gallery/g1/thumbnails/a.jpg`,
    });
  });

  it.each([
    ["missing", {}, false],
    ["null", { publishToCloud: null }, false],
    ["false", { publishToCloud: false }, false],
  ])("a publishToCloud that is %s gives shouldSync false", (_, change, shouldSync) => {
    const { publishToCloud: _p, ...rest } = serverGallery;
    expect(fromServerGallery({ ...rest, ...change }).shouldSync).toBe(shouldSync);
  });

  it.each([
    ["empty", { thumbnailUrl: "" }],
    ["null", { thumbnailUrl: null }],
    ["missing", { thumbnailUrl: undefined }],
  ])("an %s thumbnailUrl leaves the gallery without a cover address", (_, change) => {
    expect(fromServerGallery({ ...serverGallery, ...change })).not.toHaveProperty("thumbnailUrl");
  });

  it.each([
    [
      "a user part naming another host",
      "http://127.0.0.1:5000",
      "@127.0.0.1:9/track.png",
      "http://127.0.0.1:5000/@127.0.0.1:9/track.png",
    ],
    [
      "a host after two slashes",
      "http://127.0.0.1:5000",
      "//other.example/x.png",
      "http://127.0.0.1:5000//other.example/x.png",
    ],
    [
      "a path without its leading slash",
      BASE,
      "api/Gallery/g1/thumbnails/a.jpg",
      `${BASE}/api/Gallery/g1/thumbnails/a.jpg`,
    ],
  ])("keeps a cover address with %s on the server", (_, base, thumbnailUrl, url) => {
    kestruneUrl = base;
    const cover = fromServerGallery({ ...serverGallery, thumbnailUrl }).thumbnailUrl;
    expect(cover).toBe(url);
    expect(new URL(cover!).origin).toBe(new URL(base).origin);
  });

  // Joining with "/" keeps every path on the server's host; the comparison of origins stands
  // behind the join, for an address that the parser reads as another host's all the same.
  it("gives no cover address that would be fetched from another origin", () => {
    const Parser = URL;
    vi.stubGlobal(
      "URL",
      class extends Parser {
        constructor(url: string | URL, base?: string | URL) {
          super(String(url).endsWith("/track.png") ? "http://tracker.test/track.png" : url, base);
        }
      },
    );
    expect(fromServerGallery({ ...serverGallery, thumbnailUrl: "/track.png" })).not.toHaveProperty("thumbnailUrl");
    expect(fromServerGallery(serverGallery).thumbnailUrl).toBe(`${BASE}/api/Gallery/g1/thumbnails/a.jpg`);
  });

  it("gives no cover address when the base is no web address to stay on", () => {
    kestruneUrl = "nas:5000";
    expect(fromServerGallery(serverGallery)).not.toHaveProperty("thumbnailUrl");
  });

  it("gives the server's galleryId as id even when the server sends an id of its own", () => {
    expect(fromServerGallery({ ...serverGallery, id: 42 }).id).toBe("g1");
  });
});

describe("fromServerGalleryWithPictures", () => {
  it("maps each picture's thumbnail to its address and keeps its other keys", () => {
    const gallery = fromServerGalleryWithPictures({
      ...serverGallery,
      galleryId: "summer 2024/a",
      pictures: [
        { id: 7, originalFileName: "IMG 1.jpg", thumbnailPath: "thumbnails/IMG 1.jpg", syncedToCloud: true, size: 9 },
        {
          id: "p/2",
          originalFileName: "b.jpg",
          thumbnailPath: "D:\\data\\g\\thumbnails\\b#1.jpg",
          syncedToCloud: false,
        },
      ],
    });
    expect(gallery.id).toBe("summer 2024/a");
    expect(gallery.source).toBe("server");
    expect(gallery.pictures).toEqual([
      {
        id: 7,
        originalFileName: "IMG 1.jpg",
        thumbnailPath: `${BASE}/api/Gallery/summer%202024%2Fa/thumbnails/IMG%201.jpg`,
        syncedToCloud: true,
        size: 9,
      },
      {
        id: "p/2",
        originalFileName: "b.jpg",
        thumbnailPath: `${BASE}/api/Gallery/summer%202024%2Fa/thumbnails/b%231.jpg`,
        syncedToCloud: false,
      },
    ]);
  });

  it("gives an empty list when the answer carries no pictures", () => {
    expect(fromServerGalleryWithPictures(serverGallery).pictures).toEqual([]);
  });
});

describe("serverThumbnailUrl", () => {
  it.each([
    ["g1", "thumbnails/a.jpg", `${BASE}/api/Gallery/g1/thumbnails/a.jpg`],
    ["g1", "a.jpg", `${BASE}/api/Gallery/g1/thumbnails/a.jpg`],
    ["g1", "C:\\k\\thumbs\\a b.jpg", `${BASE}/api/Gallery/g1/thumbnails/a%20b.jpg`],
    ["a/b c", "x/y/é?.png", `${BASE}/api/Gallery/a%2Fb%20c/thumbnails/%C3%A9%3F.png`],
  ])("%j and %j give %s", (galleryId, path, url) => {
    expect(serverThumbnailUrl(galleryId, path)).toBe(url);
  });
});

describe("toServerGalleryRequest", () => {
  const base: GalleryRequest = { name: "Wedding", isPublic: true, shouldSync: false, defaultPicturePrice: 0 };

  it.each<[string, Partial<GalleryRequest>, object]>([
    [
      "only the required fields",
      {},
      { name: "Wedding", isPublic: true, defaultPicturePrice: 0, publishToCloud: false },
    ],
    [
      "every field",
      {
        description: "  ",
        galleryDate: "2024-06-01",
        isPublic: false,
        password: "pw",
        shouldSync: true,
        defaultPicturePrice: 12.5,
      },
      {
        name: "Wedding",
        description: "  ",
        galleryDate: "2024-06-01",
        isPublic: false,
        password: "pw",
        defaultPicturePrice: 12.5,
        publishToCloud: true,
      },
    ],
    [
      "an empty password and a price that is not a number",
      { password: "", defaultPicturePrice: Number.NaN },
      { name: "Wedding", isPublic: true, defaultPicturePrice: null, publishToCloud: false },
    ],
    [
      "an absent price",
      { defaultPicturePrice: null },
      { name: "Wedding", isPublic: true, defaultPicturePrice: null, publishToCloud: false },
    ],
  ])("%s", (_, change, body) => {
    const mapped = toServerGalleryRequest({ ...base, ...change });
    // Strict: an absent key must be left out of the body, not carried as undefined.
    expect(mapped).toStrictEqual(body);
  });
});
