import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { DeliveryRequest } from "@/lib/cloud";
import { deliveryStore, initialDeliveryState, type DeliveryState } from "@/stores/delivery-store";
import { settingsStore } from "@/stores/settings-store";
import { syncLogKey, syncLogStore, type SyncLogEntry } from "@/stores/sync-log-store";
import { renderWithI18n } from "@/test/i18n";
import { SyncPage } from "./sync-page";

// Times are shown in the local zone: fix it, before the page's formatters exist, so the expected
// texts hold on any machine.
const zone = vi.hoisted(() => {
  const before = process.env.TZ;
  process.env.TZ = "Europe/Brussels";
  return before;
});
afterAll(() => {
  if (zone === undefined) delete process.env.TZ;
  else process.env.TZ = zone;
});

const request: DeliveryRequest = { orderId: 1, orderItemId: 2, galleryId: "g", pictureFilename: "a.jpg" };
const entry = (
  id: number,
  level: SyncLogEntry["level"],
  kind: SyncLogEntry["kind"],
  message: string,
  galleryId?: string,
) =>
  ({ id, at: "2025-03-04T05:06:07.089Z", level, kind, message, ...(galleryId ? { galleryId } : {}) }) as SyncLogEntry;

const history = [
  entry(4, "Info", "connection", "Quorvane is reachable again"),
  entry(3, "Error", "original", "Original b.jpg of order 12 not delivered: gone", "g2"),
  entry(2, "Warning", "connection", "Quorvane is not reachable: Load failed"),
  entry(1, "Info", "picture", "Thumbnail a.jpg sent (1/1)", "g1"),
];

function show(state: Partial<DeliveryState> = {}, lng = "en", endpoint: string | null = "https://shop.example/api") {
  deliveryStore.setState({ ...initialDeliveryState, ...state }, true);
  settingsStore.setState({ settings: { serverEndpoint: endpoint } });
  return renderWithI18n(<SyncPage />, lng);
}

const card = (name: string) => {
  const element = document.querySelector(`[data-card="${name}"]`) as HTMLElement;
  return {
    value: element.querySelector("[data-value]")!.textContent,
    line: element.querySelector("[data-line]")!.textContent,
    element,
  };
};
const rows = () =>
  Array.from(document.querySelectorAll("[data-history] li"), (row) =>
    Array.from(row.children, (cell) => cell.getAttribute("aria-label") ?? cell.textContent),
  );

beforeEach(() => {
  localStorage.clear();
  syncLogStore.setState({ entries: [] });
});

describe("the three cards", () => {
  it("before any run: reachable, 0 waiting, the hint, and a dash for the last check", () => {
    show();
    expect(screen.getByRole("heading", { level: 1 })).toHaveTextContent("Synchronization");
    expect(card("cloud")).toMatchObject({ value: "Reachable", line: "https://shop.example/api" });
    expect(card("cloud").element.querySelector(".bg-primary-500")).not.toBeNull();
    expect(card("originals")).toMatchObject({ value: "0 waiting", line: "Sent while this app is open" });
    expect(card("last-check")).toMatchObject({ value: "—", line: "Every minute while the app is open" });
  });

  it.each<[string, Partial<DeliveryState>, string, string, string]>([
    [
      "a run under way",
      { running: true, pending: [request] },
      "Reachable",
      "Sending...",
      "Sent while this app is open",
    ],
    [
      "a failed listing",
      { error: "Load failed", pending: [request] },
      "Not reachable",
      "1 waiting",
      "Sent while this app is open",
    ],
    [
      "failed deliveries",
      {
        pending: [request, request],
        failed: [
          { request, reason: "gone" },
          { request, reason: "gone" },
        ],
      },
      "Reachable",
      "2 waiting",
      "2 could not be delivered",
    ],
  ])("with %s", (_, state, cloud, originals, line) => {
    show(state);
    expect(card("cloud").value).toBe(cloud);
    expect(card("cloud").element.querySelector(".bg-danger") !== null).toBe(cloud === "Not reachable");
    expect(card("originals")).toMatchObject({ value: originals, line });
  });

  it("shows no address when none is stored", () => {
    show({}, "en", null);
    expect(card("cloud").line).toBe("");
  });

  it("follows the delivery store while open", () => {
    show();
    act(() => deliveryStore.setState({ running: true }));
    expect(card("originals").value).toBe("Sending...");
    act(() => deliveryStore.setState({ running: false, error: "down" }));
    expect(card("cloud").value).toBe("Not reachable");
  });

  it("gives the last check in the page's language, the history time in one format for all", () => {
    syncLogStore.setState({ entries: [history[1]!] });
    const lastRun = Date.parse("2025-06-01T10:00:00Z");
    const english = show({ lastRun }, "en");
    expect(card("last-check").value).toBe(new Date(lastRun).toLocaleTimeString("en"));
    expect(card("last-check").value).toMatch(/^12:00:00\sPM$/);
    expect(rows()[0]![0]).toBe("04/03/2025 06:06:07");
    english.unmount();

    show({ lastRun }, "fr");
    expect(card("last-check").value).toBe("12:00:00");
    expect(rows()[0]![0]).toBe("04/03/2025 06:06:07");
    expect(screen.getByText("Historique")).toBeInTheDocument();
  });
});

