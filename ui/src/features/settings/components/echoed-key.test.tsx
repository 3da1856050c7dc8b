import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cloudErrorText, formatsApi } from "@/lib/cloud";
import { stubFetch } from "@/test/fake-fetch";
import { renderWithI18n } from "@/test/i18n";
import { serverAddressStore } from "@/stores/server-address-store";
import { settingsStore } from "@/stores/settings-store";
import { syncLogKey, syncLogStore } from "@/stores/sync-log-store";
import { ServerCard } from "./server-card";

const KEY = "st/udio key+42";

beforeEach(() => {
  localStorage.clear();
  syncLogStore.setState({ entries: [] });
  settingsStore.setState({ settings: { apiKey: KEY, serverEndpoint: "http://shop" } });
  serverAddressStore.setState({ url: "" });
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("a peer that echoes the request's headers", () => {
  const echo = () => `Bad request. Headers: ApiKey: ${KEY}; X-Client: vellomar`;

  it("never puts the key into the shop's failure text or the stored history", async () => {
    stubFetch(() => new Response(echo(), { status: 400 }));
    const failure = await formatsApi.getFormats().catch((e: unknown) => e);
    syncLogStore.getState().add("Error", "gallery", `Synchronization failed: ${cloudErrorText(failure)}`);
    // A writer that passes the key in its own text is cleaned at the store too.
    syncLogStore.getState().add("Warning", "connection", `Quorvane is not reachable: ${KEY}`);
    const stored = localStorage.getItem(syncLogKey) ?? "";
    expect(stored).toContain("Synchronization failed: 400 Bad request. Headers: ApiKey: [access key]");
    expect(stored).not.toContain(KEY);
    expect(JSON.stringify(syncLogStore.getState().entries)).not.toContain(KEY);
  });

  it.each([
    ["a failure answer", () => new Response(JSON.stringify({ success: false, error: echo() }), { status: 400 })],
    ["a 200 envelope that failed", () => new Response(JSON.stringify({ success: false, error: { message: echo() } }))],
  ])("never shows the key in the Kestrune card's result line for %s", async (_, respond) => {
    stubFetch(respond);
    const user = userEvent.setup();
    renderWithI18n(<ServerCard />);
    await user.type(screen.getByRole("textbox", { name: "Kestrune" }), "http://nas:5000");
    await user.click(screen.getByRole("button"));
    const line = await screen.findByText(/Bad request/);
    expect(line).toHaveTextContent("ApiKey: [access key]; X-Client: vellomar");
    expect(document.body.textContent).not.toContain(KEY);
  });
});
