import { invoke } from "@/lib/invoke";

/** Reads a whole file through the file-system plug-in. */
export async function readFile(path: string): Promise<Uint8Array> {
  const answer = await invoke<ArrayBuffer | ArrayBufferView>("plugin:fs|read_file", { path });
  if (answer instanceof ArrayBuffer) return new Uint8Array(answer);
  if (ArrayBuffer.isView(answer)) {
    return new Uint8Array(answer.buffer, answer.byteOffset, answer.byteLength);
  }
  throw `Unexpected answer to plugin:fs|read_file for ${path}`;
}
