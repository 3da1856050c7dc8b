import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter, Route, Routes } from "react-router";
import type { DeliveryRequest } from "@/lib/cloud";
import { deliveryStore, initialDeliveryState } from "@/stores/delivery-store";
import { renderWithI18n } from "@/test/i18n";
import { Layout } from "./layout/layout";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn(async () => null) }));

/** A screen that meets a peer's value it was not written for. */
const brokenText = "t.startsWith is not a function";
function Broken(): never {
  throw new TypeError(brokenText);
}

// React reports the screen's own throw to the window (once more for the render it retries) even
// though the boundary caught it: those reports are expected, any other error is not.
let reported: unknown[] = [];
const keepReport = (event: ErrorEvent) => {
  reported.push(event.error);
  event.preventDefault();
};
const isTheScreensThrow = (failure: unknown): boolean =>
  failure instanceof Error && (failure.message === brokenText || isTheScreensThrow(failure.cause));

function renderAt(path: string, lng = "en") {
  return renderWithI18n(
    <MemoryRouter initialEntries={[path]}>
      <Layout>
        <Routes>
          <Route path="/" element={<Broken />} />
          <Route path="/settings" element={<p data-screen="settings">Settings screen</p>} />
        </Routes>
      </Layout>
    </MemoryRouter>,
    lng,
  );
}

beforeEach(() => {
  deliveryStore.setState(initialDeliveryState, true);
  vi.spyOn(console, "error").mockImplementation(() => {});
  reported = [];
  window.addEventListener("error", keepReport);
});

afterEach(() => {
  window.removeEventListener("error", keepReport);
  deliveryStore.setState(initialDeliveryState, true);
  expect(reported.filter((failure) => !isTheScreensThrow(failure))).toEqual([]);
});

describe("a screen that throws", () => {
  it.each([
    ["en", "This screen could not be shown.", "Open Settings"],
    ["fr", "Cet écran n’a pas pu être affiché.", "Ouvrir les Paramètres"],
  ])("shows what failed and a link to Settings (%s), which opens them", async (lng, title, link) => {
    renderAt("/", lng);
    const notice = screen.getByRole("alert");
    expect(notice).toHaveTextContent(title);
    expect(notice).not.toHaveTextContent("startsWith");
    await userEvent.click(screen.getByRole("link", { name: link }));
    expect(screen.getByText("Settings screen")).toBeInTheDocument();
    expect(document.querySelector("[data-failed]")).toBeNull();
  });

  it("a delivery banner that throws leaves the screen below it working", () => {
    // A request the banner cannot read: it would have emptied every screen.
    deliveryStore.setState({ failed: [{ request: null as unknown as DeliveryRequest, reason: "x" }] });
    renderAt("/settings");
    expect(screen.getByRole("alert")).toHaveTextContent("The state of the deliveries could not be shown.");
    expect(screen.getByText("Settings screen")).toBeInTheDocument();
  });
});
