import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { galleryStore } from "@/features/galleries/stores/gallery-store";
import { invoke } from "@/lib/invoke";
import { serverApi } from "@/lib/kestrune";
import { serverAddressStore } from "@/stores/server-address-store";
import { settingsStore } from "@/stores/settings-store";
import { makeGallery } from "@/test/gallery";
import { renderScreen } from "@/test/screen";
import { CreateGalleryDialog, emptyCreateForm } from "./create-gallery-dialog";
import { galleryRequest } from "./gallery-form";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/lib/kestrune", async (importOriginal) => ({
  ...(await importOriginal<typeof import("@/lib/kestrune")>()),
  serverApi: { createGallery: vi.fn() },
}));
const fakeInvoke = vi.mocked(invoke);
const server = vi.mocked(serverApi);

describe("the request of the create form", () => {
  it.each([
    [
      "untouched but for the name",
      { name: "Summer" },
      { name: "Summer", isPublic: true, shouldSync: false, defaultPicturePrice: 0 },
    ],
    [
      "texts exactly as typed",
      { name: "   ", description: "  ", galleryDate: "2024-07-01" },
      {
        name: "   ",
        description: "  ",
        galleryDate: "2024-07-01",
        isPublic: true,
        shouldSync: false,
        defaultPicturePrice: 0,
      },
    ],
    [
      "an emptied price",
      { name: "a", price: "", shouldSync: true },
      { name: "a", isPublic: true, shouldSync: true, defaultPicturePrice: null },
    ],
    [
      "a private gallery with a password and a price",
      { name: "a", isPublic: false, password: "pw", price: "12.50" },
      { name: "a", isPublic: false, password: "pw", shouldSync: false, defaultPicturePrice: 12.5 },
    ],
    [
      "a password typed, then the public box ticked again",
      { name: "a", isPublic: true, password: "pw" },
      { name: "a", isPublic: true, password: "pw", shouldSync: false, defaultPicturePrice: 0 },
    ],
  ])("%s", (_case, fields, expected) => {
    // toStrictEqual: absent keys must be absent, not undefined.
    expect(galleryRequest({ ...emptyCreateForm, ...fields })).toStrictEqual(expected);
  });
});

