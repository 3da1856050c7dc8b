export { cloudClient, cloudBase, cloudUrl, cloudHeaders } from "./cloud-client";
export type { CloudRequest } from "./cloud-client";
export { deliveryApi, ingestApi, formatsApi } from "./cloud-api";
export type { CloudBytes } from "./cloud-api";
export { cloudErrorText } from "./cloud-error-text";
export { decodeDeliveryRequest, decodeFormatList, decodeIngestAnswer, decodePendingListing } from "./decode";
export type { PendingListing } from "./decode";
export type * from "./types";
