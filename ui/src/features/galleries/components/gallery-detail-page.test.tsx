import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { galleryStore } from "@/features/galleries/stores/gallery-store";
import { invoke } from "@/lib/invoke";
import { serverApi } from "@/lib/kestrune";
import { settingsStore } from "@/stores/settings-store";
import { deferred } from "@/test/deferred";
import { answerCommands } from "@/test/fake-invoke";
import { makePicture, makeSelectedGallery } from "@/test/gallery";
import { renderScreen } from "@/test/screen";
import type { Picture, SelectedGallery } from "@/types/gallery";
import type { AppSettings } from "@/types/settings";
import { GalleryDetailPage } from "./gallery-detail-page";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/lib/kestrune", () => ({
  hasServerUrl: vi.fn(() => true),
  serverApi: {
    getGallery: vi.fn(),
    uploadPictures: vi.fn(),
    deletePicture: vi.fn(),
    setThumbnail: vi.fn(),
    updateGallery: vi.fn(),
    deleteGallery: vi.fn(),
  },
}));
const fakeInvoke = vi.mocked(invoke);
const server = vi.mocked(serverApi);

const initialGalleries = galleryStore.getInitialState();
const initialSettings = settingsStore.getInitialState();

const commands = (table: Record<string, unknown>) => answerCommands(fakeInvoke, table);

const calls = (cmd: string) => fakeInvoke.mock.calls.filter(([name]) => name === cmd).map(([, args]) => args);

const showPage = (path: string) => renderScreen(<GalleryDetailPage />, path, "/galleries/:id");

const title = () => screen.queryByRole("heading", { level: 1 })?.textContent ?? null;
const addButton = () => screen.getByRole("button", { name: /Add Photos|Uploading/ });
const tile = (name: string) => document.querySelector<HTMLElement>(`[data-picture="${name}"]`)!;

