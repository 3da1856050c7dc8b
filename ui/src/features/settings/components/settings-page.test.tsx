import { act, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { defaultEndpoint } from "@/config/default-endpoint";
import { formatsApi } from "@/lib/cloud";
import { HttpError } from "@/lib/http";
import { invoke } from "@/lib/invoke";
import { settingsStore } from "@/stores/settings-store";
import type { AppSettings } from "@/types/settings";
import { SettingsPage } from "./settings-page";
import { renderTranslated, storedOwner } from "./test-support";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/lib/cloud", () => ({ formatsApi: { getFormats: vi.fn(), saveFormats: vi.fn() } }));
const fakeInvoke = vi.mocked(invoke);

const initial = settingsStore.getState();
const owner = storedOwner;

type Handler = (args: Record<string, unknown>) => unknown;
let handlers: Record<string, Handler>;
let alert: ReturnType<typeof vi.fn<(message?: string) => void>>;

beforeEach(() => {
  settingsStore.setState(initial, true);
  fakeInvoke.mockReset();
  handlers = {
    "plugin:fs|read_file": () => new ArrayBuffer(4),
    save_settings: (args) => args.settings,
  };
  fakeInvoke.mockImplementation(async (cmd, args = {}) => {
    const handler = handlers[cmd];
    if (!handler) throw `unexpected command ${cmd}`;
    return handler(args);
  });
  vi.mocked(formatsApi.getFormats).mockResolvedValue([]);
  alert = vi.fn<(message?: string) => void>();
  vi.spyOn(window, "alert").mockImplementation(alert);
  URL.createObjectURL = vi.fn(() => "blob:preview");
  URL.revokeObjectURL = vi.fn();
});

function show(settings?: AppSettings) {
  if (settings) settingsStore.setState({ settings });
  return renderTranslated(<SettingsPage />);
}

const endpointField = () => screen.getByLabelText("Server Endpoint") as HTMLInputElement;
const keyField = () => screen.getByLabelText("Access key") as HTMLInputElement;
const rootField = () => screen.getByLabelText("Local Root Folder") as HTMLInputElement;
const defaultButton = () => screen.getByRole("button", { name: "Default" });
const saveButton = () => screen.getByRole("button", { name: /^(Save Settings|Saving\.\.\.)$/ });
/** The path the preview reads, or null while the box says no watermark is chosen. */
const previewPath = () => {
  const reads = fakeInvoke.mock.calls.filter(([cmd]) => cmd === "plugin:fs|read_file");
  if (screen.queryByText("No watermark selected")) return null;
  return (reads.at(-1)?.[1] as { path: string } | undefined)?.path ?? "";
};
const savedSettings = () =>
  fakeInvoke.mock.calls.filter(([cmd]) => cmd === "save_settings").map(([, args]) => args?.settings);
const setStored = (settings: AppSettings) => act(() => settingsStore.setState({ settings }));

describe("the copies", () => {
  it("start from the store's settings and are set again whenever those change", async () => {
    const { user } = show();
    // Before the settings have loaded: the store's initial settings.
    expect(endpointField().value).toBe(defaultEndpoint);
    expect(defaultButton()).toBeDisabled();
    expect(keyField().value).toBe("");
    expect(keyField().type).toBe("password");
    expect(rootField().value).toBe("");
    expect(rootField()).toHaveAttribute("placeholder", "No folder selected");
    expect(previewPath()).toBeNull();

    await user.type(endpointField(), "/x");
    expect(defaultButton()).toBeEnabled();
    setStored({ apiKey: "k1", owner, localRootFolder: "/photos", serverEndpoint: "https://shop.test" });
    expect(endpointField().value).toBe("https://shop.test");
    expect(keyField().value).toBe("k1");
    expect(rootField().value).toBe("/photos");
    await waitFor(() => expect(previewPath()).toBe("/data/watermark.png"));

    // Settings without an owner keep the page's owner copy; the other copies follow.
    handlers["plugin:dialog|open"] = () => "/pics/new.png";
    await user.click(screen.getByRole("button", { name: "Select Watermark" }));
    await waitFor(() => expect(previewPath()).toBe("/pics/new.png"));
    setStored({ apiKey: null, owner: null, localRootFolder: null, serverEndpoint: "" });
    expect(endpointField().value).toBe(defaultEndpoint);
    expect(keyField().value).toBe("");
    expect(rootField().value).toBe("");
    expect(previewPath()).toBe("/pics/new.png");
  });

  it("the Default button puts the built-in address back and is disabled while the field holds it", async () => {
    const { user } = show({ serverEndpoint: "https://shop.test" });
    expect(defaultButton()).toBeEnabled();
    await user.click(defaultButton());
    expect(endpointField().value).toBe(defaultEndpoint);
    expect(defaultButton()).toBeDisabled();
    await user.type(endpointField(), "/");
    expect(defaultButton()).toBeEnabled();
  });
});

describe("Save Settings", () => {
  it("saves the four copies over the stored settings, alerts once, then shows the stored answer", async () => {
    const { user } = show({ apiKey: "old", owner: null, dataFolder: "/data", serverEndpoint: "" });
    await user.clear(keyField());
    await user.type(keyField(), "  new key  ");
    await user.clear(endpointField());
    await user.type(endpointField(), "  https://shop.test//  ");
    handlers["plugin:dialog|open"] = () => ["/pics/wm.png", "/pics/other.png"];
    await user.click(screen.getByRole("button", { name: "Select Watermark" }));

    // The native side answers with the imported copy of the watermark.
    let answer!: (stored: AppSettings) => void;
    handlers.save_settings = () => new Promise<AppSettings>((resolve) => (answer = resolve));
    await user.click(saveButton());
    expect(saveButton()).toHaveTextContent("Saving...");
    expect(saveButton()).toBeDisabled();
    const sent = savedSettings()[0] as AppSettings;
    expect(sent).toEqual({
      apiKey: "  new key  ",
      owner: { name: "", companyName: "", address: "", email: "", logoPath: "", watermarkPath: "/pics/wm.png" },
      dataFolder: "/data",
      localRootFolder: "",
      serverEndpoint: "https://shop.test",
    });
    expect(alert).not.toHaveBeenCalled();

    await act(async () => answer({ ...sent, owner: { ...sent.owner!, watermarkPath: "/app/watermark.png" } }));
    expect(alert).toHaveBeenCalledTimes(1);
    expect(alert).toHaveBeenCalledWith("Settings saved successfully!");
    expect(saveButton()).toHaveTextContent("Save Settings");
    expect(endpointField().value).toBe("https://shop.test");
    await waitFor(() => expect(previewPath()).toBe("/app/watermark.png"));
  });

  it("a failed save shows the store's error beside the button, no alert, and keeps every edit", async () => {
    const { user } = show({ apiKey: "k", owner, localRootFolder: "/photos", serverEndpoint: "https://shop.test" });
    handlers.save_settings = () => Promise.reject("Failed to save settings: the keyring is locked");
    handlers["plugin:dialog|open"] = () => "/other";
    await user.type(keyField(), "2");
    await user.type(endpointField(), "/api/");
    await user.click(screen.getByRole("button", { name: "Browse" }));
    await user.click(screen.getByRole("button", { name: "Remove watermark" }));
    await user.click(saveButton());

    await waitFor(() => expect(screen.getByRole("status")).toHaveTextContent("the keyring is locked"));
    expect(screen.getByRole("status")).toHaveAttribute("data-ok", "false");
    expect(alert).not.toHaveBeenCalled();
    expect(keyField().value).toBe("k2");
    expect(endpointField().value).toBe("https://shop.test/api/");
    expect(rootField().value).toBe("/other");
    expect(previewPath()).toBeNull();
    expect(savedSettings()[0]).toMatchObject({ owner: { ...owner, watermarkPath: "" } });

    // The next try starts without the old error, and a good save says so.
    handlers.save_settings = (args) => args.settings;
    await user.click(saveButton());
    await waitFor(() => expect(alert).toHaveBeenCalledTimes(1));
    expect(screen.queryByRole("status")).not.toBeInTheDocument();
  });
});

describe("native dialogs", () => {
  const folderDialog = { options: { directory: true, multiple: false, title: "Select Local Root Folder" } };
  const imageDialog = {
    options: {
      multiple: false,
      title: "Select Watermark",
      filters: [{ name: "Images", extensions: ["png", "jpg", "jpeg"] }],
    },
  };

  it.each<[string, Handler, string, string | null]>([
    ["a chosen folder", () => "/mnt/photos", "/mnt/photos", null],
    ["a cancelled dialog", () => null, "/photos", null],
    ["a failing dialog", () => Promise.reject("no display"), "/photos", "Error selecting folder:"],
  ])("Browse with %s", async (_what, answer, shown, logged) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    handlers["plugin:dialog|open"] = answer;
    const { user } = show({ localRootFolder: "/photos", serverEndpoint: "" });
    await user.click(screen.getByRole("button", { name: "Browse" }));
    await waitFor(() => expect(fakeInvoke).toHaveBeenCalledWith("plugin:dialog|open", folderDialog));
    await waitFor(() => expect(rootField().value).toBe(shown));
    if (logged) await waitFor(() => expect(log).toHaveBeenCalledWith(logged, "no display"));
    else expect(log).not.toHaveBeenCalled();
  });

  it.each<[string, Handler, string | null, boolean]>([
    ["a chosen file", () => "/pics/wm.jpg", "/pics/wm.jpg", false],
    ["a list of files", () => ["/pics/a.png", "/pics/b.png"], "/pics/a.png", false],
    ["a cancelled dialog", () => null, null, false],
    ["a failing dialog", () => Promise.reject("no display"), null, true],
  ])("Select Watermark with %s", async (_what, answer, shown, logged) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    handlers["plugin:dialog|open"] = answer;
    const { user } = show();
    await user.click(screen.getByRole("button", { name: "Select Watermark" }));
    await waitFor(() => expect(fakeInvoke).toHaveBeenCalledWith("plugin:dialog|open", imageDialog));
    await waitFor(() => expect(previewPath()).toBe(shown));
    expect(screen.queryByRole("button", { name: "Remove watermark" }) !== null).toBe(shown !== null);
    if (logged) await waitFor(() => expect(log).toHaveBeenCalledWith("no display"));
    else expect(log).not.toHaveBeenCalled();
  });
});

