import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getServerUrl, hasServerUrl } from "@/lib/kestrune";
import { cleanServerUrl, SERVER_URL_KEY, serverAddressStore } from "./server-address-store";

beforeEach(() => {
  localStorage.clear();
  serverAddressStore.setState({ url: "" });
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("cleanServerUrl", () => {
  it.each([
    ["  http://192.168.1.20:5000//  ", "http://192.168.1.20:5000"],
    ["https://nas.studio/kestrune/", "https://nas.studio/kestrune"],
    ["http://h:1", "http://h:1"],
    ["\thttp://h:1/\n", "http://h:1"],
    ["   ", ""],
    ["///", ""],
    // Only the ends are cleaned; inner slashes and the form of the address are left alone.
    ["nas//x/", "nas//x"],
  ])("%j becomes %j", (typed, cleaned) => {
    expect(cleanServerUrl(typed)).toBe(cleaned);
  });
});

describe("setUrl", () => {
  it("stores the cleaned address and makes it current", () => {
    serverAddressStore.getState().setUrl("  http://nas:5000/ ");
    expect(localStorage.getItem(SERVER_URL_KEY)).toBe("http://nas:5000");
    expect(getServerUrl()).toBe("http://nas:5000");
    expect(hasServerUrl()).toBe(true);
  });

  it.each(["", "  ", " / "])("removes the key for %j instead of storing an empty text", (typed) => {
    localStorage.setItem(SERVER_URL_KEY, "http://old:1");
    serverAddressStore.setState({ url: "http://old:1" });
    serverAddressStore.getState().setUrl(typed);
    expect(localStorage.getItem(SERVER_URL_KEY)).toBeNull();
    expect(getServerUrl()).toBe("");
    expect(hasServerUrl()).toBe(false);
  });

  it("still applies the address when local storage cannot be written", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    vi.spyOn(Storage.prototype, "removeItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    const { setUrl } = serverAddressStore.getState();
    expect(() => setUrl("http://nas:5000")).not.toThrow();
    expect(getServerUrl()).toBe("http://nas:5000");
    expect(() => setUrl("")).not.toThrow();
    expect(getServerUrl()).toBe("");
  });
});

describe("address at page load", () => {
  async function freshStore() {
    vi.resetModules();
    return (await import("./server-address-store")).serverAddressStore.getState().url;
  }

  it("starts with the stored address, or none when the key is absent", async () => {
    expect(await freshStore()).toBe("");
    localStorage.setItem(SERVER_URL_KEY, "http://nas:5000");
    expect(await freshStore()).toBe("http://nas:5000");
  });

  it("starts with no address when local storage cannot be read", async () => {
    localStorage.setItem(SERVER_URL_KEY, "http://nas:5000");
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(await freshStore()).toBe("");
  });
});
