import { screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { galleryStore } from "@/features/galleries/stores/gallery-store";
import { invoke } from "@/lib/invoke";
import { serverApi } from "@/lib/kestrune";
import { serverAddressStore } from "@/stores/server-address-store";
import { settingsStore } from "@/stores/settings-store";
import { answerCommands } from "@/test/fake-invoke";
import { makeGallery, makePicture, makeSelectedGallery } from "@/test/gallery";
import { renderScreen } from "@/test/screen";
import { DashboardPage } from "./dashboard-page";
import { GalleriesPage } from "./galleries-page";
import { GalleryDetailPage } from "./gallery-detail-page";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/lib/kestrune", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/lib/kestrune")>()),
  serverApi: { listGalleries: vi.fn() },
}));
const fakeInvoke = vi.mocked(invoke);
const server = vi.mocked(serverApi);

// A right-to-left override planted in a text: shown without an isolate, it would reverse the words
// that follow it on the line.
const planted = (text: string) => `\u202e${text}`;
const name = planted("Summer");

const listed = makeGallery("abc", { name });
const shown = makeSelectedGallery(planted("ID"), {
  name,
  description: planted("By the sea"),
  pictures: [makePicture("p", 0, { id: "p0", originalFileName: planted("gpj.x"), thumbnailPath: "thumbnails/x.jpg" })],
});

const kestruneDown = () => Promise.reject(new Error(planted("Kestrune down")));

const rows: {
  screen: string;
  page: ReactNode;
  path?: string;
  route?: string;
  local?: () => Promise<unknown>;
  remote?: () => Promise<never[]>;
  texts: string[];
}[] = [
  { screen: "dashboard", page: <DashboardPage />, texts: [name] },
  { screen: "gallery list", page: <GalleriesPage />, remote: kestruneDown, texts: [name, planted("Kestrune down")] },
  {
    screen: "gallery list, failed",
    page: <GalleriesPage />,
    local: () => Promise.reject(planted("Failed to read metadata")),
    texts: [planted("Failed to read metadata")],
  },
  {
    screen: "gallery page",
    page: <GalleryDetailPage />,
    path: `/galleries/${encodeURIComponent(shown.galleryId)}`,
    route: "/galleries/:id",
    texts: [name, planted("By the sea"), planted("ID"), planted("gpj.x")],
  },
];

beforeEach(() => {
  galleryStore.setState(galleryStore.getInitialState(), true);
  settingsStore.setState({ settings: { localRootFolder: "/photos" }, loaded: true });
  serverAddressStore.setState({ url: "http://kestrune:8080" });
  fakeInvoke.mockReset();
  server.listGalleries.mockReset();
});

describe("names and outside texts are isolated for direction", () => {
  it.each(rows)("on the $screen", async ({ page, path = "/", route, local, remote, texts }) => {
    answerCommands(fakeInvoke, {
      get_galleries: local ?? (async () => [listed]),
      get_gallery: shown,
      "plugin:fs|read_file": new ArrayBuffer(4),
    });
    server.listGalleries.mockImplementation(remote ?? (async () => []));
    renderScreen(page, path, route);
    for (const text of texts) {
      const element = await waitFor(() => screen.getByText(text));
      expect(element.tagName === "BDI" || element.getAttribute("dir") === "auto", text).toBe(true);
    }
  });
});
