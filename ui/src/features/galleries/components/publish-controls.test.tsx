import { act, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { galleryStore } from "@/features/galleries/stores/gallery-store";
import { publishStore } from "@/features/galleries/stores/publish-store";
import { ingestApi } from "@/lib/cloud";
import { HttpError } from "@/lib/http";
import { invoke } from "@/lib/invoke";
import { settingsStore } from "@/stores/settings-store";
import { syncLogStore } from "@/stores/sync-log-store";
import { makePicture, makeSelectedGallery } from "@/test/gallery";
import { renderWithI18n } from "@/test/i18n";
import type { SelectedGallery } from "@/types/gallery";
import { PublishButton, PublishProgress } from "./publish-controls";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/lib/cloud", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/lib/cloud")>()),
  ingestApi: { ingestGallery: vi.fn(), uploadPicture: vi.fn() },
}));
const fakeInvoke = vi.mocked(invoke);
const fakeIngest = vi.mocked(ingestApi.ingestGallery);
const fakeUpload = vi.mocked(ingestApi.uploadPicture);

function gallery(id: string, source: "local" | "server" = "local", count = 2): SelectedGallery {
  return makeSelectedGallery(id, {
    createdAt: "2025-03-04T05:06:07+00:00",
    pictureCount: count,
    source,
    pictures: Array.from({ length: count }, (_, n) => makePicture(id, n, { uploadDate: "2025-03-04T05:06:07+00:00" })),
  });
}

/** The two controls as the detail page places them, for the gallery it shows. */
function page(shown: SelectedGallery, lng = "en") {
  return renderWithI18n(
    <>
      <PublishButton gallery={shown} />
      <PublishProgress />
    </>,
    lng,
  );
}

const panel = () => document.querySelector('[data-publish="progress"]');
const button = () => screen.queryByRole("button", { name: "Sync with cloud" });

/** Lets the run go on by the given time and renders what it changed. */
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

let upload: { release: () => void };

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
  syncLogStore.setState({ entries: [] });
  publishStore.setState({ runs: {}, failures: {} });
  settingsStore.setState({ settings: { localRootFolder: "/photos" }, loaded: true });
  fakeInvoke.mockReset();
  fakeInvoke.mockImplementation(async (cmd) => (cmd === "plugin:fs|read_file" ? new Uint8Array([1]) : true));
  fakeIngest.mockReset();
  fakeIngest.mockResolvedValue({ id: 7 });
  // Each upload waits until the test lets it through, to look at the controls mid-run.
  fakeUpload.mockReset();
  fakeUpload.mockImplementation(
    () =>
      new Promise<void>((done) => {
        upload = { release: done };
      }),
  );
});

afterEach(() => {
  vi.useRealTimers();
});

describe("PublishButton", () => {
  it("shows for a local gallery and not for a Kestrune one", () => {
    const shown = gallery("g1", "server");
    galleryStore.setState({ selectedGallery: shown });
    page(shown);
    expect(button()).toBeNull();

    const local = { ...gallery("g2"), source: undefined };
    galleryStore.setState({ selectedGallery: local });
    page(local);
    expect(button()).toBeEnabled();
    expect(button()).toHaveAttribute("title", "Sync with cloud");
  });

  it("is disabled and spinning with the progress panel while the gallery is published", async () => {
    const shown = gallery("g1");
    galleryStore.setState({ selectedGallery: shown });
    page(shown);
    expect(panel()).toBeNull();
    expect(button()!.querySelector("svg")).not.toHaveClass("animate-spin");

    act(() => button()!.click());
    expect(button()).toBeDisabled();
    expect(button()!.querySelector("svg")).toHaveClass("animate-spin");
    expect(panel()).toHaveTextContent("Ingesting gallery...");
    // No percentage before the first picture.
    expect(panel()).not.toHaveTextContent("%");

    await advance(0);
    expect(panel()).toHaveTextContent("Uploading picture 1/2...50%");
    upload.release();
    await advance(0);
    expect(panel()).toHaveTextContent("Uploading picture 2/2...100%");
    upload.release();
    await advance(0);
    expect(panel()).toHaveTextContent("Sync complete!100%");
    expect(button()).toBeDisabled();

    await advance(1000);
    expect(panel()).toBeNull();
    expect(button()).toBeEnabled();
    expect(fakeIngest).toHaveBeenCalledTimes(1);
  });
});