describe("the language", () => {
  it("switches every text of the page at once, without saving", async () => {
    const { user, i18n } = show({ apiKey: "k", owner, serverEndpoint: "" });
    const english = screen.getByRole("button", { name: "English" });
    expect(english).toHaveAttribute("aria-pressed", "true");

    await user.click(screen.getByRole("button", { name: "Français" }));
    expect(i18n.language).toBe("fr");
    expect(screen.getByRole("button", { name: "Français" })).toHaveAttribute("aria-pressed", "true");
    expect(english).toHaveAttribute("aria-pressed", "false");
    for (const text of [
      "Paramètres",
      "Configuration de l'API",
      "Formats et prix",
      "Langue",
      "Stockage local",
      "Paramètres des photos",
      "Choisir un filigrane",
      "Enregistrer les paramètres",
      "Enregistrer et tester",
    ]) {
      expect(screen.getByText(text)).toBeInTheDocument();
    }
    expect(screen.getByLabelText("Clé d'accès")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Retirer le filigrane" })).toHaveAttribute(
      "title",
      "Retirer le filigrane",
    );
    expect(screen.queryByText("Settings")).not.toBeInTheDocument();
    expect(savedSettings()).toEqual([]);
  });

  it("highlights the language shown, also for a code without a table of its own", async () => {
    const { i18n } = show();
    for (const [code, pressed] of [
      ["fr-BE", "Français"],
      ["de-DE", "English"],
      ["C", "English"],
    ] as const) {
      await act(async () => void (await i18n.changeLanguage(code)));
      for (const name of ["English", "Français"]) {
        expect(screen.getByRole("button", { name })).toHaveAttribute("aria-pressed", String(name === pressed));
      }
    }
  });
});

