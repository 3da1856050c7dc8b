import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { galleryStore } from "@/features/galleries/stores/gallery-store";
import { invoke } from "@/lib/invoke";
import { serverApi } from "@/lib/kestrune";
import { serverAddressStore } from "@/stores/server-address-store";
import { settingsStore } from "@/stores/settings-store";
import { deferred } from "@/test/deferred";
import { makeGallery } from "@/test/gallery";
import { renderScreen } from "@/test/screen";
import type { AppSettings } from "@/types/settings";
import type { Gallery } from "@/types/gallery";
import { DashboardPage } from "./dashboard-page";
import { GalleriesPage } from "./galleries-page";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/lib/kestrune", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/lib/kestrune")>()),
  serverApi: { listGalleries: vi.fn(), createGallery: vi.fn() },
}));
const fakeInvoke = vi.mocked(invoke);
const server = vi.mocked(serverApi);

const initialGalleries = galleryStore.getInitialState();

/** The local library answers `local`; reads of picture files are recorded and answer a few bytes. */
function library(local: () => Promise<Gallery[]>) {
  const read: string[] = [];
  fakeInvoke.mockImplementation(async (cmd: string, args?: Record<string, unknown>) => {
    if (cmd === "get_galleries") return local();
    if (cmd === "plugin:fs|read_file") {
      read.push(String(args?.path));
      return new ArrayBuffer(4);
    }
    throw `Command ${cmd} not found`;
  });
  return read;
}

const cards = () => screen.queryAllByRole("link").filter((link) => link.hasAttribute("data-gallery-card"));

beforeEach(() => {
  galleryStore.setState(initialGalleries, true);
  settingsStore.setState({ settings: { localRootFolder: "C:\\Photos" }, loaded: true });
  serverAddressStore.setState({ url: "http://kestrune:8080" });
  fakeInvoke.mockReset();
  server.listGalleries.mockReset();
  vi.spyOn(URL, "createObjectURL").mockReturnValue("blob:cover");
  vi.spyOn(URL, "revokeObjectURL").mockImplementation(() => {});
});

