// The native dialogs of the gallery detail page.
import { askDialog } from "@/lib/commands/ask-dialog";
import { openDialog } from "@/lib/commands/open-dialog";

export const IMAGE_EXTENSIONS = ["jpg", "jpeg", "png", "gif", "webp"];

/** The picture files chosen in the native open dialog, in its order; empty when cancelled. */
export async function chooseImages(title: string): Promise<string[]> {
  const chosen = await openDialog({
    multiple: true,
    title,
    filters: [{ name: "Images", extensions: IMAGE_EXTENSIONS }],
  });
  return Array.isArray(chosen) ? chosen : [];
}

/** A native yes/no question with a warning icon and the platform's own buttons; true for yes. */
export async function askYesNo(message: string, title: string): Promise<boolean> {
  try {
    return await askDialog(message, title, "warning");
  } catch (failure) {
    // Without an answer nothing may be deleted.
    console.error("Failed to ask:", failure);
    return false;
  }
}
