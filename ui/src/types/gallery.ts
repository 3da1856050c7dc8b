// The gallery records as the native commands answer them, and the page's own gallery form.

export type GallerySource = "local" | "server";

/** One gallery's record (metadata.json), as the gallery commands answer it. */
export interface Gallery {
  id: string;
  galleryId: string;
  name: string;
  description?: string | null;
  galleryDate?: string | null;
  isPublic: boolean;
  hasPassword: boolean;
  createdAt: string;
  pictureCount: number;
  defaultPicturePrice?: number | null;
  syncedToCloud: boolean;
  thumbnailPictureId?: string | null;
  thumbnailUrl?: string | null;
  shouldSync?: boolean;
  syncedPictures?: string[];
}

/** One picture of a gallery, derived from its `originals` at each listing. */
export interface Picture {
  id: string;
  referenceNumber: string;
  originalFileName: string;
  /** "thumbnails/" and the file name for a local gallery; a web address for a Kestrune one. */
  thumbnailPath: string;
  price?: number | null;
  uploadDate: string;
  syncedToCloud: boolean;
}

/** The answer of get_gallery: the record followed by its pictures. */
export interface GalleryWithPictures extends Gallery {
  pictures: Picture[];
}

/** A gallery as the page holds it: the record plus where it lives (absent counts as "local"). */
export interface PageGallery extends Gallery {
  source?: GallerySource;
  /** Further keys that a Kestrune gallery carries. */
  [key: string]: unknown;
}

/** The gallery the detail page shows: a page gallery with its pictures. */
export interface SelectedGallery extends PageGallery {
  pictures: Picture[];
}

/** The argument record of create_gallery and update_gallery; absent keys are left out. */
export interface GalleryRequest {
  name: string;
  description?: string;
  galleryDate?: string;
  isPublic: boolean;
  password?: string;
  shouldSync: boolean;
  /** NaN (an emptied field) travels as null. */
  defaultPicturePrice: number | null;
}

export type CreateGalleryRequest = GalleryRequest;
export type UpdateGalleryRequest = GalleryRequest;