describe("GalleriesPage", () => {
  const summer = makeGallery("abc", {
    name: "Summer 2024",
    pictureCount: 12,
    thumbnailUrl: "thumbnails/x.jpg",
    syncedToCloud: true,
    createdAt: "2024-07-01T00:00:00+00:00",
  });
  const wedding = makeGallery("w1", {
    name: "Wedding",
    source: "server",
    isPublic: false,
    thumbnailUrl: "http://kestrune:8080/covers/w1.jpg",
    createdAt: "2024-06-01T00:00:00+00:00",
  });

  it("lists both sources as cards with their links, badges and covers", async () => {
    const read = library(async () => [summer]);
    server.listGalleries.mockResolvedValue([wedding]);
    renderScreen(<GalleriesPage />, "/galleries");

    await waitFor(() => expect(cards()).toHaveLength(2));
    const [first, second] = cards() as [HTMLElement, HTMLElement];
    expect(first).toHaveAttribute("href", "/galleries/abc");
    expect(within(first).getByText("12 items")).toBeInTheDocument();
    expect(within(first).getByText("Public")).toBeInTheDocument();
    expect(within(first).getByText("☁ Synced")).toBeInTheDocument();
    expect(within(first).queryByText("Kestrune")).toBeNull();

    expect(second).toHaveAttribute("href", "/galleries/w1?src=server");
    expect(within(second).getByText("Private")).toBeInTheDocument();
    expect(within(second).getByText("Kestrune")).toBeInTheDocument();
    expect(within(second).queryByText("☁ Synced")).toBeNull();
    expect(within(second).getByRole("img")).toHaveAttribute("src", "http://kestrune:8080/covers/w1.jpg");

    // The list's own rule: "/" between root, gallery and path, whatever the root's separator.
    await waitFor(() => expect(read).toEqual(["C:\\Photos/abc/thumbnails/x.jpg"]));
  });

  it("searches names without regard to case and keeps the order", async () => {
    library(async () => [summer, makeGallery("b", { name: "Autumn summit" }), makeGallery("c", { name: "Winter" })]);
    server.listGalleries.mockResolvedValue([]);
    renderScreen(<GalleriesPage />, "/galleries");
    await waitFor(() => expect(cards()).toHaveLength(3));

    const search = screen.getByPlaceholderText("Search galleries...");
    await userEvent.type(search, "SUM");
    expect(cards().map((card) => card.textContent)).toEqual([
      expect.stringContaining("Summer 2024"),
      expect.stringContaining("Autumn summit"),
    ]);

    await userEvent.type(search, "xyz");
    expect(cards()).toHaveLength(0);
    expect(screen.getByText("No galleries found")).toBeInTheDocument();
    expect(screen.getByText("Try a different search term")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Create your first gallery to get started" })).toBeNull();
  });

  it("offers the first gallery when there is none, and shows the Kestrune's failure as a banner", async () => {
    library(async () => []);
    server.listGalleries.mockRejectedValue(new Error("Kestrune error 500"));
    renderScreen(<GalleriesPage />, "/galleries");

    expect(await screen.findByTestId("server-banner")).toHaveTextContent(
      /^The Kestrune galleries could not be loaded: Kestrune error 500$/,
    );
    expect(screen.getByText("No galleries found")).toBeInTheDocument();
    await userEvent.click(screen.getByRole("button", { name: "Create your first gallery to get started" }));
    expect(screen.getByRole("dialog", { name: "Create New Gallery" })).toBeInTheDocument();
    // A failed Kestrune list is no failed action: no red line.
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("shows a failed listing as a red line that can be dismissed and that the next action clears", async () => {
    let answer = () => Promise.reject<Gallery[]>("Failed to read galleries folder: No such file or directory");
    library(() => answer());
    server.listGalleries.mockResolvedValue([wedding]);
    const { unmount } = renderScreen(<GalleriesPage />, "/galleries");

    const alert = await screen.findByRole("alert");
    expect(alert).toHaveTextContent("Failed to read galleries folder: No such file or directory");
    // The Kestrune's galleries still show.
    expect(cards()).toHaveLength(1);
    await userEvent.click(within(alert).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("alert")).toBeNull();

    // Shown again on a new failure, and gone once a later listing succeeds.
    unmount();
    renderScreen(<GalleriesPage />, "/galleries");
    await screen.findByRole("alert");
    answer = async () => [summer];
    await galleryStore.getState().fetchGalleries();
    await waitFor(() => expect(screen.queryByRole("alert")).toBeNull());
  });

  it("shows a spinner while the list is fetched", async () => {
    let answer!: (galleries: Gallery[]) => void;
    library(() => new Promise((done) => (answer = done)));
    server.listGalleries.mockResolvedValue([]);
    renderScreen(<GalleriesPage />, "/galleries");
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    answer([summer]);
    await waitFor(() => expect(cards()).toHaveLength(1));
    expect(screen.queryByText("Loading...")).toBeNull();
  });
});

describe("DashboardPage", () => {
  const day = (n: number) => `2024-05-${String(n).padStart(2, "0")}T10:00:00+00:00`;

  it("totals both sources, counts the galleries not synced under Private and shows the six newest", async () => {
    const read = library(async () =>
      [1, 2, 3, 4, 5, 6].map((n) =>
        makeGallery(`L${n}`, {
          name: `Local ${n}`,
          createdAt: day(n),
          pictureCount: n,
          syncedToCloud: n <= 2,
          thumbnailUrl: n === 6 ? "thumbnails/x.jpg" : null,
        }),
      ),
    );
    server.listGalleries.mockResolvedValue([
      makeGallery("S7", { name: "Server 7", source: "server", createdAt: day(7), pictureCount: 10 }),
    ]);
    renderScreen(<DashboardPage />);

    const tile = (label: string) => screen.getByText(label).parentElement;
    await waitFor(() => expect(tile("Total Galleries")).toHaveTextContent("7"));
    expect(tile("Total Pictures")).toHaveTextContent("31");
    expect(tile("Synced Galleries")).toHaveTextContent("2");
    expect(tile("Private")).toHaveTextContent("5");

    const recent = within(screen.getByText("Recent Galleries").parentElement!).getAllByRole("link");
    expect(recent.map((link) => link.getAttribute("href"))).toEqual([
      "/galleries/S7?src=server",
      "/galleries/L6",
      "/galleries/L5",
      "/galleries/L4",
      "/galleries/L3",
      "/galleries/L2",
    ]);
    // The dashboard's rule: the root folder's separator throughout.
    await waitFor(() => expect(read).toEqual(["C:\\Photos\\L6\\thumbnails\\x.jpg"]));
  });

  it("says so when there is no gallery", async () => {
    library(async () => []);
    serverAddressStore.setState({ url: "" });
    renderScreen(<DashboardPage />);
    expect(await screen.findByText("No recent galleries")).toBeInTheDocument();
    expect(server.listGalleries).not.toHaveBeenCalled();
  });
});

describe("while the settings load", () => {
  const covered = makeGallery("abc", { name: "Summer", pictureCount: 3, thumbnailUrl: "thumbnails/x.jpg" });
  const onServer = makeGallery("w1", { name: "Wedding", source: "server", pictureCount: 9 });

  /** get_settings answers only when the test says; the page's own load is started as App starts it. */
  function slowSettings() {
    const answer = deferred<AppSettings>();
    settingsStore.setState({ settings: { serverEndpoint: "" }, loaded: false });
    const local = fakeInvoke.getMockImplementation()!;
    fakeInvoke.mockImplementation(async (cmd, args) => (cmd === "get_settings" ? answer.promise : local(cmd, args)));
    void settingsStore.getState().loadSettings();
    return answer;
  }

  it("the dashboard lists nothing before them, then counts the Kestrune's galleries with the loaded key", async () => {
    library(async () => [covered]);
    const answer = slowSettings();
    const keys: unknown[] = [];
    server.listGalleries.mockImplementation(async () => {
      keys.push(settingsStore.getState().settings.apiKey);
      return [onServer];
    });
    renderScreen(<DashboardPage />);
    await act(async () => {});
    expect(server.listGalleries).not.toHaveBeenCalled();
    expect(fakeInvoke.mock.calls.map(([cmd]) => cmd)).toEqual(["get_settings"]);

    await act(async () => answer.resolve({ apiKey: "key-1", localRootFolder: "/photos", serverEndpoint: "" }));
    const tile = (label: string) => screen.getByText(label).parentElement;
    await waitFor(() => expect(tile("Total Galleries")).toHaveTextContent("2"));
    expect(tile("Total Pictures")).toHaveTextContent("12");
    expect(keys).toEqual(["key-1"]);
  });

  it("the gallery list draws its covers from the root folder that arrives, and offers creation only then", async () => {
    const read = library(async () => [covered]);
    const answer = slowSettings();
    server.listGalleries.mockResolvedValue([]);
    renderScreen(<GalleriesPage />, "/galleries");
    expect(screen.getByText("Loading...")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "New Gallery" })).toBeDisabled();

    await act(async () => answer.resolve({ localRootFolder: "C:\\Photos", serverEndpoint: "" }));
    await waitFor(() => expect(read).toEqual(["C:\\Photos/abc/thumbnails/x.jpg"]));
    expect(screen.getByRole("button", { name: "New Gallery" })).toBeEnabled();
  });

  it("a changed root folder draws the covers again", async () => {
    const read = library(async () => [covered]);
    server.listGalleries.mockResolvedValue([]);
    renderScreen(<GalleriesPage />, "/galleries");
    await waitFor(() => expect(read).toEqual(["C:\\Photos/abc/thumbnails/x.jpg"]));

    act(() => settingsStore.setState({ settings: { localRootFolder: "/mnt/studio" } }));
    await waitFor(() => expect(read).toContain("/mnt/studio/abc/thumbnails/x.jpg"));
  });

  it("a studio with its galleries only on the Kestrune sees them without a local failure", async () => {
    settingsStore.setState({ settings: { localRootFolder: "" } });
    library(() => Promise.reject("Failed to read galleries folder: No such file or directory"));
    server.listGalleries.mockResolvedValue([onServer]);
    renderScreen(<GalleriesPage />, "/galleries");

    await waitFor(() => expect(cards()).toHaveLength(1));
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.queryByTestId("server-banner")).toBeNull();
  });
});
