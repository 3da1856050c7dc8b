import { invoke } from "@/lib/invoke";
import type { AppSettings } from "@/types/settings";

/** Stores the whole record and answers the settings as stored. */
export function saveSettings(settings: AppSettings): Promise<AppSettings> {
  return invoke<AppSettings>("save_settings", { settings });
}
