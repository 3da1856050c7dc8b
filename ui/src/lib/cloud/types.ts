// The records the cloud shop reads and sends.

/** An id exactly as the shop sends it: text or a number. */
export type CloudId = string | number;

/** One ordered original the shop waits for. Other keys of the shop's answer are ignored. */
export interface DeliveryRequest {
  orderId: CloudId;
  orderItemId: CloudId;
  galleryId: string;
  pictureFilename: string;
}

/** Body of the gallery ingest; keys in the order the shop expects. */
export interface IngestGalleryRequest {
  galleryId: string;
  name: string;
  date: string | null;
  isPublic: boolean;
  /** Absent when the gallery has no picture. */
  thumbnail?: string;
  defaultPicturePrice: number | null;
}

/** The answer of the gallery ingest: the cloud gallery's id; other keys are ignored. */
export interface IngestGalleryResponse {
  id: CloudId;
  [key: string]: unknown;
}

/** The JSON text sent beside each uploaded thumbnail. */
export interface IngestPictureDto {
  galleryId: CloudId;
  pictureId: string;
  fileName: string;
  price: number;
}

/** One sale format; keys the shop adds travel back unchanged on save. */
export interface ShopFormat {
  id: CloudId | null;
  name: string;
  price: number;
  isDigital: boolean;
  sortOrder: number;
  [key: string]: unknown;
}
