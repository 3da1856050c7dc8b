import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { printCard } from "./print-card";

const frames = () => document.body.querySelectorAll("iframe");

/** The frame printCard made, with its window's print and focus recorded in `calls`. */
function watchFrames() {
  const calls: string[] = [];
  const observer = new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        const view = node instanceof HTMLIFrameElement ? node.contentWindow : null;
        if (!view) continue;
        view.focus = () => calls.push("focus");
        view.print = () => calls.push("print");
      }
    }
  });
  observer.observe(document.body, { childList: true });
  return { calls, stop: () => observer.disconnect() };
}

let watched: ReturnType<typeof watchFrames>;
beforeEach(() => {
  vi.useFakeTimers();
  watched = watchFrames();
});
afterEach(() => {
  watched.stop();
  vi.useRealTimers();
  document.body.replaceChildren();
});

describe("printCard", () => {
  it("prints the card at its size from a hidden frame once the image has loaded", async () => {
    printCard("data:image/png;base64,AAAA", 'Tom & "Jerry" </title><b>bold</b>');
    await Promise.resolve(); // the observer's records

    const [frame] = frames();
    expect(frame).toHaveAttribute("aria-hidden", "true");
    expect(frame?.getAttribute("style")).toBe(
      "position:fixed;right:0;bottom:0;width:0;height:0;border:0;visibility:hidden",
    );
    const doc = frame?.contentDocument;
    expect(doc?.characterSet).toBe("UTF-8");
    // The title stays text: it cannot close its element and add markup.
    expect(doc?.title).toBe('Tom & "Jerry" </title><b>bold</b>');
    expect(doc?.querySelectorAll("b")).toHaveLength(0);
    // 15/16 of 85 x 55 mm, which the web view prints at 85 x 55 mm (the window test measures it).
    const css = doc?.querySelector("style")?.textContent ?? "";
    expect(css).not.toContain("@page");
    expect(css).toMatch(/img\s*{\s*display:\s*block;\s*width:\s*79.6875mm;\s*height:\s*51.5625mm;\s*}/);
    expect(doc?.body.children).toHaveLength(1);
    const image = doc?.querySelector("img");
    expect(image).toHaveAttribute("src", "data:image/png;base64,AAAA");
    expect(image).toHaveAttribute("alt", "");

    // Nothing is printed before the image is there.
    expect(watched.calls).toEqual([]);
    image?.dispatchEvent(new Event("load"));
    expect(watched.calls).toEqual(["focus", "print"]);

    vi.advanceTimersByTime(999);
    expect(frames()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(frames()).toHaveLength(0);
  });

  it("removes the frame without printing when the image cannot be shown", async () => {
    printCard("data:image/png;base64,broken", "Card");
    await Promise.resolve();
    frames()[0]?.contentDocument?.querySelector("img")?.dispatchEvent(new Event("error"));
    expect(frames()).toHaveLength(0);
    expect(watched.calls).toEqual([]);
  });

  it("keeps the image address inside its attribute", async () => {
    printCard('data:image/png;base64,AA"><script>parent.hacked=1</script>', "Card");
    await Promise.resolve();
    const doc = frames()[0]?.contentDocument;
    expect(doc?.querySelectorAll("script")).toHaveLength(0);
    expect(doc?.querySelector("img")?.getAttribute("src")).toBe(
      'data:image/png;base64,AA"><script>parent.hacked=1</script>',
    );
  });

  it("does nothing but remove the frame when the frame has no document", () => {
    vi.spyOn(HTMLIFrameElement.prototype, "contentDocument", "get").mockReturnValue(null);
    printCard("data:image/png;base64,AAAA", "Card");
    expect(frames()).toHaveLength(0);
  });
});
