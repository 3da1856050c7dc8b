import { invoke } from "@/lib/invoke";

export interface ReadFileOptions {
  /**
   * A folder below which no symbolic link is followed: the read of a file under it that passes
   * through a link is refused. Given for every file of a gallery, so a link planted in a gallery
   * folder cannot hand out a file from elsewhere; left out for files the user chose.
   */
  within?: string;
}

/** Reads a whole file through the file-system plug-in. */
export async function readFile(path: string, { within }: ReadFileOptions = {}): Promise<Uint8Array> {
  const answer = await invoke<ArrayBuffer | ArrayBufferView>(
    "plugin:fs|read_file",
    within === undefined ? { path } : { path, within },
  );
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer)) {
    return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  }
  throw `Unexpected answer to plugin:fs|read_file for ${path}`;
}
