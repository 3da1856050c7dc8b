export { getServerUrl, hasServerUrl } from "./address";
export {
  ACCESS_KEY_REFUSED,
  callServer,
  REQUEST_FAILED,
  serverClient,
  toServerError,
  unwrapServerResponse,
  type ServerClient,
  type ServerRequest,
} from "./client";
export {
  fromServerGallery,
  fromServerGalleryWithPictures,
  lastPathSegment,
  serverThumbnailUrl,
  toServerGalleryRequest,
} from "./mappers";
export { serverApi, UPLOAD_SLICE, type OnRefused, type ServerApi } from "./api";
export { decodeServerGallery, decodeServerGalleryList, decodeServerGalleryWithPictures } from "./decode";
export type { ServerGallery, ServerGalleryRequest, ServerPicture, ServerResponse } from "./types";
