import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";

/** Local-storage key of the Kestrune's base address. */
export const SERVER_URL_KEY = "vellomar.kestruneUrl";

export interface ServerAddressState {
  /** The base address, trimmed and without trailing "/"; "" when none is set. */
  url: string;
  /** Cleans the text, stores it (or removes the key when it cleans to ""), then applies it. */
  setUrl: (text: string) => void;
}

/** Trimmed, and every trailing "/" removed, so that paths beginning with "/" join with one. */
export function cleanServerUrl(text: string): string {
  return text.trim().replace(/\/+$/, "");
}

function readStoredUrl(): string {
  try {
    return localStorage.getItem(SERVER_URL_KEY) ?? "";
  } catch {
    return "";
  }
}

export const serverAddressStore = createStore<ServerAddressState>()((set) => ({
  url: readStoredUrl(),
  setUrl(text) {
    const url = cleanServerUrl(text);
    try {
      if (url === "") localStorage.removeItem(SERVER_URL_KEY);
      else localStorage.setItem(SERVER_URL_KEY, url);
    } catch {
      // Storage that cannot be written: the address still applies until the page reloads.
    }
    set({ url });
  },
}));

export function useServerAddressStore<T>(selector: (state: ServerAddressState) => T): T {
  return useStore(serverAddressStore, selector);
}
