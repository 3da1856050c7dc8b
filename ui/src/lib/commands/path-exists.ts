import { invoke } from "@/lib/invoke";

/** Whether a file or folder exists, through the file-system plug-in. */
export async function pathExists(path: string): Promise<boolean> {
  return (await invoke<boolean>("plugin:fs|exists", { path })) === true;
}
