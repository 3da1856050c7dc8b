import { render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { createInstance } from "i18next";
import { describe, expect, it } from "vitest";
import { en } from "@/i18n/locales/en";
import { fr } from "@/i18n/locales/fr";
import { Header } from "./header";

// Each header button takes its hover text and accessible name from its own key.
describe("Header", () => {
  it.each([
    ["en", en, ["Notifications", "Profile"]],
    ["fr", fr, [fr.header.notifications, fr.header.profile]],
  ] as const)("labels its buttons in %s", async (lng, table, [notifications, profile]) => {
    const i18n = createInstance();
    await i18n.init({ lng, resources: { [lng]: { translation: table } }, interpolation: { escapeValue: false } });
    render(
      <I18nextProvider i18n={i18n}>
        <Header />
      </I18nextProvider>,
    );
    const bell = screen.getByRole("button", { name: notifications });
    const user = screen.getByRole("button", { name: profile });
    expect(bell).toHaveAttribute("title", notifications);
    expect(user).toHaveAttribute("title", profile);
    expect(bell).not.toBe(user);
  });
});
