import { getConnection } from "@/lib/connection";

/** The base address at the moment of the call. */
export function getServerUrl(): string {
  return getConnection().kestruneUrl;
}

export function hasServerUrl(): boolean {
  return getServerUrl() !== "";
}
