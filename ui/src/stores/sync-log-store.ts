import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import { withoutKey } from "@/lib/redact";
import { settingsStore } from "./settings-store";

export type SyncLogLevel = "Info" | "Warning" | "Error";
export type SyncLogKind = "gallery" | "picture" | "original" | "connection";

/** One line of the history of cloud exchanges; never changed once recorded. */
export interface SyncLogEntry {
  id: number;
  /** ISO 8601 in UTC with milliseconds. */
  at: string;
  level: SyncLogLevel;
  kind: SyncLogKind;
  /** Always English, whatever the page's language. */
  message: string;
  galleryId?: string;
}

export const syncLogKey = "vellomar.syncLog";
export const syncLogLimit = 300;

export interface SyncLogState {
  /** Newest first. */
  entries: SyncLogEntry[];
  add: (level: SyncLogLevel, kind: SyncLogKind, message: string, galleryId?: string) => void;
  clear: () => void;
  /**
   * Runs `work` with the lines it records kept in the page's list at once but written to storage
   * when it ends (and at most once a second while it runs), not one whole copy per line.
   */
  batch: <T>(work: () => Promise<T>) => Promise<T>;
}

const levels: readonly string[] = ["Info", "Warning", "Error"];
const kinds: readonly string[] = ["gallery", "picture", "original", "connection"];

function isEntry(value: unknown): value is SyncLogEntry {
  if (typeof value !== "object" || value === null) return false;
  const entry = value as Record<string, unknown>;
  return (
    Number.isInteger(entry.id) &&
    typeof entry.at === "string" &&
    levels.includes(entry.level as string) &&
    kinds.includes(entry.kind as string) &&
    typeof entry.message === "string" &&
    (entry.galleryId === undefined || typeof entry.galleryId === "string")
  );
}

function store(entries: SyncLogEntry[]): void {
  try {
    localStorage.setItem(syncLogKey, JSON.stringify(entries));
  } catch {
    // A full or refused storage keeps its old copy; the page's list still moves on.
  }
}

/**
 * The stored history, cut to its newest entries; anything unreadable gives an empty one rather
 * than a broken page. A longer stored copy is cut too, so that it holds what the page shows.
 */
export function loadSyncLog(): SyncLogEntry[] {
  let entries: SyncLogEntry[];
  try {
    const text = localStorage.getItem(syncLogKey);
    if (text === null) return [];
    const stored: unknown = JSON.parse(text);
    if (!Array.isArray(stored)) return [];
    entries = stored.filter(isEntry);
  } catch {
    return [];
  }
  if (entries.length <= syncLogLimit) return entries;
  const newest = entries.slice(0, syncLogLimit);
  store(newest);
  return newest;
}

/** Storage is written at most this often while a batch runs. */
const batchWriteMs = 1_000;

/** The history of cloud exchanges, written by delivery and publication. */
export const syncLogStore = createStore<SyncLogState>()((set, get) => {
  let batches = 0;
  let unsaved = false;
  let lastWrite = 0;
  const save = () => {
    unsaved = false;
    lastWrite = Date.now();
    store(get().entries);
  };
  // A page that goes away in a batch's middle keeps what it recorded.
  for (const leaving of ["beforeunload", "pagehide"]) {
    window.addEventListener(leaving, () => unsaved && save());
  }

  return {
    entries: loadSyncLog(),

    add(level, kind, message, galleryId) {
      try {
        const entries = get().entries;
        const newest = entries[0];
        // The history is stored and shown: it never holds the access key, whatever a peer echoed.
        const shownMessage = withoutKey(message, settingsStore.getState().settings.apiKey);
        // A problem that persists (the shop down for an hour) is one line, not sixty.
        if (newest && level !== "Info" && newest.level === level && newest.message === shownMessage) return;
        const entry: SyncLogEntry = {
          id: newest ? newest.id + 1 : 1,
          at: new Date().toISOString(),
          level,
          kind,
          message: shownMessage,
          ...(galleryId === undefined ? {} : { galleryId }),
        };
        const next = [entry, ...entries].slice(0, syncLogLimit);
        set({ entries: next });
        if (batches === 0 || Date.now() - lastWrite >= batchWriteMs) save();
        else unsaved = true;
      } catch (failure) {
        console.error("Sync log entry not recorded:", failure);
      }
    },

    clear() {
      set({ entries: [] });
      save();
    },

    async batch(work) {
      // Storage is up to date when the first batch begins: its first write is a second later.
      if (batches === 0) lastWrite = Date.now();
      batches += 1;
      try {
        return await work();
      } finally {
        batches -= 1;
        if (batches === 0 && unsaved) save();
      }
    },
  };
});

export function useSyncLogStore<T>(selector: (state: SyncLogState) => T): T {
  return useStore(syncLogStore, selector);
}
