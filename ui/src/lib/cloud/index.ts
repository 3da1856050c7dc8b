export { cloudClient, cloudBase, cloudUrl, cloudHeaders } from "./cloud-client";
export type { CloudRequest } from "./cloud-client";
export { deliveryApi, ingestApi, formatsApi } from "./cloud-api";
export type { CloudBytes } from "./cloud-api";
export { cloudErrorText } from "./cloud-error-text";
export type * from "./types";
