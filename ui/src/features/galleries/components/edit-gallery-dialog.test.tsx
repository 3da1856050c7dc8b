import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { galleryStore } from "@/features/galleries/stores/gallery-store";
import { invoke } from "@/lib/invoke";
import { makeGallery } from "@/test/gallery";
import { renderScreen } from "@/test/screen";
import type { PageGallery } from "@/types/gallery";
import { EditGalleryDialog, initialFields } from "./edit-gallery-dialog";
import { galleryRequest, type GalleryForm } from "./gallery-form";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
const fakeInvoke = vi.mocked(invoke);

const initialGalleries = galleryStore.getInitialState();

const gallery = (more: Partial<PageGallery> = {}) => makeGallery("abc", { name: "Summer", source: "local", ...more });

describe("the update request", () => {
  const untouched = initialFields(gallery());
  it.each<[string, Partial<GalleryForm>, object]>([
    [
      "a gallery without optional facts, saved unchanged",
      {},
      { name: "Summer", isPublic: true, shouldSync: false, defaultPicturePrice: 0 },
    ],
    [
      "an emptied price field",
      { price: "" },
      { name: "Summer", isPublic: true, shouldSync: false, defaultPicturePrice: null },
    ],
    [
      "texts kept as typed, and a password typed before the gallery was made public again",
      { name: "  ", description: "  ", galleryDate: "2024-06-30", isPublic: true, password: "pw", price: "12.5" },
      {
        name: "  ",
        description: "  ",
        galleryDate: "2024-06-30",
        isPublic: true,
        password: "pw",
        shouldSync: false,
        defaultPicturePrice: 12.5,
      },
    ],
  ])("%s", (_, changes, request) => {
    // Strict: absent keys must be left out, not sent as undefined or null.
    expect(galleryRequest({ ...untouched, ...changes })).toStrictEqual(request);
  });

  it("starts from the gallery, with a missing price at 0 and the password always empty", () => {
    expect(initialFields(gallery({ description: null, galleryDate: null, hasPassword: true }))).toEqual({
      name: "Summer",
      description: "",
      galleryDate: "",
      isPublic: true,
      password: "",
      shouldSync: false,
      price: "0",
    });
    expect(initialFields(gallery({ defaultPicturePrice: 4, shouldSync: true }))).toMatchObject({
      price: "4",
      shouldSync: true,
    });
  });
});

function openDialog(shown: PageGallery, onClose = vi.fn()) {
  renderScreen(<EditGalleryDialog gallery={shown} onClose={onClose} />, "/galleries/abc");
  return onClose;
}

const passwordField = () => document.querySelector<HTMLInputElement>('input[type="password"]');
const warning = () => screen.queryByText("Warning: Leaving this blank will remove password protection.");

beforeEach(() => {
  galleryStore.setState(initialGalleries, true);
  fakeInvoke.mockReset();
});

describe("the password field", () => {
  it.each([
    [true, "", "Password (Leave blank to remove)", "Enter new password or leave blank", true],
    [true, "new", "Password (Leave blank to remove)", "Enter new password or leave blank", false],
    [false, "", "Password (Optional)", "Enter password", false],
    [false, "pw", "Password (Optional)", "Enter password", false],
  ])("hasPassword %s, typed %j: %s, %s, warning %s", async (hasPassword, typed, label, placeholder, warned) => {
    const user = userEvent.setup();
    openDialog(gallery({ isPublic: false, hasPassword }));
    const field = screen.getByLabelText(label);
    expect(field).toBe(passwordField());
    expect(field).toHaveAttribute("placeholder", placeholder);
    if (typed) await user.type(field, typed);
    expect(warning() !== null).toBe(warned);
  });

  it("is hidden while the gallery is public", async () => {
    const user = userEvent.setup();
    openDialog(gallery({ isPublic: false, hasPassword: true }));
    await user.click(screen.getByLabelText("Make gallery public"));
    expect(passwordField()).toBeNull();
    expect(warning()).toBeNull();
  });

  it("names the Kestrune's own publication for a server gallery", () => {
    openDialog(gallery({ source: "server" }));
    expect(
      screen.getByLabelText("Publish to Quorvane (the Kestrune sends the watermarked thumbnails to the cloud)"),
    ).toBeInTheDocument();
    expect(screen.queryByLabelText("Synchronize gallery to cloud")).toBeNull();
  });
});

