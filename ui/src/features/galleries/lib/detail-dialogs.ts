// The native dialogs of the gallery detail page, through the shell's dialog plug-in.
import { invoke } from "@/lib/invoke";

export const IMAGE_EXTENSIONS = ["jpg", "jpeg", "png", "gif", "webp"];

/** The picture files chosen in the native open dialog, in its order; empty when cancelled. */
export async function chooseImages(): Promise<string[]> {
  const chosen = await invoke<string[] | null>("plugin:dialog|open", {
    options: { multiple: true, filters: [{ name: "Images", extensions: IMAGE_EXTENSIONS }] },
  });
  return Array.isArray(chosen) ? chosen : [];
}

/** A native yes/no question with a warning icon and the platform's own buttons; true for yes. */
export async function askYesNo(message: string, title: string): Promise<boolean> {
  try {
    return (await invoke<boolean>("plugin:dialog|ask", { message, title, kind: "warning" })) === true;
  } catch (failure) {
    // Without an answer nothing may be deleted.
    console.error("Failed to ask:", failure);
    return false;
  }
}