describe("the history", () => {
  it("shows every entry, newest first, in five columns; no gallery column without a gallery", () => {
    syncLogStore.setState({ entries: history });
    show();
    expect(rows()).toEqual([
      ["04/03/2025 06:06:07", "Info", "Connection", "Quorvane is reachable again"],
      ["04/03/2025 06:06:07", "Error", "Original", "Original b.jpg of order 12 not delivered: gone", "g2"],
      ["04/03/2025 06:06:07", "Warning", "Connection", "Quorvane is not reachable: Load failed"],
      ["04/03/2025 06:06:07", "Info", "Thumbnail", "Thumbnail a.jpg sent (1/1)", "g1"],
    ]);
  });

  it("filters to problems, and shows the empty text when only Info lines are left out", async () => {
    const user = userEvent.setup();
    syncLogStore.setState({ entries: history });
    const page = show();
    await user.click(screen.getByLabelText("Problems only"));
    expect(rows().map((row) => row[1])).toEqual(["Error", "Warning"]);

    page.unmount();
    syncLogStore.setState({ entries: [history[0]!, history[3]!] });
    show();
    // A fresh visit starts unticked.
    expect(screen.getByLabelText("Problems only")).not.toBeChecked();
    await user.click(screen.getByLabelText("Problems only"));
    expect(
      screen.getByText("Nothing recorded yet. Synchronize a gallery to see its progress here."),
    ).toBeInTheDocument();
  });

  it("clears at once, and the next line is number 1", async () => {
    const user = userEvent.setup();
    syncLogStore.setState({ entries: history });
    show();
    const clear = screen.getByRole("button", { name: "Clear" });
    expect(clear).toHaveAttribute("title", "Clear");
    await user.click(clear);
    expect(rows()).toEqual([]);
    expect(screen.getByText(/^Nothing recorded yet/)).toBeInTheDocument();
    expect(localStorage.getItem(syncLogKey)).toBe("[]");

    act(() => syncLogStore.getState().add("Warning", "connection", "Quorvane is not reachable: down"));
    expect(syncLogStore.getState().entries[0]!.id).toBe(1);
    expect(
      within(document.querySelector("[data-history]") as HTMLElement).getByText(/not reachable: down/),
    ).toBeInTheDocument();
  });

  it("shows the French labels", () => {
    syncLogStore.setState({ entries: history });
    show({}, "fr");
    expect(rows().map((row) => row[2])).toEqual(["Connexion", "Original", "Connexion", "Miniature"]);
    expect(screen.getByRole("button", { name: "Effacer" })).toBeInTheDocument();
    expect(screen.getByLabelText("Problèmes uniquement")).toBeInTheDocument();
  });
});

describe("names and shop texts", () => {
  // A planted override would show the rest of the row reversed: each such text is isolated.
  const planted = "\u202eRTL gpj.";
  it.each<[string, SyncLogEntry, string | null]>([
    ["a message", entry(1, "Error", "original", planted, "g1"), "https://shop.example"],
    ["a gallery identifier", entry(1, "Info", "gallery", "Gallery sent", planted), "https://shop.example"],
    ["the cloud address", entry(1, "Info", "gallery", "Gallery sent"), planted],
  ])("%s is isolated for direction", (_what, line, endpoint) => {
    syncLogStore.setState({ entries: [line] });
    show({}, "en", endpoint);
    expect(screen.getByText(planted).matches("bdi, [dir='auto']")).toBe(true);
  });
});
