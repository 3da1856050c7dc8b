import { invoke } from "@/lib/invoke";
import type { AppSettings } from "@/types/settings";

export function getSettings(): Promise<AppSettings> {
  return invoke<AppSettings>("get_settings");
}
