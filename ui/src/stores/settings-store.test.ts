import { beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "@/lib/invoke";
import { deferred } from "@/test/deferred";
import type { AppSettings } from "@/types/settings";
import { settingsStore, whenSettingsLoaded } from "./settings-store";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);

const initial = settingsStore.getState();
const owner = {
  name: "Ada",
  companyName: "Studio North",
  address: "1 Quay",
  email: "ada@example.com",
  logoPath: "/logo.png",
  watermarkPath: "/wm.png",
};
const stored: AppSettings = {
  apiKey: "key-1",
  owner,
  dataFolder: "/data",
  localRootFolder: "/photos",
  serverEndpoint: "https://shop.example",
};

beforeEach(() => {
  settingsStore.setState(initial, true);
  fakeInvoke.mockReset();
});

describe("loadSettings", () => {
  it("starts from an empty cloud address and replaces the settings with the answer", async () => {
    expect(settingsStore.getState().settings).toEqual({ serverEndpoint: "" });
    const answer = deferred<AppSettings>();
    fakeInvoke.mockReturnValueOnce(answer.promise);

    const loading = settingsStore.getState().loadSettings();
    expect(settingsStore.getState()).toMatchObject({ loading: true, error: null });
    answer.resolve(stored);
    await loading;

    expect(fakeInvoke).toHaveBeenCalledWith("get_settings");
    expect(settingsStore.getState()).toMatchObject({ settings: stored, loading: false, error: null });
  });

  it.each([
    ["a rejected text", "Failed to access store: denied", "Failed to access store: denied"],
    ["an Error", new Error("bridge gone"), "bridge gone"],
  ])("keeps the settings and records the text of %s", async (_case, failure, text) => {
    settingsStore.setState({ error: "older failure" });
    fakeInvoke.mockRejectedValueOnce(failure);

    await expect(settingsStore.getState().loadSettings()).resolves.toBeUndefined();

    expect(settingsStore.getState()).toMatchObject({
      settings: { serverEndpoint: "" },
      loading: false,
      error: text,
    });
  });
});

describe("waiting for the loaded settings", () => {
  const settledYet = (promise: Promise<void>) => {
    let settled = false;
    void promise.then(() => (settled = true));
    return async () => {
      await Promise.resolve();
      await Promise.resolve();
      return settled;
    };
  };

  it.each([
    ["answers", (answer: ReturnType<typeof deferred<AppSettings>>) => answer.resolve(stored)],
    ["fails", (answer: ReturnType<typeof deferred<AppSettings>>) => answer.reject("Failed to access store: locked")],
  ])("holds every waiter until get_settings %s, then lets them go", async (_case, settle) => {
    const answer = deferred<AppSettings>();
    fakeInvoke.mockReturnValueOnce(answer.promise);
    const early = settledYet(whenSettingsLoaded());

    const loading = settingsStore.getState().loadSettings();
    const late = settledYet(whenSettingsLoaded());
    expect(await early()).toBe(false);
    expect(await late()).toBe(false);
    expect(settingsStore.getState().loaded).toBe(false);

    settle(answer);
    await loading;
    expect(settingsStore.getState().loaded).toBe(true);
    expect(await early()).toBe(true);
    expect(await late()).toBe(true);
  });

  it("does not wait once the settings are there", async () => {
    fakeInvoke.mockResolvedValueOnce(stored);
    await settingsStore.getState().loadSettings();
    expect(await settledYet(whenSettingsLoaded())()).toBe(true);
  });
});

describe("saveSettings", () => {
  beforeEach(() => {
    settingsStore.setState({ settings: stored });
  });

  it("sends the given keys over the current ones and keeps the stored answer", async () => {
    const answer = { ...stored, localRootFolder: "/new" };
    fakeInvoke.mockResolvedValueOnce(answer);

    expect(await settingsStore.getState().saveSettings({ localRootFolder: "/new" })).toEqual({ ok: true });

    expect(fakeInvoke).toHaveBeenCalledWith("save_settings", {
      settings: { ...stored, localRootFolder: "/new" },
    });
    expect(settingsStore.getState()).toMatchObject({ settings: answer, loading: false, error: null });
  });

  it("replaces the owner as a whole record", async () => {
    fakeInvoke.mockImplementationOnce(async (_cmd, args) => (args as { settings: AppSettings }).settings);
    const newOwner = { ...owner, name: "Bea", watermarkPath: "" };

    await settingsStore.getState().saveSettings({ owner: newOwner });

    expect(settingsStore.getState().settings.owner).toEqual(newOwner);
  });

  it("leaves the settings as they were when the save fails", async () => {
    fakeInvoke.mockRejectedValueOnce("Failed to save store: disk full");

    await expect(settingsStore.getState().saveSettings({ apiKey: "" })).resolves.toEqual({
      ok: false,
      error: "Failed to save store: disk full",
    });

    expect(settingsStore.getState()).toMatchObject({
      settings: stored,
      loading: false,
      error: "Failed to save store: disk full",
    });
  });

  it("merges overlapping saves over the settings of their start; the last answer wins", async () => {
    const first = deferred<AppSettings>();
    const second = deferred<AppSettings>();
    fakeInvoke.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);

    const a = settingsStore.getState().saveSettings({ apiKey: "A" });
    const b = settingsStore.getState().saveSettings({ serverEndpoint: "https://b.example" });
    expect(fakeInvoke.mock.calls[1]?.[1]).toEqual({
      settings: { ...stored, serverEndpoint: "https://b.example" },
    });

    second.resolve({ ...stored, serverEndpoint: "https://b.example" });
    await b;
    first.resolve({ ...stored, apiKey: "A" });
    await a;

    expect(settingsStore.getState().settings).toEqual({ ...stored, apiKey: "A" });
    expect(settingsStore.getState().loading).toBe(false);
  });
});
