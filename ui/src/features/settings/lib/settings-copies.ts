import { defaultEndpoint } from "@/config/default-endpoint";
import type { AppSettings, OwnerConfig } from "@/types/settings";

/** What the Settings page edits before the user saves: nothing reaches the store until then. */
export interface SettingsCopies {
  apiKey: string;
  endpoint: string;
  rootFolder: string;
  owner: OwnerConfig;
}

export function emptyOwner(): OwnerConfig {
  return { name: "", companyName: "", address: "", email: "", logoPath: "", watermarkPath: "" };
}

/**
 * The copies as the stored settings give them. Settings without an owner keep the page's own
 * owner copy, so a watermark chosen before the settings arrived is not lost.
 */
export function copiesFrom(settings: AppSettings, owner: OwnerConfig): SettingsCopies {
  return {
    apiKey: settings.apiKey ?? "",
    endpoint: settings.serverEndpoint || defaultEndpoint,
    rootFolder: settings.localRootFolder ?? "",
    owner: settings.owner ?? owner,
  };
}

/** Trimmed, without trailing "/", and the built-in address when nothing is left. */
export function normaliseEndpoint(text: string): string {
  return text.trim().replace(/\/+$/, "") || defaultEndpoint;
}

/** The fields "Save Settings" hands to the store; every other stored key travels unchanged. */
export function settingsToSave(copies: SettingsCopies): Partial<AppSettings> {
  return {
    apiKey: copies.apiKey,
    serverEndpoint: normaliseEndpoint(copies.endpoint),
    localRootFolder: copies.rootFolder,
    owner: copies.owner,
  };
}
