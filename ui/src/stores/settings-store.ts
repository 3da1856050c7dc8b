import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { getSettings } from "@/lib/commands/get-settings";
import { saveSettings as saveSettingsCommand } from "@/lib/commands/save-settings";
import { errorText } from "@/lib/error-text";
import type { AppSettings } from "@/types/settings";

export interface SettingsState {
  settings: AppSettings;
  loading: boolean;
  /** Text of the last failed load or save. */
  error: string | null;
  loadSettings: () => Promise<void>;
  saveSettings: (changes: Partial<AppSettings>) => Promise<void>;
}

/** The page's one copy of the studio's settings. */
export const settingsStore = createStore<SettingsState>()((set, get) => ({
  settings: { serverEndpoint: "" },
  loading: false,
  error: null,

  async loadSettings() {
    set({ loading: true, error: null });
    try {
      const settings = await getSettings();
      set({ settings, loading: false });
    } catch (failure) {
      set({ error: errorText(failure), loading: false });
    }
  },

  async saveSettings(changes) {
    set({ loading: true, error: null });
    // A key given replaces the whole value, so `owner` travels as one record.
    const merged: AppSettings = { ...get().settings, ...changes };
    try {
      const stored = await saveSettingsCommand(merged);
      set({ settings: stored, loading: false });
    } catch (failure) {
      set({ error: errorText(failure), loading: false });
    }
  },
}));

export function useSettingsStore<T>(selector: (state: SettingsState) => T): T {
  return useStore(settingsStore, selector);
}
