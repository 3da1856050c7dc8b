// The gallery dialogs hold the keyboard as their shared panel does: focus goes in as they open,
// Tab and Shift+Tab go round inside, Escape closes, and focus goes back to the opening button.
import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState, type ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { drawGalleryCard } from "@/features/galleries/card/draw-card";
import { galleryStore } from "@/features/galleries/stores/gallery-store";
import { invoke } from "@/lib/invoke";
import { serverAddressStore } from "@/stores/server-address-store";
import { settingsStore } from "@/stores/settings-store";
import { makeGallery } from "@/test/gallery";
import { renderScreen } from "@/test/screen";
import { CreateGalleryDialog } from "./create-gallery-dialog";
import { EditGalleryDialog } from "./edit-gallery-dialog";
import { GalleryCardDialog } from "./gallery-card-dialog";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));
vi.mock("@/features/galleries/card/draw-card", () => ({ drawGalleryCard: vi.fn(), canvasToPngBlob: vi.fn() }));

const gallery = makeGallery("abc", { name: "Summer", source: "local" });

/** A page with a control before the opener, the opener, and the dialog it opens. */
function Opener({ dialog }: { dialog: (onClose: () => void) => ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <main>
      <a href="/galleries">Back to the list</a>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {open && dialog(() => setOpen(false))}
    </main>
  );
}

beforeEach(() => {
  galleryStore.setState(galleryStore.getInitialState(), true);
  settingsStore.setState({ settings: { localRootFolder: "/photos" }, loaded: true });
  serverAddressStore.setState({ url: "https://kestrune.example" });
  vi.mocked(invoke).mockReset();
  vi.mocked(drawGalleryCard).mockResolvedValue({ toDataURL: () => "data:image/png;base64,AA" } as HTMLCanvasElement);
});

describe.each([
  ["New Gallery", "Create New Gallery", (close: () => void) => <CreateGalleryDialog onClose={close} />],
  [
    "Edit Gallery",
    "Edit Gallery Settings",
    (close: () => void) => <EditGalleryDialog gallery={gallery} onClose={close} />,
  ],
  [
    "the business card",
    "Business card",
    (close: () => void) => <GalleryCardDialog gallery={gallery} onClose={close} />,
  ],
])("%s", (_, title, dialog) => {
  async function open() {
    const user = userEvent.setup();
    renderScreen(<Opener dialog={dialog} />, "/galleries");
    await user.click(screen.getByRole("button", { name: "Open" }));
    return { user, panel: await screen.findByRole("dialog", { name: title }) };
  }

  it("takes focus in and keeps Tab and Shift+Tab inside, however far they go", async () => {
    const { user, panel } = await open();
    expect(panel).toContainElement(document.activeElement as HTMLElement);
    const controls = panel.querySelectorAll("a[href], button, input, select, textarea").length;
    for (const key of ["{Tab}", "{Shift>}{Tab}{/Shift}"]) {
      for (let step = 0; step <= controls; step++) {
        await user.keyboard(key);
        expect(panel, `${key} ${step + 1}`).toContainElement(document.activeElement as HTMLElement);
      }
    }
  });

  it("closes on Escape and gives focus back to its opener", async () => {
    const { user } = await open();
    await user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Open" }));
  });
});