describe("saving", () => {
  it.each([
    ["succeeds", () => gallery({ name: "Autumn" })],
    [
      "fails",
      () => {
        throw "Failed to write metadata: No space left on device";
      },
    ],
  ])("closes the dialog when the save %s", async (_, answer) => {
    const user = userEvent.setup();
    fakeInvoke.mockImplementation(async (cmd) => {
      if (cmd === "update_gallery") return answer();
      if (cmd === "get_gallery") return { ...gallery({ name: "Autumn" }), pictures: [] };
      throw `unexpected ${cmd}`;
    });
    const onClose = openDialog(gallery({ isPublic: false, hasPassword: true, defaultPicturePrice: null }));

    await user.clear(screen.getByLabelText("Gallery Name *"));
    await user.type(screen.getByLabelText("Gallery Name *"), "Autumn");
    await user.click(screen.getByRole("button", { name: "Save Changes" }));

    expect(onClose).toHaveBeenCalledTimes(1);
    expect(fakeInvoke.mock.calls[0]).toEqual([
      "update_gallery",
      {
        id: "abc",
        // Saved with the password left empty: the gallery loses its protection.
        request: { name: "Autumn", isPublic: false, shouldSync: false, defaultPicturePrice: 0 },
      },
    ]);
  });

  it("cannot be sent with an empty name or while the store is busy", async () => {
    const user = userEvent.setup();
    openDialog(gallery());
    const save = screen.getByRole("button", { name: "Save Changes" });
    await user.clear(screen.getByLabelText("Gallery Name *"));
    expect(save).toBeDisabled();

    await user.type(screen.getByLabelText("Gallery Name *"), "x");
    expect(save).toBeEnabled();
    act(() => galleryStore.setState({ loading: true }));
    expect(screen.getByRole("button", { name: "Saving..." })).toBeDisabled();
  });

  it("stays open on a click of the backdrop, and closes on Escape", () => {
    const onClose = openDialog(gallery());
    fireEvent.click(screen.getByTestId("dialog-backdrop"));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    fireEvent.keyDown(document.activeElement!, { key: "Escape" });
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe("deleting the gallery", () => {
  it("does nothing and stays open when the question is answered no", async () => {
    const user = userEvent.setup();
    fakeInvoke.mockImplementation(async (cmd) => (cmd === "plugin:dialog|ask" ? false : true));
    const onClose = openDialog(gallery());

    await user.click(screen.getByRole("button", { name: "Delete Gallery" }));
    expect(fakeInvoke.mock.calls).toEqual([
      [
        "plugin:dialog|ask",
        {
          message: "Are you sure you want to delete this gallery? This action cannot be undone.",
          title: "Delete Gallery",
          kind: "warning",
        },
      ],
    ]);
    expect(onClose).not.toHaveBeenCalled();
  });

  it("deletes after yes, closes and goes back to the gallery list", async () => {
    const user = userEvent.setup();
    fakeInvoke.mockResolvedValue(true);
    const onClose = openDialog(gallery());

    await user.click(screen.getByRole("button", { name: "Delete Gallery" }));
    // The answer, the close and the navigation follow each other over a few ticks.
    await waitFor(() => expect(screen.getByTestId("address")).toHaveTextContent(/^\/galleries$/));
    expect(fakeInvoke).toHaveBeenLastCalledWith("delete_gallery", { id: "abc" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("stays on the gallery's page when the deletion fails, with the reason kept", async () => {
    const user = userEvent.setup();
    fakeInvoke.mockImplementation(async (cmd) => {
      if (cmd === "plugin:dialog|ask") return true;
      throw "Failed to delete gallery folder: Permission denied (os error 13)";
    });
    const onClose = openDialog(gallery());

    await user.click(screen.getByRole("button", { name: "Delete Gallery" }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId("address")).toHaveTextContent("/galleries/abc");
    expect(galleryStore.getState().error).toBe("Failed to delete gallery folder: Permission denied (os error 13)");
  });
});
