import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from "vitest";
import { getServerUrl, serverApi } from "@/lib/kestrune";
import { SERVER_URL_KEY, serverAddressStore } from "@/stores/server-address-store";
import { renderWithI18n } from "@/test/i18n";
import { ServerCard } from "./server-card";

function renderCard(lng = "en") {
  return renderWithI18n(<ServerCard />, lng);
}

const field = () => screen.getByRole("textbox", { name: "Kestrune" });
const button = () => screen.getByRole("button");
const statusLine = () => screen.queryByRole("status");

let test: MockInstance<() => Promise<void>>;

beforeEach(() => {
  localStorage.clear();
  serverAddressStore.setState({ url: "" });
  test = vi.spyOn(serverApi, "test").mockResolvedValue();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("ServerCard", () => {
  it("starts with the stored address", () => {
    serverAddressStore.setState({ url: "http://nas:5000" });
    renderCard();
    expect(field()).toHaveValue("http://nas:5000");
    expect(button()).toHaveTextContent("Save and test");
    expect(statusLine()).toBeNull();
  });

  it("stores the cleaned address, tests it, and keeps the field as typed", async () => {
    const user = userEvent.setup();
    test.mockImplementation(async () => {
      // The test runs against the address just stored.
      expect(getServerUrl()).toBe("http://192.168.1.20:5000");
    });
    renderCard();
    await user.type(field(), "  http://192.168.1.20:5000//  ");
    await user.click(button());
    expect(await screen.findByText("Connected to the Kestrune.")).toHaveAttribute("data-ok", "true");
    expect(test).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem(SERVER_URL_KEY)).toBe("http://192.168.1.20:5000");
    // The field is not brought back into line with the stored address. (A url input's value
    // drops surrounding blanks by the HTML rules; the window still shows them as typed.)
    expect(field()).toHaveValue("http://192.168.1.20:5000//");
  });

  it("shows the failure in red and keeps the address stored", async () => {
    const user = userEvent.setup();
    test.mockRejectedValue(new Error("The Kestrune at http://nas:5000 is not reachable."));
    renderCard();
    await user.type(field(), "http://nas:5000");
    await user.click(button());
    const line = await screen.findByText("The Kestrune at http://nas:5000 is not reachable.");
    expect(line).toHaveAttribute("data-ok", "false");
    expect(line).toHaveClass("text-danger");
    expect(getServerUrl()).toBe("http://nas:5000");
    expect(button()).toHaveTextContent("Save and test");
    expect(button()).toBeEnabled();
  });

  it.each(["", "   ", " // "])("removes the address for %j without testing", async (typed) => {
    const user = userEvent.setup();
    localStorage.setItem(SERVER_URL_KEY, "http://nas:5000");
    serverAddressStore.setState({ url: "http://nas:5000" });
    renderCard();
    await user.clear(field());
    if (typed) await user.type(field(), typed);
    await user.click(button());
    expect(screen.getByText("Kestrune removed.")).toHaveAttribute("data-ok", "true");
    expect(test).not.toHaveBeenCalled();
    expect(localStorage.getItem(SERVER_URL_KEY)).toBeNull();
    expect(getServerUrl()).toBe("");
  });

  it("reads Testing... and is disabled while the test runs, and clears the old line", async () => {
    const user = userEvent.setup();
    let finish!: () => void;
    test.mockRejectedValueOnce(new Error("Kestrune error 500"));
    renderCard();
    await user.type(field(), "http://nas:5000");
    await user.click(button());
    await screen.findByText("Kestrune error 500");

    test.mockImplementation(() => new Promise<void>((resolve) => (finish = resolve)));
    await user.click(button());
    expect(button()).toHaveTextContent("Testing...");
    expect(button()).toBeDisabled();
    expect(statusLine()).toBeNull();
    // Enter in the field does not start a second test while one runs.
    await user.type(field(), "{Enter}");
    expect(test).toHaveBeenCalledTimes(2);

    finish();
    expect(await screen.findByText("Connected to the Kestrune.")).toBeInTheDocument();
    expect(button()).toHaveTextContent("Save and test");
    expect(button()).toBeEnabled();
  });

  it("saves and tests on Enter in the field", async () => {
    const user = userEvent.setup();
    renderCard();
    await user.type(field(), "nas.local:5000{Enter}");
    // Not a full address, but nothing checks its form: it is stored as typed.
    expect(await screen.findByText("Connected to the Kestrune.")).toBeInTheDocument();
    expect(getServerUrl()).toBe("nas.local:5000");
  });

  it("speaks French", async () => {
    const user = userEvent.setup();
    renderCard("fr");
    expect(button()).toHaveTextContent("Enregistrer et tester");
    await user.click(button());
    expect(screen.getByText("Kestrune retiré.")).toBeInTheDocument();
  });
});
