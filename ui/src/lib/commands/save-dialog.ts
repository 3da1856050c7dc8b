import { invoke } from "@/lib/invoke";

export interface SaveDialogFilter {
  name: string;
  /** Without the dot. */
  extensions: string[];
}

export interface SaveDialogOptions {
  title?: string;
  /** A file name, or a path, to propose. */
  defaultPath?: string;
  filters?: SaveDialogFilter[];
}

/** The native save dialog: the chosen path, or null when the user cancels. */
export function saveDialog(options: SaveDialogOptions): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}
