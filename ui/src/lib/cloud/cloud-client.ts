import { defaultEndpoint } from "@/config/default-endpoint";
import { getConnection } from "@/lib/connection";
import { httpRequest } from "@/lib/http";

export interface CloudRequest {
  method?: "GET" | "POST" | "PUT";
  /** Sent as application/json. */
  json?: unknown;
  /** Sent as multipart form data with the boundary fetch chooses. */
  form?: FormData;
}

/** The shop's base address from the current settings: trailing "/" dropped, the built-in one when empty. */
export function cloudBase(serverEndpoint: string | null | undefined): string {
  if (typeof serverEndpoint !== "string" || serverEndpoint === "") return defaultEndpoint;
  return serverEndpoint.replace(/\/+$/, "");
}

/** Full address of an operation path; a base with a path of its own keeps it. */
export function cloudUrl(path: string): string {
  const base = cloudBase(getConnection().shopEndpoint);
  return `${base}/${path.replace(/^\//, "")}`;
}

/** Headers of every cloud request; the access key only when there is one. */
export function cloudHeaders(): Record<string, string> {
  const { apiKey } = getConnection();
  const headers: Record<string, string> = { "X-Client": "vellomar" };
  if (typeof apiKey === "string" && apiKey !== "") headers.ApiKey = apiKey;
  return headers;
}

/**
 * The page's one client of the cloud shop. It holds no state: address and key are read from the
 * connection before every request, so a change applies from the next one.
 */
export const cloudClient = {
  request(path: string, request: CloudRequest = {}): Promise<unknown> {
    return httpRequest(cloudUrl(path), { ...request, peer: "Quorvane", headers: cloudHeaders() });
  },
};
