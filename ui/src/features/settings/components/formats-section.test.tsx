import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import type userEvent from "@testing-library/user-event";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { formatsApi, type ShopFormat } from "@/lib/cloud";
import { HttpError } from "@/lib/http";
import { settingsStore } from "@/stores/settings-store";
import { deferred } from "@/test/deferred";
import type { AppSettings } from "@/types/settings";
import { FormatsSection } from "./formats-section";
import { renderTranslated } from "./test-support";

vi.mock("@/lib/cloud", () => ({ formatsApi: { getFormats: vi.fn(), saveFormats: vi.fn() } }));
const getFormats = vi.mocked(formatsApi.getFormats);
const saveFormats = vi.mocked(formatsApi.saveFormats);

const initial = settingsStore.getState();

const shop: ShopFormat[] = [
  { id: 1, name: "Digital photo", price: 5, isDigital: true, sortOrder: 0, downloads: 3 },
  { id: 2, name: "Print A4", price: 12.5, isDigital: false, sortOrder: 1, paper: "matte" },
  { id: 3, name: "Canvas", price: 40, isDigital: false, sortOrder: 2 },
];

function storeSettings(settings: AppSettings) {
  act(() => settingsStore.setState({ settings }));
}

function show(settings: AppSettings = { apiKey: "key-1", serverEndpoint: "https://shop.test" }) {
  settingsStore.setState({ settings });
  return renderTranslated(<FormatsSection />);
}

const names = () => screen.queryAllByRole("textbox", { name: "Format" }) as HTMLInputElement[];
const shownNames = () => names().map((input) => input.value);
const prices = () => screen.getAllByRole("spinbutton", { name: "Price" }) as HTMLInputElement[];
const row = (index: number) => within(screen.getAllByRole("listitem")[index] as HTMLElement);
const saveButton = () => screen.getByRole("button", { name: /Save the formats|Saving\.\.\./ });
const addButton = () => screen.getByRole("button", { name: "Add a format" });
const status = () => screen.queryByRole("status")?.textContent ?? null;

async function shownWith(formats: ShopFormat[]) {
  getFormats.mockResolvedValueOnce(structuredClone(formats));
  const shown = show();
  await waitFor(() => expect(shownNames()).toEqual(formats.map((f) => f.name)));
  return shown;
}

beforeEach(() => {
  settingsStore.setState(initial, true);
  getFormats.mockReset();
  saveFormats.mockReset();
});

