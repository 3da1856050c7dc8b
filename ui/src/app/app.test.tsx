import { act, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { sync } from "@/features/delivery/sync";
import { invoke } from "@/lib/invoke";
import { settingsStore } from "@/stores/settings-store";
import { renderWithI18n } from "@/test/i18n";
import { App } from "./app";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/features/delivery/sync", () => ({ sync: vi.fn(async () => {}) }));
const fakeInvoke = vi.mocked(invoke);
const fakeSync = vi.mocked(sync);

const initialSettings = settingsStore.getState();

function startApp(path: string, lng = "en") {
  window.history.replaceState(null, "", path);
  return renderWithI18n(<App />, lng);
}

const screenShown = () => document.querySelector("main [data-screen]")?.getAttribute("data-screen");
const activeLinks = () =>
  within(screen.getByRole("navigation"))
    .getAllByRole("link")
    .filter((link) => link.getAttribute("aria-current") === "page")
    .map((link) => link.textContent);

beforeEach(() => {
  settingsStore.setState(initialSettings, true);
  fakeInvoke.mockReset();
  fakeSync.mockClear();
  fakeInvoke.mockImplementation(async () => ({ serverEndpoint: "" }));
});

afterEach(() => {
  vi.useRealTimers();
});

describe("routes and sidebar", () => {
  it.each([
    ["/", "dashboard", ["Dashboard"]],
    ["/galleries", "galleries", ["Galleries"]],
    ["/galleries/abc123", "gallery-detail", []],
    ["/galleries/abc123?src=server", "gallery-detail", []],
    ["/sync", "sync", ["Synchronization"]],
    ["/settings", "settings", ["Settings"]],
  ])("%s shows the %s screen with %j highlighted", async (path, shown, active) => {
    startApp(path);
    expect(screenShown()).toBe(shown);
    expect(activeLinks()).toEqual(active);
  });

  it("replaces an unknown path by the dashboard", () => {
    window.history.pushState(null, "", "/");
    const depth = window.history.length;
    startApp("/nowhere/at/all");

    expect(window.location.pathname).toBe("/");
    expect(window.history.length).toBe(depth);
    expect(screenShown()).toBe("dashboard");
  });

  it("moves between screens through the sidebar links, in their order", async () => {
    const user = userEvent.setup();
    startApp("/");
    const links = within(screen.getByRole("navigation")).getAllByRole("link");
    expect(links.map((l) => [l.textContent, l.getAttribute("href")])).toEqual([
      ["Dashboard", "/"],
      ["Galleries", "/galleries"],
      ["Synchronization", "/sync"],
      ["Settings", "/settings"],
    ]);

    await user.click(screen.getByRole("link", { name: "Settings" }));
    expect(window.location.pathname).toBe("/settings");
    expect(screenShown()).toBe("settings");
    expect(activeLinks()).toEqual(["Settings"]);
  });

  it("shows the frame in French, with the product lines kept in English", () => {
    startApp("/", "fr");
    expect(screen.getByRole("link", { name: "Tableau de bord" })).toBeInTheDocument();
    expect(screen.getByText("Bienvenue sur Vellomar")).toBeInTheDocument();
    expect(screen.getByText("Gérez vos galeries photos")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Profil" })).toHaveAttribute("title", "Profil");
    expect(screen.getByText("Gallery Manager")).toBeInTheDocument();
    expect(screen.getByText("Vellomar v1.0.0")).toBeInTheDocument();
    expect(screen.getByAltText("Vellomar")).toHaveAttribute("src", "/logo.svg");
  });
});

describe("start-up", () => {
  it("loads the settings once", async () => {
    startApp("/");
    await act(async () => {});
    expect(fakeInvoke.mock.calls.filter(([cmd]) => cmd === "get_settings")).toHaveLength(1);
  });

  it("runs a delivery at once, again when the loaded root folder arrives, then every minute from there", async () => {
    vi.useFakeTimers();
    let answer!: (settings: object) => void;
    fakeInvoke.mockImplementation(() => new Promise((resolve) => (answer = resolve)));

    startApp("/");
    expect(fakeSync).toHaveBeenCalledTimes(1);

    await act(async () => vi.advanceTimersByTime(10_000));
    await act(async () => answer({ apiKey: "k", localRootFolder: "/photos", serverEndpoint: "" }));
    expect(fakeSync).toHaveBeenCalledTimes(2);

    await act(async () => vi.advanceTimersByTime(59_999));
    expect(fakeSync).toHaveBeenCalledTimes(2);
    await act(async () => vi.advanceTimersByTime(1));
    expect(fakeSync).toHaveBeenCalledTimes(3);
  });

  it("keeps working with the initial settings when they cannot be read", async () => {
    fakeInvoke.mockImplementation(async () => Promise.reject("Failed to access store: denied"));
    startApp("/galleries");
    await act(async () => {});

    expect(settingsStore.getState()).toMatchObject({
      settings: { serverEndpoint: "" },
      error: "Failed to access store: denied",
    });
    expect(screenShown()).toBe("galleries");
    expect(fakeSync).toHaveBeenCalledTimes(1);
  });
});