beforeEach(() => {
  galleryStore.setState(initialGalleries, true);
  settingsStore.setState(initialSettings, true);
  settingsStore.setState({ settings: { serverEndpoint: "", localRootFolder: "/studio" }, loaded: true });
  fakeInvoke.mockReset();
  for (const call of Object.values(server)) call.mockReset();
  URL.createObjectURL = vi.fn(() => "blob:picture");
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("which gallery the page shows", () => {
  it("shows the loading state until the gallery arrives, then the gallery", async () => {
    const answer = deferred<SelectedGallery>();
    commands({ get_gallery: () => answer.promise });
    showPage("/galleries/abc");

    expect(screen.getByText("Loading gallery...")).toBeInTheDocument();
    await act(async () => answer.resolve(makeSelectedGallery("abc", { name: "Summer" })));
    expect(title()).toBe("Summer");
    expect(calls("get_gallery")).toEqual([{ id: "abc" }]);
  });

  it("shows not found with the reason when the gallery cannot be read", async () => {
    const user = userEvent.setup();
    commands({ get_gallery: () => Promise.reject("Gallery not found: abc") });
    showPage("/galleries/abc");

    expect(await screen.findByText("Gallery not found")).toBeInTheDocument();
    expect(screen.getByRole("alert")).toHaveTextContent("Gallery not found: abc");
    await user.click(screen.getByRole("button", { name: "Back to galleries" }));
    await waitFor(() => expect(screen.getByTestId("address")).toHaveTextContent(/^\/galleries$/));
  });

  it("never shows the gallery of an earlier visit, while loading or after a failure", async () => {
    galleryStore.setState({ selectedGallery: makeSelectedGallery("A", { name: "Earlier" }) });
    const answer = deferred<SelectedGallery>();
    commands({ get_gallery: () => answer.promise });
    showPage("/galleries/B");

    expect(screen.getByText("Loading gallery...")).toBeInTheDocument();
    expect(screen.queryByText("Earlier")).not.toBeInTheDocument();
    await act(async () => answer.reject("Gallery not found: B"));
    expect(screen.getByText("Gallery not found")).toBeInTheDocument();
    expect(screen.queryByText("Earlier")).not.toBeInTheDocument();
  });

  it("keeps a gallery of the same identifier but the other source off the screen", async () => {
    galleryStore.setState({ selectedGallery: makeSelectedGallery("abc", { name: "On this computer" }) });
    server.getGallery.mockReturnValue(new Promise(() => {}));
    showPage("/galleries/abc?src=server");

    expect(screen.getByText("Loading gallery...")).toBeInTheDocument();
    expect(screen.queryByText("On this computer")).not.toBeInTheDocument();
  });

  it.each([
    ["/galleries/abc?src=server", "server"],
    ["/galleries/abc?src=local", "local"],
    ["/galleries/abc?src=other", "local"],
    ["/galleries/abc", "local"],
  ])("%s loads the gallery from the %s source", async (path, source) => {
    server.getGallery.mockResolvedValue(makeSelectedGallery("abc", { source: "server", name: "Remote" }));
    commands({ get_gallery: makeSelectedGallery("abc", { name: "Local" }) });
    showPage(path);

    expect(await screen.findByRole("heading", { level: 1 })).toHaveTextContent(
      source === "server" ? "Remote" : "Local",
    );
    expect(server.getGallery.mock.calls).toEqual(source === "server" ? [["abc", expect.any(Function)]] : []);
    expect(calls("get_gallery")).toEqual(source === "server" ? [] : [{ id: "abc" }]);
  });
});

describe("the header", () => {
  it("reads one picture as 1 photos, and shows private and synced marks", async () => {
    commands({
      get_gallery: makeSelectedGallery("abc", {
        description: "By the sea",
        isPublic: false,
        syncedToCloud: true,
        pictures: [makePicture("abc", 0, { originalFileName: "a.jpg" })],
      }),
      "plugin:fs|read_file": new ArrayBuffer(4),
    });
    showPage("/galleries/abc");

    await screen.findByText("By the sea");
    const info = document.querySelector("[data-info]")!;
    expect(info).toHaveTextContent("ID: abc");
    expect(info).toHaveTextContent("1 photos");
    expect(info).toHaveTextContent("Private");
    expect(info).toHaveTextContent("Synced");
  });

  it.each([
    [{ shouldSync: false, cloudSyncError: "quota", syncedToCloud: true }, "Not published", "quota"],
    [{ shouldSync: true, cloudSyncError: "Shop refused the gallery" }, "Publication error", "Shop refused the gallery"],
    [{ shouldSync: true, cloudSyncError: "", syncedToCloud: true }, "Published on Quorvane", ""],
    [{ shouldSync: true, syncedToCloud: false }, "Publishing...", ""],
  ])("a Kestrune gallery %j reads %s", async (facts, text, hover) => {
    server.getGallery.mockResolvedValue(makeSelectedGallery("abc", { source: "server", ...facts }));
    showPage("/galleries/abc?src=server");

    const status = await screen.findByText(text);
    expect(status).toHaveAttribute("title", hover);
  });
});

describe("adding pictures", () => {
  it("sends nothing when the dialog is cancelled", async () => {
    const user = userEvent.setup();
    commands({ get_gallery: makeSelectedGallery("abc"), "plugin:dialog|open": null });
    showPage("/galleries/abc");

    await user.click(await screen.findByRole("button", { name: "Select Photos" }));
    expect(calls("plugin:dialog|open")).toEqual([
      {
        options: {
          multiple: true,
          title: "Add Photos",
          filters: [{ name: "Images", extensions: ["jpg", "jpeg", "png", "gif", "webp"] }],
        },
      },
    ]);
    expect(calls("upload_pictures")).toEqual([]);
    expect(addButton()).toBeEnabled();
  });

  it("imports the chosen files in one call, then reads the gallery once more", async () => {
    const user = userEvent.setup();
    const upload = deferred<Picture[]>();
    const paths = ["/in/a.jpg", "/in/b.png", "/in/c.webp"];
    commands({
      get_gallery: makeSelectedGallery("abc"),
      "plugin:dialog|open": paths,
      upload_pictures: () => upload.promise,
    });
    showPage("/galleries/abc");

    await user.click(await screen.findByRole("button", { name: "Add Photos" }));
    expect(addButton()).toHaveTextContent("Uploading...");
    expect(addButton()).toBeDisabled();
    expect(calls("upload_pictures")).toEqual([{ galleryId: "abc", filePaths: paths }]);

    await act(async () => upload.resolve([]));
    expect(addButton()).toHaveTextContent("Add Photos");
    expect(addButton()).toBeEnabled();
    expect(calls("get_gallery")).toHaveLength(2);
  });

  it("after a failed import shows the gallery as the import left it and what was not imported", async () => {
    const user = userEvent.setup();
    const reason =
      "Thumbnail generation failed: Failed to open image: VipsJpeg: Not a JPEG file: starts with 0x6e 0x6f";
    const failure = `${reason} (file 2 of 3: /in/notes.txt)`;
    const before = makeSelectedGallery("abc", { pictures: [makePicture("abc", 0, { originalFileName: "a.jpg" })] });
    // The file chosen before the broken one was imported.
    const after = {
      ...before,
      pictures: [...before.pictures, makePicture("abc", 1, { originalFileName: "b.jpg" })],
    };
    let imported = false;
    commands({
      get_gallery: () => (imported ? after : before),
      "plugin:dialog|open": ["/in/b.jpg", "/in/notes.txt", "/in/c.jpg"],
      upload_pictures: () => {
        imported = true;
        return Promise.reject(failure);
      },
      "plugin:fs|read_file": new ArrayBuffer(4),
      set_gallery_thumbnail: true,
    });
    showPage("/galleries/abc");
    await screen.findByText("1 photos");

    await user.click(addButton());
    const alert = await screen.findByRole("alert");
    await waitFor(() =>
      expect(alert).toHaveTextContent(
        `The import stopped at notes.txt: ${reason} 1 of 3 photos were imported. Not imported: notes.txt, c.jpg`,
        { normalizeWhitespace: true },
      ),
    );
    expect(screen.getByText("2 photos")).toBeInTheDocument();
    expect(tile("b.jpg")).toBeInTheDocument();
    expect(calls("get_gallery")).toHaveLength(2);
    expect(addButton()).toBeEnabled();
    await user.click(within(screen.getByRole("alert")).getByRole("button", { name: "Cancel" }));
    expect(screen.queryByRole("alert")).not.toBeInTheDocument();

    // A failure that names no file is shown as it is, and goes at the next action.
    commands({
      get_gallery: after,
      "plugin:dialog|open": ["/in/c.jpg"],
      upload_pictures: () => Promise.reject("Gallery not found: abc"),
      "plugin:fs|read_file": new ArrayBuffer(4),
      set_gallery_thumbnail: true,
    });
    await user.click(addButton());
    expect(await screen.findByRole("alert")).toHaveTextContent(/^Gallery not found: abc$/);
    await user.click(await within(tile("a.jpg")).findByRole("button", { name: "Set Cover a.jpg" }));
    await waitFor(() => expect(screen.queryByRole("alert")).not.toBeInTheDocument());
  });
});

describe("the pictures", () => {
  const twoPictures = () =>
    makeSelectedGallery("abc", {
      pictures: [
        makePicture("abc", 0, { originalFileName: "x.jpg" }),
        makePicture("abc", 1, { originalFileName: "y.jpg", syncedToCloud: true }),
      ],
    });

  it("shows each thumbnail from the gallery's folder, with its name and published mark", async () => {
    commands({ get_gallery: twoPictures(), "plugin:fs|read_file": new ArrayBuffer(4) });
    showPage("/galleries/abc");

    await waitFor(() => expect(screen.getAllByRole("img", { name: /\.jpg$/ })).toHaveLength(2));
    expect(calls("plugin:fs|read_file")).toEqual([
      { path: "/studio/abc/thumbnails/x.jpg", within: "/studio" },
      { path: "/studio/abc/thumbnails/y.jpg", within: "/studio" },
    ]);
    expect(within(tile("x.jpg")).queryByLabelText("Synced")).not.toBeInTheDocument();
    expect(within(tile("y.jpg")).getByLabelText("Synced")).toBeInTheDocument();
    expect(within(tile("y.jpg")).getByTitle("y.jpg")).toHaveTextContent("y.jpg");
  });

  it("deletes nothing when the question is answered no, and the picture when yes", async () => {
    const user = userEvent.setup();
    let yes = false;
    commands({
      get_gallery: twoPictures(),
      "plugin:fs|read_file": new ArrayBuffer(4),
      "plugin:dialog|ask": () => yes,
      delete_picture: true,
    });
    showPage("/galleries/abc");
    await screen.findByRole("heading", { level: 1 });

    await user.click(await within(tile("y.jpg")).findByRole("button", { name: "Delete y.jpg" }));
    expect(calls("plugin:dialog|ask")).toEqual([
      { message: "Are you sure you want to delete this picture?", title: "Delete", kind: "warning" },
    ]);
    expect(calls("delete_picture")).toEqual([]);
    expect(calls("get_gallery")).toHaveLength(1);

    yes = true;
    await user.click(await within(tile("y.jpg")).findByRole("button", { name: "Delete y.jpg" }));
    await waitFor(() => expect(calls("get_gallery")).toHaveLength(2));
    expect(calls("delete_picture")).toEqual([{ galleryId: "abc", fileName: "y.jpg" }]);
  });

  it("makes a picture the cover with its id and thumbnail path, without a question", async () => {
    const user = userEvent.setup();
    commands({ get_gallery: twoPictures(), "plugin:fs|read_file": new ArrayBuffer(4), set_gallery_thumbnail: true });
    showPage("/galleries/abc");
    await screen.findByRole("heading", { level: 1 });

    await user.click(await within(tile("x.jpg")).findByRole("button", { name: "Set Cover x.jpg" }));
    expect(calls("plugin:dialog|ask")).toEqual([]);
    expect(calls("set_gallery_thumbnail")).toEqual([
      { galleryId: "abc", pictureId: "abc_0", picturePath: "thumbnails/x.jpg" },
    ]);
  });

  it("does not read the remaining pictures again when a deletion renumbers them", async () => {
    const user = userEvent.setup();
    const names = ["a.jpg", "b.jpg", "c.jpg"];
    let listed = names;
    commands({
      get_gallery: () =>
        makeSelectedGallery("abc", {
          pictures: listed.map((name, n) => makePicture("abc", n, { originalFileName: name })),
        }),
      "plugin:fs|read_file": new ArrayBuffer(4),
      "plugin:dialog|ask": true,
      delete_picture: () => {
        listed = ["b.jpg", "c.jpg"];
        return true;
      },
    });
    showPage("/galleries/abc");
    await waitFor(() => expect(calls("plugin:fs|read_file")).toHaveLength(3));

    await user.click(await within(tile("a.jpg")).findByRole("button", { name: "Delete a.jpg" }));
    await waitFor(() => expect(document.querySelector('[data-picture="a.jpg"]')).toBeNull());
    expect(calls("plugin:fs|read_file")).toHaveLength(3);
    // Focus went with the deleted tile's button: it lands on the tile that took its place.
    expect(document.activeElement).toBe(tile("b.jpg"));
  });

  it("gives focus to the button that adds pictures when the last one is deleted", async () => {
    const user = userEvent.setup();
    let listed = ["a.jpg"];
    commands({
      get_gallery: () =>
        makeSelectedGallery("abc", {
          pictures: listed.map((name, n) => makePicture("abc", n, { originalFileName: name })),
        }),
      "plugin:fs|read_file": new ArrayBuffer(4),
      "plugin:dialog|ask": true,
      delete_picture: () => {
        listed = [];
        return true;
      },
    });
    showPage("/galleries/abc");
    await user.click(await screen.findByRole("button", { name: "Delete a.jpg" }));
    expect(await screen.findByText("No photos yet")).toBeInTheDocument();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Select Photos" }));
  });
});

describe("tiles far from the visible area", () => {
  /** An IntersectionObserver the test drives: it reports what `reach` says of each element. */
  function fakeObserver() {
    const observed = new Map<Element, IntersectionObserverCallback>();
    class Observer {
      constructor(private callback: IntersectionObserverCallback) {}
      observe(element: Element) {
        observed.set(element, this.callback);
      }
      unobserve(element: Element) {
        observed.delete(element);
      }
      disconnect() {
        observed.clear();
      }
    }
    vi.stubGlobal("IntersectionObserver", Observer);
    return (near: (element: Element) => boolean) =>
      act(async () => {
        for (const [element, callback] of observed) {
          const entry = { target: element, isIntersecting: near(element) } as IntersectionObserverEntry;
          callback([entry], {} as IntersectionObserver);
        }
      });
  }

  it("read their files only once near, and let their pictures go when they move away", async () => {
    const report = fakeObserver();
    const names = Array.from({ length: 12 }, (_, n) => `p${n}.jpg`);
    commands({
      get_gallery: makeSelectedGallery("abc", {
        pictures: names.map((name, n) => makePicture("abc", n, { originalFileName: name })),
      }),
      "plugin:fs|read_file": new ArrayBuffer(4),
    });
    showPage("/galleries/abc");
    await screen.findByRole("heading", { level: 1 });
    expect(calls("plugin:fs|read_file")).toEqual([]);

    const index = (element: Element) => names.indexOf(element.getAttribute("data-picture")!);
    await report((element) => index(element) < 4);
    await waitFor(() => expect(screen.getAllByRole("img")).toHaveLength(4));
    expect(calls("plugin:fs|read_file").map((args) => args!.path)).toEqual(
      names.slice(0, 4).map((name) => `/studio/abc/thumbnails/${name}`),
    );

    await report((element) => index(element) >= 8);
    await waitFor(() =>
      expect(screen.getAllByRole("img").map((img) => img.getAttribute("alt"))).toEqual(names.slice(8)),
    );
    expect(URL.revokeObjectURL).toHaveBeenCalledTimes(4);
  });
});

describe("while the settings load", () => {
  it("shows a local gallery at once, and draws its tiles and offers publication once the root folder arrives", async () => {
    settingsStore.setState({ settings: { serverEndpoint: "" }, loaded: false });
    const answer = deferred<AppSettings>();
    const read: unknown[] = [];
    commands({
      get_settings: () => answer.promise,
      get_gallery: makeSelectedGallery("abc", {
        name: "Summer",
        pictures: [makePicture("abc", 0, { originalFileName: "x.jpg" })],
      }),
      "plugin:fs|read_file": ({ path }: { path: string }) => {
        read.push(path);
        return new ArrayBuffer(4);
      },
    });
    void settingsStore.getState().loadSettings();
    showPage("/galleries/abc");

    await waitFor(() => expect(title()).toBe("Summer"));
    const publish = screen.getByRole("button", { name: "Sync with cloud" });
    expect(publish).toBeDisabled();
    expect(read).toEqual([]);

    await act(async () => answer.resolve({ localRootFolder: "/studio", serverEndpoint: "" }));
    await waitFor(() => expect(read).toEqual(["/studio/abc/thumbnails/x.jpg"]));
    expect(publish).toBeEnabled();
  });
});