describe("names and shop texts", () => {
  // A planted override would show the rest of its line reversed: each such text is isolated.
  const planted = (name: string) => `\u202e${name} gpj.`;

  it.each<[string, () => void, (user: ReturnType<typeof show>["user"]) => Promise<HTMLElement>]>([
    ["the root folder", () => {}, async () => screen.getByDisplayValue(planted("root"))],
    [
      "a format's name",
      () =>
        vi
          .mocked(formatsApi.getFormats)
          .mockResolvedValueOnce([{ id: 1, name: planted("format"), price: 1, isDigital: false, sortOrder: 0 }]),
      () => screen.findByDisplayValue(planted("format")),
    ],
    [
      "the shop's refusal of the formats",
      () => vi.mocked(formatsApi.getFormats).mockRejectedValueOnce(new HttpError("status 500", 500, planted("shop"))),
      () => screen.findByText(planted("shop")),
    ],
    [
      "the error of a failed save",
      () => (handlers.save_settings = () => Promise.reject(planted("save"))),
      async (user) => {
        await user.click(screen.getByRole("button", { name: "Save Settings" }));
        return screen.findByText(planted("save"));
      },
    ],
  ])("%s is isolated for direction", async (_what, prepare, shown) => {
    prepare();
    const { user } = show({
      apiKey: "k",
      owner,
      localRootFolder: planted("root"),
      serverEndpoint: "https://shop.test",
    });
    const element = await shown(user);
    expect(element.matches("bdi, [dir='auto']")).toBe(true);
  });
});
