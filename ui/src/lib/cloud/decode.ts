// The shop's answers checked at the client's edge (see lib/decode).

import {
  boolean,
  checkFields,
  id,
  isObject,
  number,
  optional,
  screenList,
  text,
  valueText,
  type Screened,
} from "@/lib/decode";
import type { CloudId, DeliveryRequest, ShopFormat } from "./types";

/** The pending listing: the requests that can be read, and those refused with their reason. */
export type PendingListing = Screened<DeliveryRequest>;

const requestRules = { orderId: id, orderItemId: id, galleryId: text, pictureFilename: text };

/** One listed request, its four keys only (the shop's others are not read). */
export function decodeDeliveryRequest(element: unknown): DeliveryRequest {
  const { orderId, orderItemId, galleryId, pictureFilename } = checkFields(element, "the request", requestRules);
  return {
    orderId: orderId as CloudId,
    orderItemId: orderItemId as CloudId,
    galleryId: galleryId as string,
    pictureFilename: pictureFilename as string,
  };
}

export function decodePendingListing(answer: unknown): PendingListing {
  return screenList(answer, "the list of pending deliveries", decodeDeliveryRequest);
}

const formatRules = {
  id: optional(id),
  name: text,
  price: number,
  isDigital: optional(boolean),
  sortOrder: optional(number),
};

/**
 * The sale formats, all of them or a failure: a list shown without one of its formats would be
 * saved without it, and the shop would delete that format.
 */
export function decodeFormatList(answer: unknown): ShopFormat[] {
  const { items, refused } = screenList(answer, "the list of sale formats", (element, index) =>
    checkFields(element, `format ${index + 1}`, formatRules),
  );
  if (refused.length > 0) throw new Error(refused.map((entry) => entry.reason).join("; "));
  return items as ShopFormat[];
}

/** The shop's cloud gallery id from the ingest's answer; a failure when it gave none to address pictures by. */
export function decodeIngestAnswer(answer: unknown): CloudId {
  const given = isObject(answer) ? answer.id : undefined;
  if (
    (typeof given === "string" && given !== "") ||
    (typeof given === "number" && Number.isFinite(given) && given !== 0)
  ) {
    return given;
  }
  const shown = answer === "" ? "an empty body" : valueText(answer);
  throw new Error(`Quorvane's answer to the gallery holds no gallery id (${shown})`);
}
