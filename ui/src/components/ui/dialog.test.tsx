import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { Dialog } from "./dialog";

/** A page with controls before and after its opener, and a dialog of two fields and a button. */
function Page({ onClose = () => {} }: { onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <nav>
        <a href="/elsewhere">Elsewhere</a>
      </nav>
      <main>
        <button type="button" onClick={() => setOpen(true)}>
          Open
        </button>
        <input aria-label="Behind" />
      </main>
      {open && (
        <Dialog
          title="Title"
          closeLabel="Close"
          onClose={() => {
            onClose();
            setOpen(false);
          }}
        >
          <input aria-label="First" />
          <button type="button" disabled>
            Disabled
          </button>
          <textarea aria-label="Last" />
        </Dialog>
      )}
    </>
  );
}

async function openDialog(onClose?: () => void) {
  const user = userEvent.setup();
  render(<Page onClose={onClose} />);
  await user.click(screen.getByRole("button", { name: "Open" }));
  return user;
}

const focused = () => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent;

describe("a dialog and the keyboard", () => {
  it("takes focus to its first field and makes the page behind inert", async () => {
    await openDialog();
    expect(focused()).toBe("First");
    expect(screen.getByRole("button", { name: "Open" }).closest("[inert]")).not.toBeNull();
    expect(screen.getByRole("link", { name: "Elsewhere" }).closest("[inert]")).not.toBeNull();
    expect(screen.getByRole("dialog").closest("[inert]")).toBeNull();
  });

  it.each([
    ["Tab", "{Tab}", ["Last", "Close", "First", "Last"]],
    ["Shift+Tab", "{Shift>}{Tab}{/Shift}", ["Close", "Last", "First", "Close"]],
  ])("keeps %s going round inside it, past disabled controls", async (_, key, order) => {
    const user = await openDialog();
    const seen = [];
    for (let step = 0; step < order.length; step++) {
      await user.keyboard(key);
      seen.push(focused());
    }
    expect(seen).toEqual(order);
  });

  it.each([
    ["Escape", (user: ReturnType<typeof userEvent.setup>) => user.keyboard("{Escape}")],
    [
      "its close button",
      (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole("button", { name: "Close" })),
    ],
  ])("closes on %s and gives focus back to its opener, with the page live again", async (_, act) => {
    const onClose = vi.fn();
    const user = await openDialog(onClose);
    await user.type(screen.getByLabelText("Last"), "typed");
    await act(user);
    expect(onClose).toHaveBeenCalledOnce();
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(focused()).toBe("Open");
    expect(document.querySelector("[inert]")).toBeNull();
  });

  it("leaves a field that asks for focus itself focused", async () => {
    render(
      <Dialog title="Title" closeLabel="Close" onClose={() => {}}>
        <input aria-label="First" />
        <input aria-label="Wanted" autoFocus />
      </Dialog>,
    );
    expect(focused()).toBe("Wanted");
  });
});
