import { screen, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { invoke } from "@/lib/invoke";
import { makePicture } from "@/test/gallery";
import { renderWithI18n } from "@/test/i18n";
import { PictureGrid } from "./picture-grid";

vi.mock("@/lib/invoke", () => ({ invoke: vi.fn() }));

const pictures = (names: string[]) => names.map((name, n) => makePicture("abc", n, { originalFileName: name }));
const grid = (names: string[]) => (
  <PictureGrid pictures={pictures(names)} imageSource={() => ""} onSetCover={() => {}} onDelete={() => {}} />
);
const tile = (name: string) => document.querySelector<HTMLElement>(`[data-picture="${name}"]`)!;

beforeEach(() => {
  vi.mocked(invoke).mockReset();
});

describe("a tile's buttons", () => {
  it.each([
    ["en", "Set Cover a-first.jpg", "Delete a-first.jpg", "Delete"],
    ["fr", "Définir Couv. a-first.jpg", "Supprimer a-first.jpg", "Supprimer"],
  ])("in %s, name the picture they act on", async (lng, cover, remove, shown) => {
    renderWithI18n(grid(["a-first.jpg", "b.jpg"]), lng);
    const buttons = within(tile("a-first.jpg"));
    expect(await buttons.findByRole("button", { name: cover })).toBeInTheDocument();
    // The visible text stays the short one, at the start of the name.
    expect(buttons.getByRole("button", { name: remove })).toHaveTextContent(shown);
    expect(within(tile("b.jpg")).getByRole("button", { name: remove.replace("a-first", "b") })).toBeInTheDocument();
  });
});

describe("focus when a picture goes away", () => {
  it.each([
    ["a middle one: the tile that took its place", ["a", "b", "c"], "b", ["a", "c"], "c"],
    ["the last one: the tile before it", ["a", "b", "c"], "c", ["a", "b"], "b"],
    ["the only one: the grid", ["a"], "a", [], null],
  ])("%s", async (_, before, deleted, after, focused) => {
    const { rerender, i18n } = renderWithI18n(grid(before));
    (await within(tile(deleted)).findByRole("button", { name: `Delete ${deleted}` })).focus();
    rerender(<I18nextProvider i18n={i18n}>{grid(after)}</I18nextProvider>);
    expect(document.activeElement).toBe(focused === null ? screen.getByRole("list") : tile(focused));
  });

  it("stays where it is when it was not on the removed tile", async () => {
    const { rerender, i18n } = renderWithI18n(
      <>
        <input aria-label="Search" />
        {grid(["a", "b"])}
      </>,
    );
    (await within(tile("a")).findByRole("button", { name: "Delete a" })).focus();
    screen.getByLabelText("Search").focus();
    rerender(
      <I18nextProvider i18n={i18n}>
        <input aria-label="Search" />
        {grid(["b"])}
      </I18nextProvider>,
    );
    expect(document.activeElement).toBe(screen.getByLabelText("Search"));
  });
});
