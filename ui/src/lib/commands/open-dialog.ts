import { invoke } from "@/lib/invoke";

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  /** Folders instead of files. */
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  filters?: FileFilter[];
}

/**
 * The native open dialog. Answers the chosen path (a list when `multiple`), or null when the user
 * cancels; what was chosen becomes readable by the page.
 */
export function openDialog(options: OpenDialogOptions): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

/** The one path of an answer: a text, or the first of a list; null when nothing was chosen. */
export function firstPath(answer: string | string[] | null): string | null {
  if (typeof answer === "string") return answer;
  if (Array.isArray(answer) && typeof answer[0] === "string") return answer[0];
  return null;
}
