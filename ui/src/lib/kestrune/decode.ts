// The Kestrune's records checked at the client's edge (see lib/decode): a gallery or picture whose
// shown fields are not what the screens read is refused with a text naming the field.

import {
  boolean,
  checkFields,
  id,
  isObject,
  nonEmptyText,
  number,
  optional,
  screenList,
  text,
  type Refused,
  type Screened,
} from "@/lib/decode";
import type { ServerGallery, ServerPicture } from "./types";

const galleryRules = {
  galleryId: nonEmptyText,
  name: text,
  pictureCount: number,
  createdAt: text,
  description: optional(text),
  galleryDate: optional(text),
  isPublic: optional(boolean),
  hasPassword: optional(boolean),
  defaultPicturePrice: optional(number),
  publishToCloud: optional(boolean),
  syncedToCloud: optional(boolean),
  cloudSyncError: optional(text),
  thumbnailUrl: optional(text),
};

const pictureRules = { id, originalFileName: text, thumbnailPath: text, syncedToCloud: optional(boolean) };

/** A record named by its identifier when it has a readable one, else by its place in the list. */
function named(kind: string, value: unknown, key: string, index?: number): string {
  const given = isObject(value) ? value[key] : undefined;
  if (typeof given === "string" || typeof given === "number") return `the ${kind} ${JSON.stringify(given)}`;
  return index === undefined ? `the ${kind}` : `${kind} ${index + 1} of the list`;
}

export function decodeServerGallery(value: unknown, index?: number): ServerGallery {
  return checkFields(value, named("gallery", value, "galleryId", index), galleryRules) as ServerGallery;
}

export function decodeServerGalleryList(data: unknown): Screened<ServerGallery> {
  return screenList(data, "the list of galleries", decodeServerGallery);
}

/** One gallery with the pictures that can be shown, and those refused. */
export function decodeServerGalleryWithPictures(data: unknown): {
  gallery: ServerGallery;
  pictures: Screened<ServerPicture>;
} {
  const gallery = decodeServerGallery(data);
  const listed = gallery.pictures ?? [];
  const pictures = screenList(
    listed,
    `${named("gallery", gallery, "galleryId")}'s list of pictures`,
    (picture, index) => checkFields(picture, named("picture", picture, "id", index), pictureRules) as ServerPicture,
  );
  return { gallery, pictures };
}

/** The refusals of a list as one text for the user, or null when nothing was refused. */
export function refusedText(refused: Refused[]): string | null {
  return refused.length === 0 ? null : refused.map((entry) => entry.reason).join("; ");
}
