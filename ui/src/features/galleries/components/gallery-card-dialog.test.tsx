import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { i18n as I18n } from "i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { canvasToPngBlob, drawGalleryCard, type GalleryCardLabels } from "@/features/galleries/card/draw-card";
import { printCard } from "@/features/galleries/card/print-card";
import { invoke } from "@/lib/invoke";
import { settingsStore } from "@/stores/settings-store";
import { makeGallery } from "@/test/gallery";
import { renderWithI18n } from "@/test/i18n";
import type { PageGallery } from "@/types/gallery";
import { GalleryCardDialog } from "./gallery-card-dialog";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/features/galleries/card/draw-card", () => ({ drawGalleryCard: vi.fn(), canvasToPngBlob: vi.fn() }));
vi.mock("@/features/galleries/card/print-card", () => ({ printCard: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);
const fakeDraw = vi.mocked(drawGalleryCard);
const fakeExport = vi.mocked(canvasToPngBlob);
const fakePrint = vi.mocked(printCard);

/** A canvas whose data URL names the captions it was drawn with. */
const canvasFor = (labels: GalleryCardLabels) =>
  ({ toDataURL: () => `data:image/png;base64,${encodeURIComponent(labels.scanHint)}` }) as HTMLCanvasElement;
const pngBytes = new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]);

const initialSettings = settingsStore.getState();
const gallery = makeGallery("a1B2c3D4e5F6", {
  name: "Élise & Noé",
  pictureCount: 3,
  syncedToCloud: true,
  source: "local",
});

let i18n: I18n;
function open(shown: Partial<PageGallery> = {}, lng = "en") {
  const onClose = vi.fn();
  // As the page starts it: values go in unescaped (React escapes them).
  const view = renderWithI18n(<GalleryCardDialog gallery={{ ...gallery, ...shown }} onClose={onClose} />, lng, {
    interpolation: { escapeValue: false },
  });
  i18n = view.i18n;
  return { onClose, ...view };
}

const button = (name: string) => screen.getByRole("button", { name });
const preview = () => screen.queryByRole("img", { name: /Business card|Carte de visite/ });
const lines = () => screen.queryAllByRole("status").map((line) => line.textContent);

/** Where the second of two saves goes wrong. */
interface SaveFault {
  dialog?: () => Promise<never>;
  drawFails?: Error;
  exportFails?: Error;
  write?: () => Promise<never>;
}

/** The answers of the native side, by command. */
function answer(handlers: Record<string, (args: unknown, data?: ArrayBuffer) => unknown>) {
  fakeInvoke.mockImplementation(async (cmd, args, data) => {
    const handler = handlers[cmd];
    if (!handler) throw `unexpected command ${cmd}`;
    return handler(args, data);
  });
}

