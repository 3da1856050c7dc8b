import type { Connection } from "@/lib/connection";
import { serverAddressStore } from "./server-address-store";
import { settingsStore } from "./settings-store";

/** The clients' connection from the stores as they are now: the address typed in, the stored settings. */
export function storeConnection(): Connection {
  const { apiKey, serverEndpoint } = settingsStore.getState().settings;
  return { kestruneUrl: serverAddressStore.getState().url, shopEndpoint: serverEndpoint, apiKey };
}
