import { invoke } from "@/lib/invoke";

/** Creates the file, or replaces its content, with these bytes through the file-system plug-in. */
export async function writeFile(path: string, bytes: ArrayBuffer): Promise<void> {
  await invoke<null>("plugin:fs|write_file", { path }, bytes);
}
