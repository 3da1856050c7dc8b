// The gallery records the page tests start from: plain defaults, each test overriding what it is about.
import type { PageGallery, Picture, SelectedGallery } from "@/types/gallery";

/** A gallery record with no pictures, named after its id. */
export function makeGallery(id: string, overrides: Partial<PageGallery> = {}): PageGallery {
  return {
    id,
    galleryId: id,
    name: `Gallery ${id}`,
    isPublic: true,
    hasPassword: false,
    createdAt: "2024-05-01T10:00:00+00:00",
    pictureCount: 0,
    syncedToCloud: false,
    ...overrides,
  };
}

/** The picture at index `n` of gallery `galleryId`; its thumbnail follows its file name unless given. */
export function makePicture(galleryId: string, n: number, overrides: Partial<Picture> = {}): Picture {
  const originalFileName = overrides.originalFileName ?? `p${n}.jpg`;
  return {
    id: `${galleryId}_${n}`,
    referenceNumber: String(n + 1).padStart(4, "0"),
    originalFileName,
    thumbnailPath: `thumbnails/${originalFileName}`,
    price: null,
    uploadDate: "2024-05-01T10:00:00+00:00",
    syncedToCloud: false,
    ...overrides,
  };
}

/** A local gallery as the detail page holds it, by default without pictures. */
export function makeSelectedGallery(id: string, overrides: Partial<SelectedGallery> = {}): SelectedGallery {
  return { ...makeGallery(id), source: "local", pictures: [], ...overrides };
}