describe("CreateGalleryDialog", () => {
  const onClose = vi.fn();
  const initialGalleries = galleryStore.getInitialState();

  const open = () => renderScreen(<CreateGalleryDialog onClose={onClose} />, "/galleries");
  const submit = () => screen.getByRole("button", { name: "Create Gallery" });
  const storage = (name: RegExp) => screen.getByRole("button", { name });

  beforeEach(() => {
    galleryStore.setState(initialGalleries, true);
    settingsStore.setState({ settings: { localRootFolder: "/photos" }, loaded: true });
    serverAddressStore.setState({ url: "" });
    onClose.mockReset();
    fakeInvoke.mockReset();
    server.createGallery.mockReset();
  });

  it("without a Kestrune address creates locally and goes to the new gallery", async () => {
    fakeInvoke.mockResolvedValue(makeGallery("NEW123456789"));
    open();
    expect(screen.queryByText("Where to keep this gallery")).toBeNull();
    expect(submit()).toBeDisabled();

    await userEvent.type(screen.getByLabelText("Gallery Name *"), "Summer");
    await userEvent.type(screen.getByLabelText("Description"), "Beach");
    expect(screen.queryByLabelText("Password (Optional)")).toBeNull();
    await userEvent.click(screen.getByLabelText("Make gallery public"));
    await userEvent.type(screen.getByLabelText("Password (Optional)"), "secret");
    await userEvent.click(screen.getByLabelText("Synchronize gallery to cloud"));
    await userEvent.click(submit());

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(fakeInvoke).toHaveBeenCalledWith("create_gallery", {
      request: {
        name: "Summer",
        description: "Beach",
        isPublic: false,
        password: "secret",
        shouldSync: true,
        defaultPicturePrice: 0,
      },
    });
    // The navigation follows the dialog's close by a render or two.
    await waitFor(() => expect(screen.getByTestId("address")).toHaveTextContent(/^\/galleries\/NEW123456789$/));
    expect(galleryStore.getState().galleries[0]).toMatchObject({ id: "NEW123456789", source: "local" });
  });

  it("with a Kestrune address but no root folder starts on the Kestrune, with the local folder disabled", async () => {
    settingsStore.setState({ settings: { localRootFolder: null } });
    serverAddressStore.setState({ url: "http://kestrune:8080" });
    server.createGallery.mockResolvedValue(makeGallery("k/1", { source: "server" }));
    open();

    expect(storage(/^Local folder/)).toBeDisabled();
    expect(storage(/^Kestrune/)).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByText("On your Kestrune, which publishes it to Quorvane itself")).toBeInTheDocument();
    expect(
      screen.getByLabelText("Publish to Quorvane (the Kestrune sends the watermarked thumbnails to the cloud)"),
    ).toBeInTheDocument();

    await userEvent.type(screen.getByLabelText("Gallery Name *"), "Remote");
    await userEvent.clear(screen.getByLabelText("Default picture price (€)"));
    await userEvent.click(submit());

    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(server.createGallery).toHaveBeenCalledWith({
      name: "Remote",
      isPublic: true,
      shouldSync: false,
      defaultPicturePrice: null,
    });
    expect(fakeInvoke).not.toHaveBeenCalled();
    await waitFor(() => expect(screen.getByTestId("address")).toHaveTextContent("/galleries/k%2F1?src=server"));
  });

  it("switches between the two places, and the box's label with them", async () => {
    serverAddressStore.setState({ url: "http://kestrune:8080" });
    open();
    expect(storage(/^Local folder/)).toHaveAttribute("aria-pressed", "true");
    expect(screen.getByLabelText("Synchronize gallery to cloud")).toBeInTheDocument();
    await userEvent.click(storage(/^Kestrune/));
    expect(storage(/^Kestrune/)).toHaveAttribute("aria-pressed", "true");
    expect(storage(/^Local folder/)).toHaveAttribute("aria-pressed", "false");
    expect(screen.queryByLabelText("Synchronize gallery to cloud")).toBeNull();
  });

  it("stays open with the entries and the failure when the creation fails", async () => {
    fakeInvoke.mockRejectedValue("Local root folder not configured. Please set it in Settings.");
    open();
    await userEvent.type(screen.getByLabelText("Gallery Name *"), "Summer");
    await userEvent.click(submit());

    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Local root folder not configured. Please set it in Settings.",
    );
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByLabelText("Gallery Name *")).toHaveValue("Summer");
    expect(galleryStore.getState().galleries).toEqual([]);
    expect(screen.getByTestId("address")).toHaveTextContent(/^\/galleries$/);
  });

  it.each(["-1", "1.005"])("refuses the price %s through the form's own checks", async (price) => {
    open();
    await userEvent.type(screen.getByLabelText("Gallery Name *"), "Summer");
    const field = screen.getByLabelText("Default picture price (€)");
    await userEvent.clear(field);
    await userEvent.type(field, price);
    expect(field).toBeInvalid();
    await userEvent.click(submit());
    expect(fakeInvoke).not.toHaveBeenCalled();
  });

  it("reads Creating... while the store is busy, and ignores the backdrop", async () => {
    open();
    await userEvent.type(screen.getByLabelText("Gallery Name *"), "Summer");
    galleryStore.setState({ loading: true });
    expect(await screen.findByRole("button", { name: "Creating..." })).toBeDisabled();

    fireEvent.click(screen.getByTestId("dialog-backdrop"));
    expect(onClose).not.toHaveBeenCalled();
    // The close button at the top and the Cancel button of the footer both close it.
    for (const button of screen.getAllByRole("button", { name: "Cancel" })) await userEvent.click(button);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it.each([
    [
      "en",
      "Choose where galleries are kept first: a local root folder, or a Kestrune, in Settings.",
      "Open Settings",
      "Gallery Name *",
    ],
    [
      "fr",
      "Choisissez d'abord où conserver les galeries : un dossier racine local, ou un Kestrune, dans les Paramètres.",
      "Ouvrir les paramètres",
      "Nom de la galerie *",
    ],
  ])(
    "with neither a root folder nor a Kestrune says in %s what to set, with a way to Settings",
    async (lng, text, link, name) => {
      settingsStore.setState({ settings: { localRootFolder: null } });
      renderScreen(<CreateGalleryDialog onClose={onClose} />, "/galleries", "/galleries", lng);

      expect(screen.getByText(text)).toBeInTheDocument();
      // No create that could only fail.
      expect(screen.queryByLabelText(name)).toBeNull();
      expect(screen.queryByRole("button", { name: /Create|Créer/ })).toBeNull();

      await userEvent.click(screen.getByRole("link", { name: link }));
      expect(onClose).toHaveBeenCalled();
      expect(screen.getByTestId("address")).toHaveTextContent(/^\/settings$/);
      expect(fakeInvoke).not.toHaveBeenCalled();
    },
  );

  it("offers the form as soon as a root folder is set", () => {
    settingsStore.setState({ settings: { localRootFolder: null } });
    open();
    expect(screen.queryByLabelText("Gallery Name *")).toBeNull();
    act(() => settingsStore.setState({ settings: { localRootFolder: "/photos" } }));
    expect(screen.getByLabelText("Gallery Name *")).toBeInTheDocument();
    expect(screen.queryByText(/Choose where galleries are kept/)).toBeNull();
  });
});
