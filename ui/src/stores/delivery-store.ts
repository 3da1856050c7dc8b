import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import type { DeliveryRequest } from "@/lib/cloud";

/** A request whose original could not be sent, with the failure's text. */
export interface FailedDelivery {
  request: DeliveryRequest;
  reason: string;
}

/**
 * Where the delivery of ordered originals stands. Written only by the delivery run; read by the
 * banner above every screen and by the synchronisation page. Never stored: a restart starts empty.
 */
export interface DeliveryState {
  /** Requests of the last good listing neither delivered nor dropped; after a run, the failed ones. */
  pending: DeliveryRequest[];
  /** Failures of the last run whose listing succeeded, in listing order. */
  failed: FailedDelivery[];
  running: boolean;
  /** End of the last run that passed its guard (ms since the epoch). */
  lastRun: number | null;
  /** Message of the last run's failed listing; null during a run and after a good listing. */
  error: string | null;
}

export const initialDeliveryState: DeliveryState = {
  pending: [],
  failed: [],
  running: false,
  lastRun: null,
  error: null,
};

export const deliveryStore = createStore<DeliveryState>()(() => ({ ...initialDeliveryState }));

export function useDeliveryStore<T>(selector: (state: DeliveryState) => T): T {
  return useStore(deliveryStore, selector);
}
