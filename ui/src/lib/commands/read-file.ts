import { invoke } from "@/lib/invoke";

export interface ReadFileOptions {
  /**
   * A folder below which no symbolic link is followed: the read of a file under it that passes
   * through a link is refused. Given for every file of a gallery, so a link planted in a gallery
   * folder cannot hand out a file from elsewhere; left out for files the user chose.
   */
  within?: string;
  /** A file larger than this many bytes is refused on its size, before any of it is read. */
  maxBytes?: number;
}

/** The refusal of a file over the read's `maxBytes`. */
export class FileTooLargeError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "FileTooLargeError";
  }
}

// How the file-system plug-in begins its refusal of a file over the bound.
const tooLargePrefix = "The file is larger than ";

/** Reads a whole file through the file-system plug-in. */
export async function readFile(path: string, { within, maxBytes }: ReadFileOptions = {}): Promise<Uint8Array> {
  let answer: ArrayBuffer | ArrayBufferView;
  try {
    answer = await invoke<ArrayBuffer | ArrayBufferView>("plugin:fs|read_file", {
      path,
      ...(within === undefined ? {} : { within }),
      ...(maxBytes === undefined ? {} : { maxBytes }),
    });
  } catch (failure) {
    if (maxBytes !== undefined && typeof failure === "string" && failure.startsWith(tooLargePrefix)) {
      throw new FileTooLargeError(failure);
    }
    throw failure;
  }
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer)) {
    return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  }
  throw `Unexpected answer to plugin:fs|read_file for ${path}`;
}
