import { screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { DeliveryRequest } from "@/lib/cloud";
import { deliveryStore, initialDeliveryState, type DeliveryState } from "@/stores/delivery-store";
import { renderWithI18n } from "@/test/i18n";
import { DeliveryBanner } from "./delivery-banner";

const request = (n: number): DeliveryRequest => ({
  orderId: 100 + n,
  orderItemId: n,
  galleryId: `gal${n}`,
  pictureFilename: `IMG_${n}.jpg`,
});
const failures = (count: number) =>
  Array.from({ length: count }, (_, n) => ({ request: request(n + 1), reason: "gone" }));

function show(state: Partial<DeliveryState>, lng = "en") {
  deliveryStore.setState({ ...initialDeliveryState, ...state }, true);
  return renderWithI18n(<DeliveryBanner />, lng);
}

beforeEach(() => {
  deliveryStore.setState(initialDeliveryState, true);
});

describe("DeliveryBanner", () => {
  it("shows nothing while nothing waits or failed, even during a run", () => {
    const { container } = show({ running: true });
    expect(container).toBeEmptyDOMElement();
  });

  it.each([
    [false, "Waiting to deliver the original files of 3 paid photo(s). Keep Vellomar open and online."],
    [true, "Sending 3 original file(s) for paid orders…"],
  ])("running %s: the pending line reads %j", (running, text) => {
    show({ pending: [request(1), request(2), request(3)], running });
    expect(screen.getByRole("status")).toHaveTextContent(text);
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("counts seven failures and lists the first five, pending box first", () => {
    const failed = failures(7);
    show({ pending: failed.map((f) => f.request), failed });
    const boxes = document.querySelectorAll('[role="status"], [role="alert"]');
    expect(Array.from(boxes, (box) => box.getAttribute("role"))).toEqual(["status", "alert"]);
    const alert = screen.getByRole("alert");
    expect(alert).toHaveTextContent(
      "7 original file(s) could not be delivered. Check that they still exist in the gallery’s originals folder:",
    );
    expect(
      within(alert)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual(["gal1 / IMG_1.jpg", "gal2 / IMG_2.jpg", "gal3 / IMG_3.jpg", "gal4 / IMG_4.jpg", "gal5 / IMG_5.jpg"]);
  });

  it("shows the failure box alone when nothing is pending", () => {
    show({ failed: failures(1) });
    expect(screen.queryByRole("status")).toBeNull();
    expect(within(screen.getByRole("alert")).getByRole("listitem")).toHaveTextContent("gal1 / IMG_1.jpg");
  });

  it("names a failure whose keys the shop left out without breaking", () => {
    show({ failed: [{ request: { orderId: 1 } as DeliveryRequest, reason: "the request has no orderItemId" }] });
    expect(screen.getByRole("listitem")).toHaveTextContent("— / —");
  });

  it("follows the store and the language", () => {
    show({ pending: [request(1)], failed: failures(2) }, "fr");
    expect(screen.getByRole("status")).toHaveTextContent(
      "En attente de livrer les fichiers originaux de 1 photo(s) payée(s). Gardez Vellomar ouvert et connecté.",
    );
    expect(screen.getByRole("alert")).toHaveTextContent("2 fichier(s) original(aux) n’ont pas pu être livrés.");
  });
});

describe("names in the failure list", () => {
  // A planted override in one name would reverse the separator and the other name after it.
  const planted = "\u202eRTL gpj.";
  it.each<[string, Partial<DeliveryRequest>]>([
    ["a gallery identifier", { galleryId: planted }],
    ["a file name", { pictureFilename: planted }],
  ])("%s is isolated for direction", (_what, names) => {
    show({ failed: [{ request: { ...request(1), ...names }, reason: "gone" }] });
    expect(within(screen.getByRole("alert")).getByText(planted).matches("bdi, [dir='auto']")).toBe(true);
  });
});