beforeEach(() => {
  settingsStore.setState(
    {
      ...initialSettings,
      settings: {
        serverEndpoint: "https://shop.example.com/api",
        owner: {
          name: "Camille Martin",
          companyName: "Studio Lumière",
          address: "",
          email: "",
          logoPath: "",
          watermarkPath: "",
        },
      },
    },
    true,
  );
  fakeInvoke.mockReset();
  fakeDraw.mockReset().mockImplementation(async (_info, labels) => canvasFor(labels));
  // jsdom's Blob has no arrayBuffer().
  fakeExport
    .mockReset()
    .mockResolvedValue({ type: "image/png", arrayBuffer: async () => pngBytes.slice().buffer } as Blob);
  fakePrint.mockReset();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("GalleryCardDialog", () => {
  it("shows the card drawn from the gallery and the settings, with its facts", async () => {
    open();
    const dialog = screen.getByRole("dialog", { name: "Business card" });
    expect(dialog).toHaveAttribute("aria-labelledby", "gallery-card-title");
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    await waitFor(() =>
      expect(preview()).toHaveAttribute("src", "data:image/png;base64,Scan%20to%20open%20the%20gallery"),
    );

    expect(fakeDraw).toHaveBeenCalledTimes(1);
    expect(fakeDraw).toHaveBeenCalledWith(
      {
        name: "Élise & Noé",
        galleryId: "a1B2c3D4e5F6",
        url: "https://shop.example.com/g/a1B2c3D4e5F6",
        photographer: "Studio Lumière",
      },
      { idLabel: "Gallery ID", scanHint: "Scan to open the gallery" },
    );
    expect(screen.getByText("https://shop.example.com/g/a1B2c3D4e5F6")).toBeInTheDocument();
    expect(screen.queryByText(/not published on Quorvane/)).not.toBeInTheDocument();
  });

  it.each([
    [
      "an empty cloud address and company",
      { serverEndpoint: "", company: "", owner: "Camille Martin" },
      "https://api.quorvane.com/g/a1B2c3D4e5F6",
      "Camille Martin",
    ],
    [
      "a local cloud shop and blank names",
      { serverEndpoint: "http://localhost:5000", company: " ", owner: "" },
      "http://localhost:4200/g/a1B2c3D4e5F6",
      undefined,
    ],
  ])("with %s draws the link and photographer from them", async (_case, s, url, photographer) => {
    settingsStore.setState({
      settings: {
        serverEndpoint: s.serverEndpoint,
        owner: { name: s.owner, companyName: s.company, address: "", email: "", logoPath: "", watermarkPath: "" },
      },
    });
    open();
    await waitFor(() => expect(preview()).toBeInTheDocument());
    expect(fakeDraw.mock.calls[0]?.[0]).toEqual({ name: "Élise & Noé", galleryId: "a1B2c3D4e5F6", url, photographer });
  });

  it.each([
    ["a local gallery not synchronized", { source: "local", syncedToCloud: false }, true],
    ["a local gallery synchronized", { source: "local", syncedToCloud: true }, false],
    ["a gallery without source, synchronized", { source: undefined, syncedToCloud: true }, false],
    ["a Kestrune gallery sent but not meant to be", { source: "server", syncedToCloud: true, shouldSync: false }, true],
    ["a Kestrune gallery meant to be but not sent", { source: "server", syncedToCloud: false, shouldSync: true }, true],
    ["a Kestrune gallery published", { source: "server", syncedToCloud: true, shouldSync: true }, false],
  ] as const)("warns for %s: %s", async (_case, shown, warned) => {
    open(shown);
    const warning = screen.queryByText(
      "This gallery is not published on Quorvane yet: the link and QR code will work once the gallery is synchronized.",
    );
    expect(!!warning).toBe(warned);
    await waitFor(() => expect(preview()).toBeInTheDocument());
  });

  it("isolates the gallery's name and identifier for direction", async () => {
    open({ name: "\u202eRTL", galleryId: "\u202eID" });
    for (const text of ["\u202eRTL", "\u202eID"]) expect(screen.getByText(text)).toHaveAttribute("dir", "auto");
    await waitFor(() => expect(preview()).toBeInTheDocument());
  });

  it("copies the full link and says so for two seconds", async () => {
    vi.useFakeTimers();
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    open();

    await act(async () => fireEvent.click(button("Copy link")));
    expect(writeText).toHaveBeenCalledWith("https://shop.example.com/g/a1B2c3D4e5F6");
    expect(button("Link copied")).toBeInTheDocument();

    act(() => vi.advanceTimersByTime(1999));
    expect(button("Link copied")).toBeInTheDocument();
    act(() => vi.advanceTimersByTime(1));
    expect(button("Copy link")).toBeInTheDocument();
  });

  it("shows a refused copy in the error line, next to an earlier error", async () => {
    Object.defineProperty(navigator, "clipboard", {
      value: { writeText: vi.fn(async () => Promise.reject(new DOMException("denied", "NotAllowedError"))) },
      configurable: true,
    });
    fakeDraw.mockRejectedValue(new Error("Canvas is not available"));
    open();
    await waitFor(() => expect(lines()).toEqual(["Canvas is not available"]));

    await act(async () => fireEvent.click(button("Copy link")));
    expect(lines()).toEqual(["The link could not be copied."]);
    expect(button("Copy link")).toBeInTheDocument();
  });

  it("keeps Print and Save disabled while there is no preview", async () => {
    fakeDraw.mockRejectedValue(new Error("Canvas is not available"));
    open();
    await waitFor(() => expect(lines()).toEqual(["Canvas is not available"]));
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    expect(button("Print")).toBeDisabled();
    expect(button("Save image")).toBeDisabled();
  });

  it("prints the preview with the gallery's name", async () => {
    open();
    await waitFor(() => expect(button("Print")).toBeEnabled());
    fireEvent.click(button("Print"));
    expect(fakePrint).toHaveBeenCalledWith("data:image/png;base64,Scan%20to%20open%20the%20gallery", "Élise & Noé");
    expect(fakeDraw).toHaveBeenCalledTimes(1);
  });

  it.each([
    [
      "en",
      "card-elise-noe-a1B2c3D4e5F6.png",
      "Save image",
      "Card saved: /home/u/Pictures/card.png",
      "Save business card",
    ],
    [
      "fr",
      "carte-elise-noe-a1B2c3D4e5F6.png",
      "Enregistrer l'image",
      "Carte enregistrée : /home/u/Pictures/card.png",
      "Enregistrer la carte de visite",
    ],
  ])("in %s saves a fresh drawing where the user chose, proposing %s", async (lng, proposed, save, saved, title) => {
    const written: { args: unknown; bytes: number[] }[] = [];
    answer({
      "plugin:dialog|save": () => "/home/u/Pictures/card.png",
      "plugin:fs|write_file": (args, data) => {
        written.push({ args, bytes: Array.from(new Uint8Array(data ?? new ArrayBuffer(0))) });
        return null;
      },
    });
    open({}, lng);
    await waitFor(() => expect(button(save)).toBeEnabled());

    fireEvent.click(button(save));
    await waitFor(() => expect(lines()).toEqual([saved]));
    expect(fakeInvoke).toHaveBeenCalledWith("plugin:dialog|save", {
      options: { title, defaultPath: proposed, filters: [{ name: "PNG", extensions: ["png"] }] },
    });
    expect(fakeDraw).toHaveBeenCalledTimes(2);
    expect(fakeExport).toHaveBeenCalledWith(await fakeDraw.mock.results[1]?.value);
    expect(written).toEqual([{ args: { path: "/home/u/Pictures/card.png" }, bytes: Array.from(pngBytes) }]);
  });

  it.each([
    ["the save dialog fails", { dialog: () => Promise.reject("dialog broke") }, "dialog broke", false],
    [
      "the export yields no image",
      { exportFails: new Error("The card image could not be created") },
      "The card image could not be created",
      false,
    ],
    ["the drawing fails", { drawFails: new Error("Canvas is not available") }, "Canvas is not available", false],
    [
      "the file cannot be written",
      { write: () => Promise.reject("forbidden path: /etc/card.png") },
      "forbidden path: /etc/card.png",
      true,
    ],
  ] as [string, SaveFault, string, boolean][])(
    "when %s says so and keeps the earlier saved line",
    async (_case, fault, message, wrote) => {
      let saves = 0;
      const write = vi.fn();
      answer({
        "plugin:dialog|save": () => (++saves === 1 || !fault.dialog ? "/home/u/card.png" : fault.dialog()),
        "plugin:fs|write_file": () => {
          write();
          return write.mock.calls.length === 1 || !fault.write ? null : fault.write();
        },
      });
      open();
      await waitFor(() => expect(button("Save image")).toBeEnabled());
      fireEvent.click(button("Save image"));
      await waitFor(() => expect(lines()).toEqual(["Card saved: /home/u/card.png"]));

      if (fault.exportFails) fakeExport.mockRejectedValue(fault.exportFails);
      if (fault.drawFails) fakeDraw.mockRejectedValue(fault.drawFails);
      fireEvent.click(button("Save image"));
      await waitFor(() =>
        expect(lines()).toEqual([`The card could not be saved: ${message}`, "Card saved: /home/u/card.png"]),
      );
      expect(write).toHaveBeenCalledTimes(wrote ? 2 : 1);
    },
  );

  it("shows nothing when the save is cancelled, and clears the error line", async () => {
    answer({ "plugin:dialog|save": () => null });
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    open();
    await waitFor(() => expect(button("Save image")).toBeEnabled());
    await act(async () => fireEvent.click(button("Copy link")));
    expect(lines()).toEqual(["The link could not be copied."]);

    await act(async () => fireEvent.click(button("Save image")));
    expect(lines()).toEqual([]);
    expect(fakeInvoke).toHaveBeenCalledTimes(1);
    expect(fakeDraw).toHaveBeenCalledTimes(1);
  });

  it("closes on Escape, on the backdrop and on its close button, not on a click inside", async () => {
    const { onClose } = open();
    fireEvent.click(screen.getByRole("dialog"));
    fireEvent.click(screen.getByText("Gallery ID"));
    expect(onClose).not.toHaveBeenCalled();

    fireEvent.keyDown(document.body, { key: "Escape" });
    fireEvent.click(screen.getByTestId("dialog-backdrop"));
    fireEvent.click(button("Cancel"));
    expect(onClose).toHaveBeenCalledTimes(3);
    await waitFor(() => expect(preview()).toBeInTheDocument());
  });

  it("draws the card again with the other captions when the language changes", async () => {
    open();
    await waitFor(() => expect(preview()).toHaveAttribute("src", expect.stringContaining("Scan%20to")));

    await act(async () => {
      await i18n.changeLanguage("fr");
    });
    await waitFor(() => expect(preview()).toHaveAttribute("src", expect.stringContaining("Scannez")));
    expect(fakeDraw).toHaveBeenCalledTimes(2);
    expect(fakeDraw.mock.calls[1]?.[1]).toEqual({
      idLabel: "ID de la galerie",
      scanHint: "Scannez pour ouvrir la galerie",
    });
    expect(button("Copier le lien")).toBeInTheDocument();
  });

  it("drops a drawing overtaken by a newer one", async () => {
    const pending: ((canvas: HTMLCanvasElement) => void)[] = [];
    const drawnWith: GalleryCardLabels[] = [];
    fakeDraw.mockImplementation(
      (_info, labels) =>
        new Promise((resolve) => {
          pending.push(resolve);
          drawnWith.push(labels);
        }),
    );
    open();
    await act(async () => {
      await i18n.changeLanguage("fr");
    });
    expect(pending).toHaveLength(2);

    // The French drawing comes first; the English one, started earlier, arrives late.
    await act(async () => pending[1]?.(canvasFor(drawnWith[1] as GalleryCardLabels)));
    await act(async () => pending[0]?.(canvasFor(drawnWith[0] as GalleryCardLabels)));
    expect(preview()).toHaveAttribute("src", expect.stringContaining("Scannez"));
  });
});