describe("loading", () => {
  it("without an access key shows only the note and asks the shop nothing", () => {
    show({ apiKey: "", serverEndpoint: "https://shop.test" });
    expect(screen.getByText(/Enter your studio's access key first/)).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Add a format" })).not.toBeInTheDocument();
    expect(getFormats).not.toHaveBeenCalled();
  });

  it("loads again when the saved key or address changes, and not for other settings", async () => {
    getFormats.mockResolvedValue(structuredClone(shop));
    show({ apiKey: "key-1", serverEndpoint: "https://shop.test", localRootFolder: "/a" });
    await waitFor(() => expect(getFormats).toHaveBeenCalledTimes(1));

    storeSettings({ apiKey: "key-1", serverEndpoint: "https://shop.test", localRootFolder: "/b", dataFolder: "x" });
    storeSettings({ apiKey: "key-2", serverEndpoint: "https://shop.test", localRootFolder: "/b" });
    await waitFor(() => expect(getFormats).toHaveBeenCalledTimes(2));
    storeSettings({ apiKey: "key-2", serverEndpoint: "https://other.test", localRootFolder: "/b" });
    await waitFor(() => expect(getFormats).toHaveBeenCalledTimes(3));

    // Losing the key shows the note in place of the list, without a request.
    storeSettings({ apiKey: null, serverEndpoint: "https://other.test" });
    expect(screen.getByText(/Enter your studio's access key first/)).toBeInTheDocument();
    expect(getFormats).toHaveBeenCalledTimes(3);
  });

  it("while loading, reads Saving... with add and save disabled, the fields still usable", async () => {
    const { user } = await shownWith(shop);
    await user.type(names()[1] as HTMLElement, "!");
    const answer = deferred<ShopFormat[]>();
    getFormats.mockReturnValueOnce(answer.promise);
    storeSettings({ apiKey: "key-2", serverEndpoint: "https://shop.test" });

    expect(saveButton()).toHaveTextContent("Saving...");
    expect(saveButton()).toBeDisabled();
    expect(addButton()).toBeDisabled();
    expect(names()[0]).toBeEnabled();
    expect(row(1).getByRole("button", { name: "Move up" })).toBeEnabled();

    // The loaded list replaces the unsaved edit.
    await act(async () => answer.resolve([{ id: 9, name: "Poster", price: 20, isDigital: false, sortOrder: 0 }]));
    expect(shownNames()).toEqual(["Poster"]);
    expect(saveButton()).toHaveTextContent("Save the formats");
    expect(saveButton()).toBeDisabled();
    expect(addButton()).toBeEnabled();
  });

  it.each<[string, () => void, string]>([
    [
      "a text answer body",
      () => getFormats.mockRejectedValueOnce(new HttpError("Request failed with status 503", 503, "Shop closed")),
      "The formats could not be read from Quorvane. Shop closed",
    ],
    [
      "no answer at all",
      () => getFormats.mockRejectedValueOnce(new HttpError("Load failed")),
      "The formats could not be read from Quorvane. Load failed",
    ],
    [
      "an answer that is not a list of formats",
      () => getFormats.mockResolvedValueOnce({ formats: [] } as unknown as ShopFormat[]),
      "The formats could not be read from Quorvane.",
    ],
    [
      "a list whose rows are not formats",
      () => getFormats.mockResolvedValueOnce([{ name: 3 }] as unknown as ShopFormat[]),
      "The formats could not be read from Quorvane.",
    ],
  ])("a failed reload (%s) shows the red text and keeps the list", async (_what, fail, text) => {
    await shownWith(shop);
    fail();
    storeSettings({ apiKey: "key-2", serverEndpoint: "https://shop.test" });
    await waitFor(() => expect(status()).toBe(text));
    expect(screen.getByRole("status")).toHaveAttribute("data-ok", "false");
    expect(shownNames()).toEqual(["Digital photo", "Print A4", "Canvas"]);
  });
});

describe("editing", () => {
  it("moves rows within the list's ends and never offers to remove a digital format", async () => {
    const { user } = await shownWith(shop);
    expect(row(0).getByRole("button", { name: "Move up" })).toBeDisabled();
    expect(row(2).getByRole("button", { name: "Move down" })).toBeDisabled();
    expect(row(0).queryByRole("button", { name: "Remove" })).not.toBeInTheDocument();
    expect(row(0).getByRole("img", { name: "Digital photo" })).toBeInTheDocument();
    expect(row(0).getByText("Digital photo")).toBeInTheDocument();

    await user.click(row(0).getByRole("button", { name: "Move down" }));
    expect(shownNames()).toEqual(["Print A4", "Digital photo", "Canvas"]);
    expect(row(1).queryByRole("button", { name: "Remove" })).not.toBeInTheDocument();
    await user.click(row(2).getByRole("button", { name: "Move up" }));
    expect(shownNames()).toEqual(["Print A4", "Canvas", "Digital photo"]);
    await user.click(row(0).getByRole("button", { name: "Remove" }));
    expect(shownNames()).toEqual(["Canvas", "Digital photo"]);
  });

  // The name rules themselves are covered with formatsAreValid; these are the fields' own conversions.
  it.each<[string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, boolean]>([
    [
      "a name of blanks",
      async (user) => {
        await user.clear(names()[1] as HTMLElement);
        await user.type(names()[1] as HTMLElement, "   ");
      },
      false,
    ],
    [
      "a negative price",
      async (user) => {
        await user.clear(prices()[1] as HTMLElement);
        await user.type(prices()[1] as HTMLElement, "-3");
      },
      false,
    ],
    ["an emptied price", (user) => user.clear(prices()[1] as HTMLElement), true],
    ["a new row without a name", (user) => user.click(addButton()), false],
    ["an edit undone by hand", (user) => user.type(names()[2] as HTMLElement, "x{Backspace}"), true],
  ])("after %s, Save is enabled: %s", async (_what, change, enabled) => {
    const { user } = await shownWith(shop);
    expect(saveButton()).toBeDisabled();
    await change(user);
    if (enabled) expect(saveButton()).toBeEnabled();
    else expect(saveButton()).toBeDisabled();
  });

  it("sends the rows in display order, trimmed and numbered, with their own keys, then shows the answer", async () => {
    const { user } = await shownWith(shop);
    await user.clear(names()[1] as HTMLElement);
    await user.type(names()[1] as HTMLElement, "  Print A3 ");
    await user.clear(prices()[1] as HTMLElement);
    await user.click(row(2).getByRole("button", { name: "Move up" }));
    await user.click(addButton());
    await user.type(names()[3] as HTMLElement, "Mug");
    await user.clear(prices()[3] as HTMLElement);
    await user.type(prices()[3] as HTMLElement, "9.99");

    const answer = [{ id: 1, name: "Saved", price: 1, isDigital: true, sortOrder: 0 }];
    saveFormats.mockResolvedValueOnce(answer);
    await user.click(saveButton());

    expect(saveFormats).toHaveBeenCalledTimes(1);
    expect(saveFormats.mock.calls[0]?.[0]).toEqual([
      { id: 1, name: "Digital photo", price: 5, isDigital: true, sortOrder: 0, downloads: 3 },
      { id: 3, name: "Canvas", price: 40, isDigital: false, sortOrder: 1 },
      { id: 2, name: "Print A3", price: 0, isDigital: false, sortOrder: 2, paper: "matte" },
      { id: null, name: "Mug", price: 9.99, isDigital: false, sortOrder: 3 },
    ]);
    await waitFor(() => expect(status()).toBe("Formats saved"));
    expect(screen.getByRole("status")).toHaveAttribute("data-ok", "true");
    expect(shownNames()).toEqual(["Saved"]);
    expect(saveButton()).toBeDisabled();
    await user.type(names()[0] as HTMLElement, "!");
    expect(saveButton()).toBeEnabled();
  });

  it.each<[string, () => void, string]>([
    [
      "a 500 with a text body",
      () => saveFormats.mockRejectedValueOnce(new HttpError("Request failed with status 500", 500, "Name taken")),
      "The formats could not be saved. Name taken",
    ],
    [
      "no answer at all",
      () => saveFormats.mockRejectedValueOnce(new HttpError("Load failed")),
      "The formats could not be saved. Load failed",
    ],
  ])("a failed save (%s) keeps the edits and lets the user try again", async (_what, fail, text) => {
    const { user } = await shownWith(shop);
    await user.type(names()[2] as HTMLElement, " XL");
    fail();
    await user.click(saveButton());

    await waitFor(() => expect(status()).toBe(text));
    expect(shownNames()).toEqual(["Digital photo", "Print A4", "Canvas XL"]);
    expect(saveButton()).toBeEnabled();
    saveFormats.mockResolvedValueOnce(structuredClone(shop));
    await user.click(saveButton());
    await waitFor(() => expect(status()).toBe("Formats saved"));
  });
});

describe("prices the field cannot read", () => {
  /** The price field of a row, whose validity the test decides: jsdom never reports bad input. */
  function unreadablePrice(index: number) {
    const field = prices()[index] as HTMLInputElement;
    const state = { badInput: false };
    Object.defineProperty(field, "validity", { configurable: true, get: () => ({ ...state, valid: !state.badInput }) });
    return {
      field,
      // What the web view does with "12,5": the value goes empty and the validity tells why.
      typeUnreadable: () => {
        state.badInput = true;
        fireEvent.input(field, { target: { value: "" } });
      },
      empty: () => {
        state.badInput = false;
        fireEvent.input(field, { target: { value: "" } });
      },
    };
  }

  it("counts as no number: Save stays disabled and the field is marked, until the field is emptied", async () => {
    await shownWith(shop);
    const price = unreadablePrice(1);
    expect(price.field).toHaveAttribute("aria-invalid", "false");

    price.typeUnreadable();
    expect(saveButton()).toBeDisabled();
    expect(price.field).toHaveAttribute("aria-invalid", "true");

    // Emptied, the field gives 0 again, although its value was "" all along.
    price.empty();
    expect(price.field).toHaveAttribute("aria-invalid", "false");
    expect(saveButton()).toBeEnabled();
    saveFormats.mockResolvedValueOnce(structuredClone(shop));
    fireEvent.click(saveButton());
    await waitFor(() => expect(status()).toBe("Formats saved"));
    expect(saveFormats.mock.calls[0]?.[0][1]).toMatchObject({ name: "Print A4", price: 0 });
  });
});

describe("answers of a save", () => {
  it.each<[string, unknown]>([
    ["an empty body (204)", ""],
    ["a text body", "OK"],
    ["an object without a list", { saved: true }],
  ])("a 2xx answer with %s is a success that keeps the list as sent", async (_what, answer) => {
    const { user } = await shownWith(shop);
    await user.type(names()[2] as HTMLElement, " XL ");
    await user.click(addButton());
    await user.type(names()[3] as HTMLElement, "Mug");
    saveFormats.mockResolvedValueOnce(answer as ShopFormat[]);
    await user.click(saveButton());

    await waitFor(() => expect(status()).toBe("Formats saved"));
    expect(screen.getByRole("status")).toHaveAttribute("data-ok", "true");
    expect(shownNames()).toEqual(["Digital photo", "Print A4", "Canvas XL", "Mug"]);
    expect(saveButton()).toBeDisabled();
    // The next save sends the same rows again, with the keys they came with.
    await user.type(names()[3] as HTMLElement, "s");
    saveFormats.mockResolvedValueOnce(answer as ShopFormat[]);
    await user.click(saveButton());
    await waitFor(() => expect(saveFormats).toHaveBeenCalledTimes(2));
    expect(saveFormats.mock.calls[1]?.[0]).toEqual([
      { id: 1, name: "Digital photo", price: 5, isDigital: true, sortOrder: 0, downloads: 3 },
      { id: 2, name: "Print A4", price: 12.5, isDigital: false, sortOrder: 1, paper: "matte" },
      { id: 3, name: "Canvas XL", price: 40, isDigital: false, sortOrder: 2 },
      { id: null, name: "Mugs", price: 0, isDigital: false, sortOrder: 3 },
    ]);
  });

  it("puts the whole of a long refusal in the line's tooltip", async () => {
    const { user } = await shownWith(shop);
    await user.type(names()[2] as HTMLElement, " XL");
    const body = "E".repeat(300_000);
    saveFormats.mockRejectedValueOnce(new HttpError("Request failed with status 500", 500, body));
    await user.click(saveButton());
    await waitFor(() => expect(status()).toBe(`The formats could not be saved. ${body}`));
    expect(screen.getByRole("status")).toHaveAttribute("title", `The formats could not be saved. ${body}`);
  });
});

describe("lists too long to show", () => {
  const long = (length: number): ShopFormat[] =>
    Array.from({ length }, (_, n) => ({ id: n, name: `Format ${n}`, price: 1, isDigital: false, sortOrder: n }));
  const refusal =
    "Quorvane sent 1,001 formats, more than the 1,000 this editor can show: the list is not shown and cannot be changed here.";

  it("refuses a loaded list over 1,000 rows with a text in the page's language, and offers no edit", async () => {
    getFormats.mockResolvedValueOnce(long(1001));
    const { i18n } = show();
    await waitFor(() => expect(status()).toBe(refusal));
    expect(screen.getByRole("status")).toHaveAttribute("data-ok", "false");
    expect(names()).toEqual([]);
    expect(addButton()).toBeDisabled();
    expect(saveButton()).toBeDisabled();
    await act(async () => void (await i18n.changeLanguage("fr")));
    expect(status()).toBe(
      "Quorvane a envoyé 1\u202f001 formats, plus que les 1\u202f000 que cet éditeur peut afficher : la liste n'est pas affichée et ne peut pas être modifiée ici.",
    );
    // A system without a locale ("C") is shown in English, its numbers too.
    await act(async () => void (await i18n.changeLanguage("C")));
    expect(status()).toBe(refusal);
  });

  it("refuses a save's answer over 1,000 rows the same way, and shows a shorter list of a later load", async () => {
    const { user } = await shownWith(shop);
    await user.type(names()[2] as HTMLElement, " XL");
    saveFormats.mockResolvedValueOnce(long(1001));
    await user.click(saveButton());
    await waitFor(() => expect(status()).toBe(refusal));
    expect(names()).toEqual([]);
    expect(addButton()).toBeDisabled();

    getFormats.mockResolvedValueOnce(structuredClone(shop));
    storeSettings({ apiKey: "key-2", serverEndpoint: "https://shop.test" });
    await waitFor(() => expect(shownNames()).toEqual(["Digital photo", "Print A4", "Canvas"]));
    expect(addButton()).toBeEnabled();
  });
});

describe("answers that cross", () => {
  it("shows whichever of a save and a load answers last", async () => {
    const { user } = await shownWith(shop);
    await user.type(names()[2] as HTMLElement, " XL");

    // The load answers after the save: its list stays.
    const saved = deferred<ShopFormat[]>();
    const loaded = deferred<ShopFormat[]>();
    saveFormats.mockReturnValueOnce(saved.promise);
    getFormats.mockReturnValueOnce(loaded.promise);
    await user.click(saveButton());
    storeSettings({ apiKey: "key-2", serverEndpoint: "https://shop.test" });
    await act(async () => saved.resolve([{ id: 1, name: "From the save", price: 1, isDigital: true, sortOrder: 0 }]));
    expect(shownNames()).toEqual(["From the save"]);
    expect(saveButton()).toHaveTextContent("Saving...");
    await act(async () => loaded.resolve([{ id: 1, name: "From the load", price: 1, isDigital: true, sortOrder: 0 }]));
    expect(shownNames()).toEqual(["From the load"]);
    expect(saveButton()).toHaveTextContent("Save the formats");

    // The save answers after the load: its list stays.
    await user.type(names()[0] as HTMLElement, "!");
    const saved2 = deferred<ShopFormat[]>();
    const loaded2 = deferred<ShopFormat[]>();
    saveFormats.mockReturnValueOnce(saved2.promise);
    getFormats.mockReturnValueOnce(loaded2.promise);
    await user.click(saveButton());
    storeSettings({ apiKey: "key-3", serverEndpoint: "https://shop.test" });
    await act(async () => loaded2.resolve([{ id: 1, name: "Load 2", price: 1, isDigital: true, sortOrder: 0 }]));
    await act(async () => saved2.resolve([{ id: 1, name: "Save 2", price: 1, isDigital: true, sortOrder: 0 }]));
    expect(shownNames()).toEqual(["Save 2"]);
    expect(status()).toBe("Formats saved");
  });

  it("drops the answers of loads that a newer load has replaced", async () => {
    await shownWith(shop);
    const first = deferred<ShopFormat[]>();
    const second = deferred<ShopFormat[]>();
    const third = deferred<ShopFormat[]>();
    getFormats
      .mockReturnValueOnce(first.promise)
      .mockReturnValueOnce(second.promise)
      .mockReturnValueOnce(third.promise);
    storeSettings({ apiKey: "key-a", serverEndpoint: "https://shop.test" });
    storeSettings({ apiKey: "key-b", serverEndpoint: "https://shop.test" });
    storeSettings({ apiKey: "key-c", serverEndpoint: "https://shop.test" });

    await act(async () => third.resolve([{ id: 5, name: "Account C", price: 1, isDigital: false, sortOrder: 0 }]));
    await act(async () => first.resolve([{ id: 6, name: "Account A", price: 1, isDigital: false, sortOrder: 0 }]));
    await act(async () => second.reject(new HttpError("x", 500, "Account B down")));
    expect(shownNames()).toEqual(["Account C"]);
    expect(status()).toBeNull();
    expect(saveButton()).toHaveTextContent("Save the formats");
  });

  it("shows the result line in the language of the moment", async () => {
    const { user, i18n } = await shownWith(shop);
    await user.type(names()[2] as HTMLElement, " XL");
    saveFormats.mockRejectedValueOnce(new HttpError("x", 500, "Name taken"));
    await user.click(saveButton());
    await waitFor(() => expect(status()).toBe("The formats could not be saved. Name taken"));
    await act(async () => void (await i18n.changeLanguage("fr")));
    expect(status()).toBe("Les formats n'ont pas pu être enregistrés. Name taken");
  });
});
