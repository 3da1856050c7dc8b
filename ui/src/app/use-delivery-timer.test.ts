import { renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DELIVERY_INTERVAL_MS, useDeliveryTimer } from "./use-delivery-timer";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

function mount(folder: string | null | undefined) {
  const run = vi.fn();
  const hook = renderHook(({ folder }) => useDeliveryTimer(run, folder), {
    initialProps: { folder },
  });
  return { run, ...hook };
}

describe("useDeliveryTimer", () => {
  it("runs at once and then every minute", () => {
    const { run } = mount(undefined);
    expect(run).toHaveBeenCalledTimes(1);

    vi.advanceTimersByTime(DELIVERY_INTERVAL_MS - 1);
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(2 * DELIVERY_INTERVAL_MS);
    expect(run).toHaveBeenCalledTimes(4);
  });

  it("starts over when the root folder changes: an immediate run and a fresh minute", () => {
    const { run, rerender } = mount(undefined);
    vi.advanceTimersByTime(40_000);

    rerender({ folder: "/photos" });
    expect(run).toHaveBeenCalledTimes(2);

    // The old rhythm would have fired 20 s later; the new one counts from the change.
    vi.advanceTimersByTime(20_000);
    expect(run).toHaveBeenCalledTimes(2);
    vi.advanceTimersByTime(40_000);
    expect(run).toHaveBeenCalledTimes(3);
  });

  it.each([
    ["the same folder", "/photos", "/photos"],
    ["absent, then null", undefined, null],
  ])("keeps its rhythm for %s", (_case, before, after) => {
    const { run, rerender } = mount(before);
    rerender({ folder: after });
    expect(run).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(DELIVERY_INTERVAL_MS);
    expect(run).toHaveBeenCalledTimes(2);
  });

  it("stops when the page frame goes away", () => {
    const { run, unmount } = mount("/photos");
    unmount();
    vi.advanceTimersByTime(5 * DELIVERY_INTERVAL_MS);
    expect(run).toHaveBeenCalledTimes(1);
  });
});
