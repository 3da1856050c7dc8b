// The records of the studio's Kestrune gallery server, as its HTTP interface carries them.

import type { Gallery } from "@/types/gallery";

/** Every answer body of the server. */
export interface ServerResponse<T = unknown> {
  success: boolean;
  /** Present on success; may be null for operations whose payload the page ignores. */
  data?: T;
  error?: string | { message?: string };
}

/** A picture of a server gallery; further keys travel along unchanged. */
export interface ServerPicture {
  /** Text or number, as the server gives it. */
  id: string | number;
  originalFileName: string;
  /** A path with "/" or "\" separators; its last segment names the thumbnail file. */
  thumbnailPath: string;
  syncedToCloud: boolean;
  [key: string]: unknown;
}

/** A gallery as the server returns it: the keys it shares with the local record, and its own. */
export interface ServerGallery extends Pick<
  Gallery,
  | "galleryId"
  | "name"
  | "description"
  | "galleryDate"
  | "isPublic"
  | "hasPassword"
  | "pictureCount"
  | "createdAt"
  | "defaultPicturePrice"
  | "syncedToCloud"
> {
  publishToCloud?: boolean | null;
  cloudSyncError?: string | null;
  /** A path on the server beginning with "/", joined to the base address as it stands. */
  thumbnailUrl?: string | null;
  /** Present in the answer for one gallery. */
  pictures?: ServerPicture[];
  /** Further keys travel along unchanged. */
  [key: string]: unknown;
}

/** The JSON body of a gallery creation or change. */
export interface ServerGalleryRequest {
  name: string;
  description?: string;
  galleryDate?: string;
  isPublic: boolean;
  password?: string;
  defaultPicturePrice: number | null;
  publishToCloud: boolean;
}
