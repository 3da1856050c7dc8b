import { readFile } from "@/lib/commands/read-file";
import { errorText } from "@/lib/error-text";
import { pathSegment } from "@/lib/http";
import type { CreateGalleryRequest, PageGallery, SelectedGallery, UpdateGalleryRequest } from "@/types/gallery";
import { callServer, serverClient, type ServerRequest } from "./client";
import { decodeServerGallery, decodeServerGalleryList, decodeServerGalleryWithPictures, refusedText } from "./decode";
import { fromServerGallery, fromServerGalleryWithPictures, lastPathSegment, toServerGalleryRequest } from "./mappers";
import type { ServerGallery } from "./types";

/** Told, with one text, which records of an answer were left out because they could not be read. */
export type OnRefused = (text: string) => void;

/** Files per upload request. */
export const UPLOAD_SLICE = 3;

const galleryPath = (id: string) => `/api/Gallery/${pathSegment(id)}`;

/** One request; resolves with the answer's `data`. */
function request(path: string, init?: ServerRequest): Promise<unknown> {
  return callServer(() => serverClient().send(path, init));
}

/** A refused answer fails with the text that names what did not fit. */
function refusing<T>(decode: () => T): T {
  try {
    return decode();
  } catch (failure) {
    throw new Error(`The Kestrune's answer was refused: ${errorText(failure)}`);
  }
}

async function requestGallery(path: string, init?: ServerRequest): Promise<ServerGallery> {
  const data = await request(path, init);
  return refusing(() => decodeServerGallery(data));
}

/** Reads the slice's files one after another into one form; a read failure keeps its own text. */
async function sliceForm(paths: string[]): Promise<FormData> {
  const form = new FormData();
  for (const path of paths) {
    let bytes: Uint8Array;
    try {
      bytes = await readFile(path);
    } catch (failure) {
      throw new Error(errorText(failure));
    }
    form.append("files", new Blob([bytes as Uint8Array<ArrayBuffer>]), lastPathSegment(path));
  }
  return form;
}

/** The Kestrune's gallery operations; every failure rejects with an Error whose message is the text to show. */
export const serverApi = {
  async test(): Promise<void> {
    await request("/api/Gallery");
  },

  /** The galleries that can be shown; those that cannot go to `onRefused`. */
  async listGalleries(onRefused?: OnRefused): Promise<PageGallery[]> {
    const data = await request("/api/Gallery");
    const { items, refused } = refusing(() => decodeServerGalleryList(data));
    const refusal = refusedText(refused);
    if (refusal !== null) onRefused?.(`Some Kestrune galleries are not shown: ${refusal}`);
    return items.map(fromServerGallery);
  },

  /** The gallery with the pictures that can be shown; those that cannot go to `onRefused`. */
  async getGallery(id: string, onRefused?: OnRefused): Promise<SelectedGallery> {
    const data = await request(galleryPath(id));
    const { gallery, pictures } = refusing(() => decodeServerGalleryWithPictures(data));
    const refusal = refusedText(pictures.refused);
    if (refusal !== null) onRefused?.(`Some pictures of this gallery are not shown: ${refusal}`);
    return fromServerGalleryWithPictures({ ...gallery, pictures: pictures.items });
  },

  async createGallery(gallery: CreateGalleryRequest): Promise<PageGallery> {
    const json = toServerGalleryRequest(gallery);
    return fromServerGallery(await requestGallery("/api/Gallery", { method: "POST", json }));
  },

  async updateGallery(id: string, gallery: UpdateGalleryRequest): Promise<PageGallery> {
    const json = toServerGalleryRequest(gallery);
    return fromServerGallery(await requestGallery(galleryPath(id), { method: "PUT", json }));
  },

  async deleteGallery(id: string): Promise<void> {
    await request(galleryPath(id), { method: "DELETE" });
  },

  /**
   * Slices of at most three files, strictly one after another; each slice's files are read only
   * just before it is sent. The first failure stops the upload: earlier slices stay on the server.
   */
  async uploadPictures(galleryId: string, filePaths: string[]): Promise<void> {
    const path = `${galleryPath(galleryId)}/upload`;
    for (let start = 0; start < filePaths.length; start += UPLOAD_SLICE) {
      const form = await sliceForm(filePaths.slice(start, start + UPLOAD_SLICE));
      await callServer(() => serverClient().send(path, { method: "POST", form }));
    }
  },

  async deletePicture(galleryId: string, pictureId: string | number): Promise<void> {
    await request(`${galleryPath(galleryId)}/pictures/${pathSegment(pictureId)}`, { method: "DELETE" });
  },

  async setThumbnail(galleryId: string, pictureId: string | number): Promise<void> {
    await request(`${galleryPath(galleryId)}/thumbnail/${pathSegment(pictureId)}`, { method: "PUT" });
  },
};

export type ServerApi = typeof serverApi;
