import { pathSegment } from "@/lib/http";
import { cloudClient } from "./cloud-client";
import { decodeFormatList, decodeIngestAnswer, decodePendingListing, type PendingListing } from "./decode";
import type {
  CloudId,
  DeliveryRequest,
  IngestGalleryRequest,
  IngestGalleryResponse,
  IngestPictureDto,
  ShopFormat,
} from "./types";

/** File bytes as the page holds them (a read file's Uint8Array, a buffer or a Blob). */
export type CloudBytes = Uint8Array | ArrayBuffer | Blob;

function blobOf(bytes: CloudBytes, type?: string): Blob {
  // A Blob built over a view copies nothing until it is sent; a given Blob keeps its bytes.
  if (bytes instanceof Blob) return type === undefined ? bytes : new Blob([bytes], { type });
  return new Blob([bytes as BlobPart], type === undefined ? {} : { type });
}

export const deliveryApi = {
  async getPending(): Promise<PendingListing> {
    return decodePendingListing(await cloudClient.request("/api/Delivery/pending"));
  },

  async uploadOriginal(request: DeliveryRequest, bytes: CloudBytes): Promise<void> {
    const form = new FormData();
    form.append("file", blobOf(bytes), request.pictureFilename);
    // Ids are the shop's text (numbers in decimal), each kept inside its own segment.
    const path = `/api/Delivery/${pathSegment(request.orderId)}/items/${pathSegment(request.orderItemId)}`;
    await cloudClient.request(path, { method: "POST", form });
  },
};

export const ingestApi = {
  /** Fails unless the answer names the cloud gallery that the pictures are then sent to. */
  async ingestGallery(request: IngestGalleryRequest): Promise<IngestGalleryResponse> {
    const answer = await cloudClient.request("/api/Ingest/gallery", { method: "POST", json: request });
    return { ...(answer as object), id: decodeIngestAnswer(answer) };
  },

  async uploadPicture(
    cloudGalleryId: CloudId,
    pictureId: string,
    fileName: string,
    price: number,
    bytes: CloudBytes,
  ): Promise<void> {
    const dto: IngestPictureDto = { galleryId: cloudGalleryId, pictureId, fileName, price };
    const form = new FormData();
    // Unnamed on purpose: the part carries the form-data default name, not the picture's.
    form.append("file", blobOf(bytes, "image/jpeg"));
    form.append("ingestPictureDto", JSON.stringify(dto));
    const path = `/api/Ingest/gallery/${pathSegment(cloudGalleryId)}/${pathSegment(pictureId)}`;
    await cloudClient.request(path, { method: "POST", form });
  },
};

export const formatsApi = {
  async getFormats(): Promise<ShopFormat[]> {
    return decodeFormatList(await cloudClient.request("/api/Ingest/formats"));
  },

  /** The saved list as the shop gives it back; null when its answer holds none that can be shown. */
  async saveFormats(formats: ShopFormat[]): Promise<ShopFormat[] | null> {
    const answer = await cloudClient.request("/api/Ingest/formats", { method: "PUT", json: formats });
    try {
      return decodeFormatList(answer);
    } catch {
      return null;
    }
  },
};