describe("PublishProgress", () => {
  it("follows a run after its page was left and opened afresh, and shows no other gallery's run", async () => {
    const first = gallery("g1");
    galleryStore.setState({ selectedGallery: first });
    const view = page(first);
    act(() => button()!.click());
    await advance(0);
    view.unmount();

    // Another gallery's page: its own button, no panel.
    const other = gallery("g2");
    galleryStore.setState({ selectedGallery: other });
    const otherView = page(other);
    expect(panel()).toBeNull();
    expect(button()).toBeEnabled();
    otherView.unmount();

    // Back on the first gallery, the run still under way shows, and cannot be started twice.
    galleryStore.setState({ selectedGallery: first });
    page(first, "fr");
    expect(panel()).toHaveTextContent("Envoi de l'image 1/2...50%");
    expect(screen.getByRole("button", { name: "Synchroniser avec le cloud" })).toBeDisabled();

    upload.release();
    await advance(0);
    upload.release();
    await advance(1000);
    expect(panel()).toBeNull();
    expect(fakeUpload).toHaveBeenCalledTimes(2);
  });
});

describe("a failed publication", () => {
  it.each([
    ["en", "Sync failed", "Dismiss", "Sync with cloud"],
    ["fr", "Échec de la synchronisation", "Fermer", "Synchroniser avec le cloud"],
  ])(
    "in %s stays as a failure with its reason until dismissed, and goes at the next try",
    async (lng, failed, dismiss, sync) => {
      fakeIngest.mockRejectedValueOnce(new HttpError("Request failed with status 401", 401, "Invalid key"));
      const shown = gallery("g1");
      galleryStore.setState({ selectedGallery: shown });
      page(shown, lng);
      const syncButton = () => screen.getByRole("button", { name: sync });

      act(() => syncButton().click());
      await advance(0);
      const failure = () => screen.queryByRole("alert");
      expect(failure()).toHaveTextContent(`${failed}401 Invalid key`);
      // Not the blue working panel, and no spinner.
      expect(panel()).toBeNull();
      expect(document.querySelector(".animate-spin")).toBeNull();
      expect(syncButton()).toBeEnabled();

      await advance(60_000);
      expect(failure()).toHaveTextContent("401 Invalid key");

      act(() => screen.getByRole("button", { name: dismiss }).click());
      expect(failure()).toBeNull();

      // Failed again, then tried again: the working panel takes the failure's place.
      fakeIngest.mockRejectedValueOnce(new HttpError("Load failed"));
      act(() => syncButton().click());
      await advance(0);
      expect(failure()).toHaveTextContent("Load failed");
      act(() => syncButton().click());
      expect(failure()).toBeNull();
      expect(panel()).not.toBeNull();
      await advance(0);
      upload.release();
      await advance(0);
      upload.release();
      await advance(1000);
      expect(panel()).toBeNull();
      expect(failure()).toBeNull();
    },
  );

  it("belongs to its gallery: another gallery's page does not show it", async () => {
    fakeIngest.mockRejectedValueOnce(new HttpError("Load failed"));
    const first = gallery("g1");
    galleryStore.setState({ selectedGallery: first });
    const view = page(first);
    act(() => button()!.click());
    await advance(0);
    expect(screen.getByRole("alert")).toHaveTextContent("Load failed");
    view.unmount();

    const other = gallery("g2");
    galleryStore.setState({ selectedGallery: other });
    page(other);
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
