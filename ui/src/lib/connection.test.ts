import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultEndpoint } from "@/config/default-endpoint";
import { cloudClient } from "@/lib/cloud";
import { serverClient, toServerError } from "@/lib/kestrune";
import { HttpError } from "./http";
import { setConnection, type Connection } from "./connection";

const fetchMock = vi.fn<typeof fetch>();
let connection: Connection;

function sent(n: number) {
  const [url, init] = fetchMock.mock.calls[n]!;
  return [String(url), init!.headers as Record<string, string>] as const;
}

beforeEach(() => {
  connection = { kestruneUrl: "http://nas:5000", shopEndpoint: "https://shop.example/", apiKey: "k-1" };
  // Only what the getter answers: no store is involved.
  setConnection(() => connection);
  vi.stubGlobal("fetch", fetchMock);
  fetchMock.mockReset();
  fetchMock.mockImplementation(async () => Response.json({ success: true, data: [] }));
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("the clients' connection", () => {
  it("gives both clients their address and key, asked afresh for every request", async () => {
    await serverClient().send("/api/Gallery");
    await cloudClient.request("/api/Ingest/formats");
    connection = { kestruneUrl: "http://other:8080/k", shopEndpoint: "", apiKey: null };
    await serverClient().send("/api/Gallery");
    await cloudClient.request("/api/Ingest/formats");

    expect([0, 1, 2, 3].map(sent)).toEqual([
      ["http://nas:5000/api/Gallery", { ApiKey: "k-1" }],
      ["https://shop.example/api/Ingest/formats", { "X-Client": "vellomar", ApiKey: "k-1" }],
      ["http://other:8080/k/api/Gallery", {}],
      [`${defaultEndpoint}/api/Ingest/formats`, { "X-Client": "vellomar" }],
    ]);
  });

  it("names the connection's address when the Kestrune cannot be reached", () => {
    connection = { ...connection, kestruneUrl: "http://studio.lan" };
    expect(toServerError(new HttpError("Failed to fetch")).message).toBe(
      "The Kestrune at http://studio.lan is not reachable.",
    );
  });
});
