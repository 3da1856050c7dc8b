import { invoke } from "@/lib/invoke";

export type AskDialogKind = "info" | "warning" | "error";

/** A native yes/no question with the platform's own buttons; true for yes. */
export async function askDialog(message: string, title: string, kind: AskDialogKind): Promise<boolean> {
  return (await invoke<boolean>("plugin:dialog|ask", { message, title, kind })) === true;
}
