import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { getSettings } from "@/lib/commands/get-settings";
import { saveSettings as saveSettingsCommand } from "@/lib/commands/save-settings";
import { errorText } from "@/lib/error-text";
import type { AppSettings } from "@/types/settings";
import type { Outcome } from "./outcome";

export interface SettingsState {
  settings: AppSettings;
  loading: boolean;
  /**
   * True once the first load has ended, answered or failed. Until then `settings` is only the
   * initial placeholder: no access key, no root folder.
   */
  loaded: boolean;
  /** Text of the last failed load or save. */
  error: string | null;
  loadSettings: () => Promise<void>;
  /** Never rejects: a failed save answers its error and leaves the settings as they were. */
  saveSettings: (changes: Partial<AppSettings>) => Promise<Outcome>;
}

/** The page's one copy of the studio's settings. */
export const settingsStore = createStore<SettingsState>()((set, get) => ({
  settings: { serverEndpoint: "" },
  loading: false,
  loaded: false,
  error: null,

  async loadSettings() {
    set({ loading: true, error: null });
    try {
      const settings = await getSettings();
      set({ settings, loading: false, loaded: true });
    } catch (failure) {
      // A failed load ends the wait too: the page goes on with the initial settings.
      set({ error: errorText(failure), loading: false, loaded: true });
    }
  },

  async saveSettings(changes) {
    set({ loading: true, error: null });
    // A key given replaces the whole value, so `owner` travels as one record.
    const merged: AppSettings = { ...get().settings, ...changes };
    try {
      const stored = await saveSettingsCommand(merged);
      set({ settings: stored, loading: false });
      return { ok: true };
    } catch (failure) {
      const error = errorText(failure);
      set({ error, loading: false });
      return { ok: false, error };
    }
  },
}));

/** Resolves once the settings have loaded (or failed to); at once when they already have. */
export function whenSettingsLoaded(): Promise<void> {
  if (settingsStore.getState().loaded) return Promise.resolve();
  return new Promise((done) => {
    const stop = settingsStore.subscribe((state) => {
      if (!state.loaded) return;
      stop();
      done();
    });
  });
}

export function useSettingsStore<T>(selector: (state: SettingsState) => T): T {
  return useStore(settingsStore, selector);
}
