import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "@/lib/invoke";
import { settingsStore } from "@/stores/settings-store";
import { GalleryImage, imageType, LocalImage } from "./local-image";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);

let created: { url: string; blob: Blob }[];
let revoked: string[];

beforeEach(() => {
  created = [];
  revoked = [];
  fakeInvoke.mockReset();
  URL.createObjectURL = vi.fn((blob: Blob) => {
    const url = `blob:test/${created.length + 1}`;
    created.push({ url, blob });
    return url;
  });
  URL.revokeObjectURL = vi.fn((url: string) => void revoked.push(url));
});

afterEach(() => {
  vi.restoreAllMocks();
});

/** Answers for plugin:fs|read_file, settled by the test in any order. */
function pendingReads() {
  const reads = new Map<string, { resolve: (b: ArrayBuffer) => void; reject: (e: unknown) => void }>();
  fakeInvoke.mockImplementation(
    (_cmd, args) =>
      new Promise((resolve, reject) => {
        reads.set((args as { path: string }).path, { resolve: resolve as (b: ArrayBuffer) => void, reject });
      }),
  );
  return reads;
}

const placeholder = () => screen.getByRole("img", { name: "Cover" });

describe("imageType", () => {
  it.each([
    ["/p/a.png", "image/png"],
    ["C:\\p\\A.PNG", "image/png"],
    ["a.GIF", "image/gif"],
    ["a.webp", "image/webp"],
    ["a.jpg", "image/jpeg"],
    ["a.JPEG", "image/jpeg"],
    ["a.tiff", "image/jpeg"],
    ["no-extension", "image/jpeg"],
  ])("%s is %s", (path, type) => {
    expect(imageType(path)).toBe(type);
  });
});

describe("LocalImage", () => {
  it("shows the placeholder for an empty path without touching any file", () => {
    render(<LocalImage src="" alt="Cover" className="h-10" />);
    expect(placeholder()).toHaveClass("h-10");
    expect(fakeInvoke).not.toHaveBeenCalled();
  });

  it("uses a web address directly", () => {
    render(<LocalImage src="https://kestrune.lan/api/Gallery/a/thumbnails/x.jpg" alt="Cover" />);
    expect(screen.getByAltText("Cover")).toHaveAttribute("src", "https://kestrune.lan/api/Gallery/a/thumbnails/x.jpg");
    expect(fakeInvoke).not.toHaveBeenCalled();
  });

  it("pulses while reading, then shows the file through an object URL of the right type", async () => {
    const reads = pendingReads();
    const { container } = render(<LocalImage src="/photos/abc/thumbnails/IMG.PNG" alt="Cover" className="w-20" />);
    expect(container.querySelector('[aria-busy="true"]')).toHaveClass("w-20", "animate-pulse");
    expect(fakeInvoke).toHaveBeenCalledWith("plugin:fs|read_file", { path: "/photos/abc/thumbnails/IMG.PNG" });

    reads.get("/photos/abc/thumbnails/IMG.PNG")?.resolve(new Uint8Array([137, 80, 78, 71]).buffer);

    await waitFor(() => expect(screen.getByAltText("Cover")).toHaveAttribute("src", "blob:test/1"));
    expect(screen.getByAltText("Cover")).toHaveClass("w-20");
    expect(created[0]?.blob.type).toBe("image/png");
    expect(created[0]?.blob.size).toBe(4);
  });

  it("ends in the placeholder and a console line when the file is refused", async () => {
    const logged = vi.spyOn(console, "error").mockImplementation(() => {});
    fakeInvoke.mockRejectedValueOnce("forbidden path: /etc/x.jpg");

    render(<LocalImage src="/etc/x.jpg" alt="Cover" />);

    await waitFor(() => expect(placeholder()).toBeInTheDocument());
    expect(logged).toHaveBeenCalledWith("Failed to load image:", "/etc/x.jpg", "forbidden path: /etc/x.jpg");
  });

  it("falls back to the placeholder when the web view cannot show the picture", () => {
    render(<LocalImage src="http://kestrune.lan/broken.jpg" alt="Cover" />);
    fireEvent.error(screen.getByAltText("Cover"));
    expect(placeholder()).toBeInTheDocument();
  });

  it("shows only the newest picture when src changes quickly, and releases every URL", async () => {
    const reads = pendingReads();
    const { rerender, unmount } = render(<LocalImage src="/p/first.jpg" alt="Cover" />);
    rerender(<LocalImage src="/p/second.jpg" alt="Cover" />);

    reads.get("/p/second.jpg")?.resolve(new ArrayBuffer(2));
    await waitFor(() => expect(screen.getByAltText("Cover")).toHaveAttribute("src", "blob:test/1"));

    // The first read ends late: its URL must never be shown and is released at once.
    reads.get("/p/first.jpg")?.resolve(new ArrayBuffer(1));
    await waitFor(() => expect(revoked).toEqual(["blob:test/2"]));
    expect(screen.getByAltText("Cover")).toHaveAttribute("src", "blob:test/1");

    unmount();
    expect(revoked.sort()).toEqual(created.map((c) => c.url).sort());
  });

  it("releases the shown URL when src moves on to another file", async () => {
    const reads = pendingReads();
    const { rerender } = render(<LocalImage src="/p/a.jpg" alt="Cover" />);
    reads.get("/p/a.jpg")?.resolve(new ArrayBuffer(1));
    await waitFor(() => expect(screen.getByAltText("Cover")).toHaveAttribute("src", "blob:test/1"));

    rerender(<LocalImage src="" alt="Cover" />);
    expect(revoked).toEqual(["blob:test/1"]);
    expect(placeholder()).toBeInTheDocument();
  });

  it("takes the source off its image element when it goes away, so the decoded picture can go too", async () => {
    const reads = pendingReads();
    const { unmount } = render(<LocalImage src="/p/a.jpg" alt="Cover" />);
    reads.get("/p/a.jpg")?.resolve(new ArrayBuffer(1));
    const img = await screen.findByAltText("Cover");
    expect(img).toHaveAttribute("src", "blob:test/1");

    // Something may still hold the removed element (the page's script, until it is collected).
    unmount();
    expect(img).not.toHaveAttribute("src");
  });
});

describe("GalleryImage", () => {
  beforeEach(() => {
    settingsStore.setState({ settings: { serverEndpoint: "", localRootFolder: "/photos" } });
  });

  it("reads a gallery picture without following links below the root folder", async () => {
    const reads = pendingReads();
    render(<GalleryImage src="/photos/abc/thumbnails/x.jpg" alt="Cover" />);
    expect(fakeInvoke).toHaveBeenCalledWith("plugin:fs|read_file", {
      path: "/photos/abc/thumbnails/x.jpg",
      within: "/photos",
    });
    reads.get("/photos/abc/thumbnails/x.jpg")?.resolve(new ArrayBuffer(1));
    await waitFor(() => expect(screen.getByAltText("Cover")).toHaveAttribute("src", "blob:test/1"));
  });

  it("reads again under a new root folder", async () => {
    pendingReads();
    const { rerender } = render(<LocalImage src="/a/x.jpg" alt="Cover" within="/a" />);
    rerender(<LocalImage src="/a/x.jpg" alt="Cover" within="/" />);
    expect(fakeInvoke.mock.calls.map(([, args]) => args)).toEqual([
      { path: "/a/x.jpg", within: "/a" },
      { path: "/a/x.jpg", within: "/" },
    ]);
  });
});
